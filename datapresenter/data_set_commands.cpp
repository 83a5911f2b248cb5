#include "datapresenter/data_set_commands.h"

#include <cmath>

#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datasets/ref_radius.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

// Back to no data set: one empty element, the save menus and tabs 1 to 3 off.
void ClearDataSets(DataWindowServices& w)
{
    gDataSetCount = 0;
    w.SetSaveMenusEnabled(false);
    gDataSets.ReDim(0, 0);
    w.SetTabEnabled(tab::LoadedData, false);
    w.SetTabEnabled(tab::FitControl, false);
    w.SetTabEnabled(tab::Edit, false);
    w.ShowTab(tab::SourceFiles);
}

// The edit chart must never act on a set other than the one it shows: when
// that set goes, the chart is emptied; when a set before it goes, gEditSet
// follows it to its new index.
void ForgetOrFollowEditSet(DataWindowServices& w, int removed)
{
    if (gEditSet == removed) {
        gEditSet = -1;
        w.ClearEditChart();
    } else if (gEditSet > removed) {
        --gEditSet;
    }
}

void ListRemainingSets(DataWindowServices& w)
{
    PrintIt("Dataset(s) currently loaded ::");
    for (int j = 0; j < gDataSetCount; ++j) PrintIt(DataSetLabel(j));
    PrintIt(" ");
    w.TakeFocusBack();
    w.LayoutDataRows();
    w.SetTabEnabled(tab::FitControl, false);
}

}  // namespace

DataRowView DataRowFor(int index)
{
    const DataSetRecord& d = gDataSets(index);
    DataRowView row;
    row.index = index;
    row.number = std::to_string(index + 1);
    row.name = d.FileName.trimmed();
    const std::string header = d.Header.trimmed();
    const bool blanked = header.size() >= 2 && header.compare(header.size() - 2, 2, "BL") == 0;
    if (d.FileName.str().rfind("BL_", 0) == 0) {
        row.useTicked = false;
        row.useEnabled = false;
        row.blankEnabled = false;
        row.editCaption = "View";
        row.editToolTip = "View this blank";
        row.editColor = gDataWindowProp;
    } else {
        row.blankEnabled = !blanked;
        row.editColor = d.Edited == 0.0 ? kEditButtonRed : kEditButtonGreen;
    }
    return row;
}

void RemoveRowsAfterFirst(DataWindowServices& w, int count)
{
    for (int i = count - 1; i >= 1; --i) w.RemoveRow(i);
}

void cmdRemoveAllData_Click(DataWindowServices& w)
{
    // What the focused box shows is taken, and the focus leaves it, while
    // its set is still there.
    if (!w.TakeTypedEntry()) return;
    PrintIt(kCrLf + "*** Removed All Datasets. ***" + kCrLf);
    RemoveRowsAfterFirst(w, gDataSetCount);
    ClearDataSets(w);
    gEditSet = -1;
    w.ClearEditChart();
}

void cmdRemoveData_Click(DataWindowServices& w, int Index)
{
    const int n = gDataSetCount;
    if (Index < 0 || Index >= n) return;
    if (!w.TakeTypedEntry()) return;
    if (n == 1) {
        PrintIt("Removed Dataset #" + Format(1, "##") + ":: " + gDataSets(0).FileName.trimmed());
        PrintIt("No datasets are currently loaded." + kCrLf);
        w.TakeFocusBack();
        ClearDataSets(w);
        ForgetOrFollowEditSet(w, Index);
        return;
    }
    PrintIt("Removed " + DataSetLabel(Index) + kCrLf);
    if (Index == n - 1) {
        w.TakeFocusBack();
        gDataSetCount = n - 1;
        gDataSets.ReDimPreserve(0, n - 1);
        w.RemoveRow(n - 1);
        w.SetRowName(n - 2, gDataSets(n - 2).FileName.trimmed());
    } else {
        for (int j = Index; j <= n - 2; ++j) {
            gDataSets(j) = gDataSets(j + 1);
            w.SetRowName(j, gDataSets(j).FileName.trimmed());
        }
        gDataSetCount = n - 1;
        // Rows are captioned anew from their records: every set that is not
        // a blank is ticked for fitting again.
        for (int j = 0; j <= n - 2; ++j) w.SetRow(DataRowFor(j));
        gDataSets.ReDimPreserve(0, n - 1);
        w.RemoveRow(n - 1);
    }
    ForgetOrFollowEditSet(w, Index);
    ListRemainingSets(w);
}

void cmdEditData_Click(DataWindowServices& w, int Index)
{
    if (Index < 0 || Index >= gDataSetCount) return;
    gEditSet = Index;
    DataSetRecord& d = gDataSets(Index);
    EditChartView view;
    view.editable = w.EditButtonCaption(Index) != "View";
    if (view.editable) {
        d.Edited = 1.0;
        w.SetEditButtonColor(Index, kEditButtonGreen);
    }
    for (int i = 0; i < d.NumPoints; ++i)
        view.points.push_back({d.Radius(i), d.Signal(i), d.StdErr(i) < 0.0 ? gDeletedColor : gGoodColor});
    view.title = d.FileName.trimmed();
    view.meniscus = d.Rmen;
    view.base = d.Rbase;
    w.ShowEditChart(view);
}

void cmdRestoreAll_Click(DataWindowServices& w)
{
    if (!EditSetValid()) return;
    DataSetRecord& d = gDataSets(gEditSet);
    for (int i = 0; i < d.NumPoints; ++i) {
        d.StdErr(i) = std::fabs(d.StdErr(i));
        d.UsePoint(i) = true;
    }
    w.SetEditPointColors(gGoodColor);
    d.RefRadius = CalcRefRadius(gEditSet);
}

void cmdShowInfo_Click(DataWindowServices& w, int Index)
{
    if (Index < 0 || Index >= gDataSetCount) return;
    const DataSetRecord& d = gDataSets(Index);
    w.ShowCommentLines(d.Comment.trimmed() + kCrLf + d.Header.trimmed());
}

}  // namespace kv
