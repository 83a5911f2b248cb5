// The "Edit" page: one data set on the edit chart, points deleted and
// restored by a rubber band, the meniscus and base taken from two lines; and
// the hidden fit chart that the fit run draws on.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datapresenter/blank_commands.h"
#include "datapresenter/data_set_commands.h"
#include "datasets/ref_radius.h"
#include "datawindow/frm_data.h"
#include "datawindow/widgets.h"
#include "fit/fit_state.h"
#include "fitwindows/fit_charts.h"
#include "platform/chart/chart_control.h"
#include "platform/dialogs/menu_popup.h"

namespace kv {

using namespace dw;

void frmData::SetLogBox(RichTextBox* log)
{
    log_ = log;
    fitCharts_ = std::make_unique<FitCharts>(*TChartFitting, log);
}

// ---------------------------------------------------------------- popup menus

void frmData::UseMainMenus(std::function<QMenu*(const std::string&)> menus)
{
    mainMenus_ = std::move(menus);
    if (QMenu* edit = MainMenu("mnuEditData")) {
        const std::pair<const char*, void (frmData::*)()> commands[] = {
            {"ZoomInMarq", &frmData::ZoomInMarq_Click}, {"JustZoomOut", &frmData::cmdZoomOut_Click},
            {"DelOutMarq", &frmData::DelOutMarq_Click}, {"DelInMarq", &frmData::DelInMarq_Click},
            {"RestOutMarq", &frmData::RestOutMarq_Click}, {"RestInMarq", &frmData::RestInMarq_Click},
            {"CancelEdit", &frmData::CancelEdit_Click}};
        for (const auto& [name, command] : commands)
            if (QAction* a = edit->findChild<QAction*>(name)) connect(a, &QAction::triggered, this, command);
    }
    SyncMenuArray("mnuLinkTo", "mnuLinkToSet", {"1"}, [this](int k) { mnuLinkToSet_Click(k); });
    SyncMenuArray("mnuBlank", "mnuBlankSets", {""}, [this](int k) { BlankItem_Click(k); });
    if (QMenu* blank = MainMenu("mnuBlank"))
        if (QAction* cancel = blank->findChild<QAction*>("mnuCancelBlank"))
            connect(cancel, &QAction::triggered, this, [] { mnuCancelBlank_Click(); });
}

void frmData::SyncMenuArray(const char* menu, const char* item, const std::vector<std::string>& captions,
                            const std::function<void(int)>& command)
{
    QMenu* m = MainMenu(menu);
    if (!m) return;
    const int count = std::max<int>(1, static_cast<int>(captions.size()));  // element 0 always exists
    QAction* before = nullptr;  // new elements go after the last one, before any other item
    for (int k = 0;; ++k) {
        const QString name = QString("%1_%2").arg(item).arg(k);
        QAction* a = m->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
        if (k >= count) {
            if (!a) break;
            m->removeAction(a);
            delete a;
            continue;
        }
        if (!a) {
            const QList<QAction*> all = m->actions();
            const int at = before ? static_cast<int>(all.indexOf(before)) + 1 : 0;
            a = new QAction(m);
            a->setObjectName(name);
            m->insertAction(at < all.size() ? all[at] : nullptr, a);
        }
        if (k < static_cast<int>(captions.size())) a->setText(Q(captions[static_cast<std::size_t>(k)]));
        // One connection per element, to this window's command.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [command, k] { command(k); });
        before = a;
    }
}

int frmData::Popup(const char* menu, const std::vector<PopupItem>& items,
                   const std::vector<std::function<void()>>& commands)
{
    if (QMenu* m = MainMenu(menu)) {
        std::vector<QAction*> shown;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isVisible()) shown.push_back(a);
        for (size_t i = 0; i < shown.size() && i < items.size(); ++i) {
            shown[i]->setEnabled(items[i].enabled);
            if (shown[i]->isCheckable()) shown[i]->setChecked(items[i].checked);
        }
        QAction* chosen = ShowMenuAsPopup(*m);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == chosen) return static_cast<int>(i);
        return -1;
    }
    const int chosen = dialogs().ShowPopup(items);
    if (chosen >= 0 && chosen < static_cast<int>(commands.size()) && commands[static_cast<size_t>(chosen)])
        commands[static_cast<size_t>(chosen)]();
    return chosen;
}

// Item k of the main window's blank popup: the blank its caption numbers.
void frmData::BlankItem_Click(int k)
{
    if (QMenu* m = MainMenu("mnuBlank"))
        if (auto* a = m->findChild<QAction*>(QString("mnuBlankSets_%1").arg(k))) mnuBlankSets_Click(S(a->text()));
}

void frmData::ShowBlankPopup(const std::vector<std::string>& blanks)
{
    if (!MainMenu("mnuBlank")) {
        DataWindowServices::ShowBlankPopup(blanks);
        return;
    }
    SyncMenuArray("mnuBlank", "mnuBlankSets", blanks, [this](int k) { BlankItem_Click(k); });
    std::vector<PopupItem> items;
    for (const std::string& b : blanks) items.push_back({b});
    items.push_back({"Cancel"});
    Popup("mnuBlank", items, {});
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
    if (!EditSetValid() || FitBusy()) return;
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

    // A blank on the chart may be zoomed into but not edited: its four
    // delete and restore items are shown disabled; so are they while a
    // calculation runs.
    const bool editable = EditSetValid() && EditButtonCaption(gEditSet) != "View" && !FitBusy();
    const std::vector<PopupItem> items = {{"Zoom In"},
                                          {"Delete Outside", editable},
                                          {"Delete Inside", editable},
                                          {"Restore Outside", editable},
                                          {"Restore Inside", editable},
                                          {"Cancel"}};
    for (int i = 0; i < 3; ++i) DoEvents();
    const int chosen = Popup("mnuEditData", items,
                             {[this] { ZoomInMarq_Click(); }, [this] { DelOutMarq_Click(); },
                              [this] { DelInMarq_Click(); }, [this] { RestOutMarq_Click(); },
                              [this] { RestInMarq_Click(); }, [this] { CancelEdit_Click(); }});
    if (chosen < 0) CancelEdit_Click();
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
    if (!EditSetValid() || FitBusy()) return;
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
