#include "datasets/blanks.h"

#include <vector>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datasets/data_sets.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

bool RadiiAscend(const DataSetRecord& b)
{
    for (int k = 1; k < b.NumPoints; ++k)
        if (b.Radius(k) < b.Radius(k - 1)) return false;
    return true;
}

// The header line with " BL" at its end. Only trailing blanks go, so the
// fixed columns of the header keep their places.
void MarkBlanked(DataSetRecord& d) { d.Header = RTrim(d.Header.str()) + " BL"; }

void ReportRefusal(int set, int blank, BlankOutcome outcome)
{
    if (outcome == BlankOutcome::WhollyOutside)
        dialogs().MsgBox(DataSetLabel(set) + " lies wholly outside the radius range of the blank " + DataSetLabel(blank) +
                             "." + kCrLf + "The dataset was not blanked.",
                         mb::Exclamation, "Blank Not Subtracted");
    else
        dialogs().MsgBox("The radii of the blank " + DataSetLabel(blank) + " do not ascend." + kCrLf +
                             "The dataset was not blanked.",
                         mb::Exclamation, "Blank Not Subtracted");
}

}  // namespace

BlankResult SubtractBlank(int set, int blank)
{
    DataSetRecord& s = gDataSets(set);
    const DataSetRecord& b = gDataSets(blank);
    BlankResult r;
    const int nS = s.NumPoints;
    const int nB = b.NumPoints;
    if (nS < 1 || nB < 2 || !RadiiAscend(b)) {
        r.outcome = BlankOutcome::NotAscending;
        return r;
    }
    const double B0 = b.Radius(0);
    const double Bn = b.Radius(nB - 1);
    const bool whollyBelow = s.Radius(0) < B0 && s.Radius(nS - 1) <= B0;
    const bool whollyAbove = s.Radius(0) >= Bn && s.Radius(nS - 1) > Bn;
    if (whollyBelow || whollyAbove) {
        r.outcome = BlankOutcome::WhollyOutside;
        (whollyBelow ? r.below : r.above) = nS;
        return r;
    }
    int k = 1;
    for (int i = 0; i < nS; ++i) {
        const double x = s.Radius(i);
        if (x < B0) {
            s.Signal(i) = Sub(s.Signal(i), b.Signal(0));
            ++r.below;
        } else if (x > Bn) {
            s.Signal(i) = Sub(s.Signal(i), b.Signal(nB - 1));
            ++r.above;
        } else {
            while (k < nB - 1 && (x > b.Radius(k) || b.Radius(k) == b.Radius(k - 1))) ++k;
            const double width = Sub(b.Radius(k), b.Radius(k - 1));
            if (width == 0.0) {
                s.Signal(i) = Sub(s.Signal(i), b.Signal(k));
            } else {
                const double slope = Div(Mul(Sub(x, b.Radius(k - 1)), Sub(b.Signal(k), b.Signal(k - 1))), width);
                s.Signal(i) = Sub(Sub(s.Signal(i), b.Signal(k - 1)), slope);
            }
        }
    }
    return r;
}

void mnuBlankSets_Click(const std::string& caption) { gSelectedBlank = CInt(Val(caption)) - 1; }

void mnuCancelBlank_Click() { gBlankCancelled = true; }

void DataWindowServices::ShowBlankPopup(const std::vector<std::string>& blanks)
{
    std::vector<std::string> items = blanks;
    items.push_back("Cancel");
    const int chosen = dialogs().PopupMenu(items);
    const int count = static_cast<int>(blanks.size());
    if (chosen >= 0 && chosen < count) mnuBlankSets_Click(blanks[static_cast<std::size_t>(chosen)]);
    else if (chosen == count) mnuCancelBlank_Click();
}

void cmdBlankData_Click(DataWindowServices& w, int Index)
{
    if (Index < 0 || Index >= gDataSetCount) return;
    std::vector<std::string> items;
    for (int i = 0; i < gDataSetCount; ++i)
        if (!w.UseBoxEnabled(i)) items.push_back(std::to_string(i + 1));
    if (items.empty()) {
        dialogs().MsgBox("No Blank Datasets Loaded!", mb::Exclamation, "Load Blank Sets");
        return;
    }
    gBlankCancelled = false;
    gSelectedBlank = -1;
    w.ShowBlankPopup(items);
    if (gBlankCancelled || gSelectedBlank < 0 || gSelectedBlank >= gDataSetCount) return;

    const BlankResult r = SubtractBlank(Index, gSelectedBlank);
    if (r.outcome != BlankOutcome::Subtracted) {
        ReportRefusal(Index, gSelectedBlank, r.outcome);
        return;
    }
    w.SetBlankButtonEnabled(Index, false);
    MarkBlanked(gDataSets(Index));
    PrintIt(DataSetLabel(Index) + " was blanked using" + kCrLf + DataSetLabel(gSelectedBlank));
    PrintIt("Number of points outside the range of the blank were :: " + kCrLf + "Below : " +
            Format(r.below, "##0") + kCrLf + "Above : " + Format(r.above, "##0"));
    w.TakeFocusBack();
    cmdEditData_Click(w, Index);
}

}  // namespace kv
