// The "Edit" page: one data set on the edit chart, points deleted and
// restored by a rubber band, the meniscus and base taken from two lines; and
// the hidden fit chart that the fit run draws on.
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datasets/data_sets.h"
#include "datasets/ref_radius.h"
#include "datawindow/frm_data.h"
#include "datawindow/widgets.h"
#include "fit/fit_charts.h"
#include "platform/chart/chart_control.h"

namespace kv {

using namespace dw;

void frmData::SetLogBox(RichTextBox* log)
{
    log_ = log;
    fitCharts_ = std::make_unique<FitCharts>(*TChartFitting, log);
}

void frmData::PlotFitData(int k)
{
    fitCharts_->PlotFitData(k);
}

void frmData::CopyChartToLog()
{
    fitCharts_->CopyChartToLog();
}

void frmData::cmdZoomOut_Click()
{
    editTChart->UndoZoom();
    editTChart->Repaint();
}

void frmData::cmdSetMenBase_Click()
{
    if (!EditSetValid()) return;
    DataSetRecord& d = gDataSets(gEditSet);
    d.Rmen = editTChart->colorLine(m_MenLineIdx).value;
    d.Rbase = editTChart->colorLine(m_BaseLineIdx).value;
    if (d.Rbase < d.Rmen) std::swap(d.Rmen, d.Rbase);
    menBaseMoved_ = true;
}

void frmData::editTChart_MouseDown(int button, int shift, int x, int y)
{
    if (button != ChartControl::kLeftButton) return;
    if (shift == ChartControl::kCtrl) {
        if (onCopyEditChartToLog) onCopyEditChartToLog();
    } else if (shift == 0) {
        gMarqueeOn = true;
        gMarqX1 = x;
        gMarqY1 = y;
        gMarqXc = gMarqX1;
        gMarqYc = gMarqY1;
    }
}

void frmData::editTChart_MouseMove(int, int x, int y)
{
    if (gMarqueeOn) {
        gMarqXc = x;
        gMarqYc = y;
        editTChart->Repaint();
    }
    const double vx = editTChart->PixelToValue(chart::AxisId::Bottom, x);
    const double vy = editTChart->PixelToValue(chart::AxisId::Left, y);
    dataStatusBar->showMessage(Q(Format(vx, "##.####") + "," + Format(vy, "##0.####")));
}

void frmData::editTChart_MouseUp(int, int, int x, int y)
{
    if (!gMarqueeOn) return;
    gMarqueeOn = false;
    gMarqX2 = x;
    gMarqY2 = y;
    if (gMarqX2 < gMarqX1) std::swap(gMarqX1, gMarqX2);
    if (gMarqY2 > gMarqY1) std::swap(gMarqY1, gMarqY2);
    if (gMarqX2 == gMarqX1 || gMarqY2 == gMarqY1) return;

    // A blank on the chart may be zoomed into but not edited.
    const bool view = EditSetValid() && EditButtonCaption(gEditSet) == "View";
    std::vector<std::string> items = {"Zoom In"};
    if (!view && EditSetValid())
        for (const char* c : {"Delete Outside", "Delete Inside", "Restore Outside", "Restore Inside"})
            items.push_back(c);
    items.push_back("Cancel");
    for (int i = 0; i < 3; ++i) DoEvents();
    const int chosen = dialogs().PopupMenu(items);
    const std::string item = chosen >= 0 && chosen < static_cast<int>(items.size()) ? items[chosen] : "Cancel";
    if (item == "Zoom In") ZoomInMarq_Click();
    else if (item == "Delete Outside") DelOutMarq_Click();
    else if (item == "Delete Inside") DelInMarq_Click();
    else if (item == "Restore Outside") RestOutMarq_Click();
    else if (item == "Restore Inside") RestInMarq_Click();
    else CancelEdit_Click();
    CollapseMarquee();
    DoEvents();
    editTChart->Repaint();
}

void frmData::CollapseMarquee()
{
    gMarqX1 = editTChart->width() / 2;
    gMarqY1 = editTChart->height() / 2;
    gMarqXc = gMarqX1;
    gMarqYc = gMarqY1;
}

void frmData::ZoomInMarq_Click()
{
    editTChart->ZoomToPixelRect(static_cast<int>(std::lround(gMarqX1)), static_cast<int>(std::lround(gMarqY1)),
                                static_cast<int>(std::lround(gMarqX2)), static_cast<int>(std::lround(gMarqY2)));
    editTChart->Repaint();
}

void frmData::CancelEdit_Click()
{
    CollapseMarquee();
}

void frmData::DelInMarq_Click() { MarkRectangle(true, true); }
void frmData::DelOutMarq_Click() { MarkRectangle(false, true); }
void frmData::RestInMarq_Click() { MarkRectangle(true, false); }
void frmData::RestOutMarq_Click() { MarkRectangle(false, false); }

// Deletes or restores the points inside or outside the rubber band; a point
// on an edge is neither.
void frmData::MarkRectangle(bool inside, bool remove)
{
    if (!EditSetValid()) return;
    const double xb = editTChart->PixelToValue(chart::AxisId::Bottom, gMarqX2);
    const double xa = editTChart->PixelToValue(chart::AxisId::Bottom, gMarqX1);
    const double yb = editTChart->PixelToValue(chart::AxisId::Left, gMarqY2);
    const double ya = editTChart->PixelToValue(chart::AxisId::Left, gMarqY1);
    DataSetRecord& d = gDataSets(gEditSet);
    const int count = std::min<int>(editTChart->PointCount(0), d.NumPoints);
    for (int i = 0; i < count; ++i) {
        const double x = editTChart->PointX(0, i), y = editTChart->PointY(0, i);
        const bool in = ya < y && y < yb && xa < x && x < xb;
        const bool out = y < ya || y > yb || x < xa || x > xb;
        if (inside ? !in : !out) continue;
        editTChart->SetPointColor(0, i, remove ? gDeletedColor : gGoodColor);
        d.StdErr(i) = remove ? -std::fabs(d.StdErr(i)) : std::fabs(d.StdErr(i));
        d.UsePoint(i) = !remove;
        if (i < static_cast<int>(editView_.points.size())) editView_.points[i].color = remove ? gDeletedColor : gGoodColor;
    }
    editTChart->Repaint();
    d.RefRadius = CalcRefRadius(gEditSet);
}

}  // namespace kv
