#include "datapresenter/blank_commands.h"

#include <vector>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datapresenter/data_set_commands.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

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
