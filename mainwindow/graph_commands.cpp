// The Graphs menu's gallery commands and the edit chart's copy into the log.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/dialogs.h"
#include "core/shared_state.h"
#include "datapresenter/data_window_services.h"
#include "fit/fit_state.h"
#include "mainwindow/frm_graphs.h"
#include "mainwindow/frm_main.h"
#include "platform/screen_fit.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/saved_graphs.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext_append.h"

namespace kv {

namespace {

ChartControl* EditChart(const frmMain& main)
{
    QWidget* data = main.FindWindow("frmData");
    return data ? data->findChild<ChartControl*>("editTChart") : nullptr;
}

}  // namespace

frmGraphs* frmMain::Gallery() const { return qobject_cast<frmGraphs*>(FindWindow("frmGraphs")); }

void frmMain::mnuExpGraph_Click()
{
    frmGraphs* gallery = Gallery();
    QMdiSubWindow* frame = FindSubWindow("frmGraphs");
    if (!gallery || !frame) return;
    frame->setGeometry(FitInside(frame->geometry(), mdiArea_->viewport()->rect()));
    frame->show();
    mdiArea_->setActiveSubWindow(frame);
    if (gallery->TeeChartList->count() > 0) {
        gallery->TeeChartList->setCurrentIndex(0);
        gallery->TeeChartList_Click();  // graph 1, also when it was chosen already
    }
}

void frmMain::mnuCanGraphs_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;  // a fit that ends saves its graphs
    if (dialogs().MsgBox("Delete all saved graphs?", mb::YesNo | mb::Question, kProgramTitle) == mb::No) return;
    gSavedGraphs.ReDim(0, 0);
    gGraphCount = 0;
    Item("mnuCanGraphs")->setEnabled(false);
    Item("mnuExpGraph")->setEnabled(false);
    ClearGraphList();  // the chart keeps the last graph it showed, unseen
}

void frmMain::SaveGraphForExport()
{
    if (const ChartControl* chart = EditChart(*this)) SaveChartAsGraph(*chart, "Graph # ");
}

// The picture is drawn from a copy of the chart in 8-point type, so the chart
// on screen keeps its fonts and title; it reaches the log without the
// clipboard. The graph is saved whatever the graph options say.
void frmMain::mnuCopyToLog_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;  // the calculation's report is being written
    const ChartControl* chart = EditChart(*this);
    RichTextBox* log = logFile();
    if (!chart || !log) return;
    const QImage picture = RenderLogPicture(*chart);
    SaveGraphForExport();
    AppendPictureToLog(*log, picture);
    AppendToRichText(*log, "");  // the line break after the picture
    if (dataServices_) dataServices_->TakeFocusBack();
}

}  // namespace kv
