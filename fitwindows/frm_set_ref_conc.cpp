#include "fitwindows/frm_set_ref_conc.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datapresenter/fit_commands.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/fit_window_services.h"
#include "fit/long_command.h"
#include "fit/preview_run.h"
#include "fitwindows/preview_chart.h"
#include "fitwindows/window_placement.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"

namespace kv {

namespace {

frmSetRefConc* loaded = nullptr;
bool mainClosing = false;
QPointer<QWidget> owner;  // the window the tool stays above

constexpr int kScrollRange = 10000;

DataSetRecord& RowRecord(int row) { return gDataSets(gFitSetIndex(row)); }

void ShowRowTexts(int row)
{
    const DataSetRecord& d = RowRecord(row);
    fitWindow().SetRowTexts(row, FormatForDisplay(d.Offset), FormatForDisplay(d.RefConc),
                            FormatForDisplay(d.RefConc2));
}

QScrollBar* MakeBar(QWidget* parent, const char* name)
{
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(-kScrollRange, kScrollRange);
    bar->setSingleStep(2);
    bar->setPageStep(100);
    bar->setValue(0);
    // Only completed changes: a drag gives one evaluation where it ends.
    bar->setTracking(false);
    bar->resize(Tw(6855), Tw(255));
    return bar;
}

}  // namespace

double RefConcFactor(int v) { return std::exp(v * 2.302585093 / 1000.0); }

frmSetRefConc::frmSetRefConc(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName("frmSetRefConc");
    help::SetContext(this, help::kRefConcTool);
    setWindowTitle("SetRefConc");
    setAttribute(Qt::WA_DeleteOnClose);

    teeSetRefC = new ChartControl(this);
    teeSetRefC->setObjectName("teeSetRefC");
    SetUpPreviewChart(*teeSetRefC, false);

    hsSetRefC = MakeBar(this, "hsSetRefC");
    lblCA = new QLabel("C(A)", this);
    lblCA->setObjectName("lblCA");
    lblCA->resize(std::max(Tw(300), lblCA->sizeHint().width()), Tw(195));
    hsSetRefCB = MakeBar(this, "hsSetRefCB");
    hsSetRefCB->hide();
    lblCB = new QLabel("C(B)", this);
    lblCB->setObjectName("lblCB");
    lblCB->resize(std::max(Tw(300), lblCB->sizeHint().width()), Tw(195));
    lblCB->hide();

    cmdDone = new QPushButton("OK", this);
    cmdDone->setObjectName("cmdDone");
    cmdDone->resize(Tw(735), Tw(375));
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->resize(Tw(735), Tw(375));

    connect(hsSetRefC, &QScrollBar::valueChanged, this, [this] { hsSetRefC_Change(); });
    connect(hsSetRefCB, &QScrollBar::valueChanged, this, [this] { hsSetRefCB_Change(); });
    connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Form_Load: the window grows to 8000 x 8000 at its first layout.
    m_Done = false;
    setMinimumSize(Tw(8000), Tw(8000));
    resize(Tw(8000), Tw(8000));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    loaded = this;
}

frmSetRefConc::~frmSetRefConc()
{
    if (loaded == this) loaded = nullptr;
}

void frmSetRefConc::hsSetRefC_Change()
{
    if (gRefCRow < 0 || gRefCRow >= gNumSets) return;
    RowRecord(gRefCRow).RefConc = gRefCOrig * RefConcFactor(hsSetRefC->value());
    ShowRowTexts(gRefCRow);
    SetRefC(gRefCRow);
}

void frmSetRefConc::hsSetRefCB_Change()
{
    if (gRefCRow < 0 || gRefCRow >= gNumSets) return;
    RowRecord(gRefCRow).RefConc2 = gRefC2Orig * RefConcFactor(hsSetRefCB->value());
    ShowRowTexts(gRefCRow);
    SetRefC(gRefCRow);
}

void frmSetRefConc::cmdDone_Click()
{
    m_Done = true;
    close();
}

void frmSetRefConc::cmdCancel_Click()
{
    m_Done = false;
    close();
}

void frmSetRefConc::closeEvent(QCloseEvent* event)
{
    // Form_QueryUnload: whatever closes the window, values of opening back
    // unless "OK" was pressed or the program is ending. Never cancelled.
    if (!m_Done && !mainClosing && gRefCRow >= 0 && gRefCRow < gNumSets) {
        DataSetRecord& d = RowRecord(gRefCRow);
        d.RefConc = gRefCOrig;
        d.RefConc2 = gRefC2Orig;
        ShowRowTexts(gRefCRow);
    }
    event->accept();
    if (loaded == this) loaded = nullptr;  // deleted later; the next use loads afresh
}

void frmSetRefConc::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    cmdDone->move(w / 2 - cmdDone->width() - Tw(30), Tw(150));
    cmdCancel->move(w / 2 + Tw(30), Tw(150));
    teeSetRefC->setGeometry(Tw(150), Tw(650), w - Tw(400), h - Tw(2100));
    const bool twoComponent = IsTwoComponentModel(fitWindow().ModelIndex());
    hsSetRefCB->setVisible(twoComponent);
    lblCB->setVisible(twoComponent);
    hsSetRefC->setGeometry((w - (w - Tw(1200))) / 2, h - hsSetRefC->height() - Tw(1000), w - Tw(1200),
                           hsSetRefC->height());
    lblCA->move(Tw(150), hsSetRefC->y());
    hsSetRefCB->setGeometry(hsSetRefC->x(), hsSetRefC->y() + Tw(450), hsSetRefC->width(), hsSetRefCB->height());
    lblCB->move(Tw(150), hsSetRefCB->y());
}

frmSetRefConc* SetRefConcWindow() { return loaded; }

void SetRefC(int row)
{
    if (row < 0 || row >= gNumSets) return;
    const int model = fitWindow().ModelIndex();
    if (!PreviewMayStart(model, row, row)) return;
    RunLongCommand("SetRefC", [&] {
        const FitResult fit = EvaluateAtStart(FitSetupOfRow(row), nullptr);
        CopyBackFitState(fit);
        frmSetRefConc* window = loaded ? loaded : new frmSetRefConc(owner);
        ChartControl& chart = *window->teeSetRefC;
        DrawPreviewChart(chart, PreviewTitle(row + 1, gFitSetIndex(row)), PreviewPoints(fit, 1));
        ApplyPreviewDisplay(chart);
        ShowAndFocus(*window);
    });
}

void OpenRefConcTool(int row, QWidget* ownerWindow)
{
    if (FitBusy() || gFitRunning) {
        dialogs().MsgBox(PreviewRefusal(), mb::OKOnly | mb::Exclamation, PreviewRefusalTitle());
        return;
    }
    if (row < 0 || row >= gNumSets) return;
    owner = ownerWindow ? ownerWindow->window() : nullptr;
    gRefCRow = row;
    gRefCOrig = RowRecord(row).RefConc;
    gRefC2Orig = RowRecord(row).RefConc2;
    WithdrawLastFit();
    SetRefC(row);
}

void UnloadRefConcTool()
{
    if (!loaded) return;
    mainClosing = true;
    loaded->close();
    mainClosing = false;
}

}  // namespace kv
