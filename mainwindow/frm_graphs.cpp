#include "mainwindow/frm_graphs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QMdiSubWindow>

#include <exception>

#include "core/dialogs.h"
#include "core/shared_state.h"
#include "mainwindow/frm_main.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"
#include "platform/mdi_frame.h"
#include "platform/twips.h"

namespace kv {

namespace {

// Design geometry, twips: the list's place and size, the chart's distance
// from the list and from the window's edges, the least size of the window
// (not minimised) and its client size when first shown.
constexpr int kListLeft = 120, kListTop = 120, kListWidth = 2400;
constexpr int kGap = 180;
constexpr int kMinWidth = 6000, kMinHeight = 3000;
constexpr int kDesignWidth = 10500, kDesignHeight = 6600;

}  // namespace

frmGraphs::frmGraphs(frmMain& main) : main_(main)
{
    setObjectName("frmGraphs");
    setWindowTitle("Export Graphs");
    help::SetContext(this, help::kGallery);
    TeeChartList = new QComboBox(this);
    TeeChartList->setObjectName("TeeChartList");
    TeeChartList->setGeometry(TwipsToPixels(kListLeft), TwipsToPixels(kListTop), TwipsToPixels(kListWidth),
                              TeeChartList->sizeHint().height());
    ExportTChart = new ChartControl(this);
    ExportTChart->setObjectName("ExportTChart");
    connect(TeeChartList, &QComboBox::currentIndexChanged, this, [this] { TeeChartList_Click(); });
    Form_Load();
}

frmGraphs::~frmGraphs()
{
    if (gGraphsHwnd == this) gGraphsHwnd = nullptr;
}

QString frmGraphs::ItemText(int n) { return QString("Graph # %1").arg(n); }

void frmGraphs::Form_Load()
{
    gGraphsHwnd = this;
    resize(TwipsToPixels(kDesignWidth), TwipsToPixels(kDesignHeight));
}

// The list keeps its place; the chart fills the rest, 180 twips from the
// list and from the right and bottom edges.
void frmGraphs::Form_Resize()
{
    const QWidget* frame = parentWidget();
    if (frame && frame->isMinimized()) return;
    const QRect list = TeeChartList->geometry();
    const int left = list.x() + list.width() + TwipsToPixels(kGap);
    const int top = list.y();
    const int gap = TwipsToPixels(kGap);
    ExportTChart->setGeometry(left, top, std::max(0, width() - left - gap), std::max(0, height() - top - gap));
}

void frmGraphs::TeeChartList_Click()
{
    const int index = TeeChartList->currentIndex();
    if (index < 0 || index >= gGraphCount) return;  // an emptied list: the chart keeps what it showed
    ExportTChart->ClearChart();
    try {
        ExportTChart->LoadFromStream(gSavedGraphs(index));
    } catch (const std::exception& e) {
        // The experiment reader replaces unreadable graphs, so this is a
        // fault of the program; the chart stays empty.
        dialogs().MsgBox(e.what(), mb::OKOnly | mb::Exclamation, kProgramTitle);
        return;
    }
    // For looking at as it was saved: the mouse neither zooms nor scrolls.
    ExportTChart->SetZoomEnabled(false);
    ExportTChart->Repaint();
}

void frmGraphs::AddGraphItem(int n)
{
    // Into an empty list the first item comes chosen, which shows graph 1.
    TeeChartList->insertItem(n - 1, ItemText(n));
}

void frmGraphs::ClearList() { TeeChartList->clear(); }

bool frmGraphs::event(QEvent* e)
{
    // In its MDI frame: the frame cannot be made smaller than the least size.
    if (e->type() == QEvent::ParentChange)
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            frame->setMinimumSize(TwipsToPixels(kMinWidth), TwipsToPixels(kMinHeight));
        }
    return QWidget::event(e);
}

void frmGraphs::closeEvent(QCloseEvent* e)
{
    if (main_.closing()) {
        e->accept();
        return;
    }
    e->ignore();
    if (QWidget* frame = parentWidget()) frame->hide();
    else hide();
}

// First shown in its MDI frame: the frame takes the designed client size.
void frmGraphs::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (sized_) return;
    sized_ = true;
    SizeFrameToClient(*this, QSize(TwipsToPixels(kDesignWidth), TwipsToPixels(kDesignHeight)));
}

void frmGraphs::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

}  // namespace kv
