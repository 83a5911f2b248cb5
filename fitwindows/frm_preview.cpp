#include "fitwindows/frm_preview.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>

#include "core/shared_state.h"
#include "datapresenter/fit_commands.h"
#include "fit/copy_back.h"
#include "fit/fit_window_services.h"
#include "fit/long_command.h"
#include "fit/preview_run.h"
#include "fitwindows/preview_chart.h"
#include "fitwindows/window_placement.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"
#include "platform/mdi_frame.h"

namespace kv {

namespace {
// The size it opens at (twips, inside its frame): a chart of some 600 by 380
// pixels on a screen of 96 dots per inch, its title, tick labels and points
// easily read (the least size, which the work area once gave it, is half as
// large each way).
constexpr int kOpenWidth = 9000, kOpenHeight = 6600;
}  // namespace

frmPreview::frmPreview(QWidget* parent) : PersistentWindow(parent, Qt::Tool)
{
    setObjectName("frmPreview");
    setWindowTitle("Preview Fit");
    help::SetContext(this, help::kPreview);

    teePreview = new ChartControl(this);
    teePreview->setObjectName("teePreview");
    SetUpPreviewChart(*teePreview, true);

    hsPreview = new QScrollBar(Qt::Horizontal, this);
    hsPreview->setObjectName("hsPreview");
    hsPreview->setRange(1, 100);
    hsPreview->setValue(1);
    hsPreview->setSingleStep(1);
    hsPreview->setPageStep(1);
    hsPreview->resize(Tw(1305), Tw(285));
    connect(hsPreview, &QScrollBar::valueChanged, this, [this] { hsPreview_Change(); });

    // Form_Load
    setMinimumSize(Tw(4800), Tw(3600));
    resize(Tw(8000), Tw(6000));
}

void frmPreview::hsPreview_Change() { LoadChart(hsPreview->value() - 1); }

void frmPreview::LoadChart(int index)
{
    if (index < gPreviewCharts.lbound() || index > gPreviewCharts.ubound()) return;
    teePreview->ClearChart();
    teePreview->LoadFromStream(gPreviewCharts(index));
    ApplyPreviewDisplay(*teePreview);
}

void frmPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    teePreview->setGeometry(Tw(150), Tw(150), w - Tw(400), h - Tw(1100));
    hsPreview->move((w - hsPreview->width()) / 2, h - Tw(800));
}

void frmPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (sized_ || event->spontaneous()) return;
    sized_ = true;
    SizeFrameToClient(*this, QSize(Tw(kOpenWidth), Tw(kOpenHeight)));
}

frmPreview& PreviewWindow(QWidget* parent)
{
    // Made again when the window that held it has gone (a new main window).
    static QPointer<frmPreview> window;
    if (!window) window = new frmPreview(parent);
    return *window;
}

void cmdPreviewFit_Click()
{
    const int model = fitWindow().ModelIndex();
    if (!PreviewMayStart(model, 0, gNumSets - 1)) return;
    frmPreview& window = PreviewWindow();
    RunLongCommand("cmdPreviewFit", [&] {
        const FitSetup setup = FitSetupOfSelection();
        const FitResult fit = EvaluateAtStart(setup, "cmdPreviewFit");
        CopyBackFitState(fit);
        const int n = fit.problem.numSets;
        gPreviewCharts.ReDim(0, n - 1);
        ChartControl& chart = *window.teePreview;
        for (int k = 1; k <= n; ++k) {
            DrawPreviewChart(chart, PreviewTitle(k, setup.sets[static_cast<std::size_t>(k - 1)].dataSet),
                             PreviewPoints(fit, k));
            gPreviewCharts(k - 1) = chart.SaveToStream();
        }
        window.LoadChart(0);
        {
            const QSignalBlocker block(window.hsPreview);
            window.hsPreview->setMaximum(n);
            window.hsPreview->setValue(1);
        }
        ShowAndFocus(window);
    });
}

}  // namespace kv
