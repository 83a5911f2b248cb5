// The commands that remove loaded data sets, open one on the edit chart,
// restore its deleted points and show its text lines.
#pragma once

#include "datapresenter/data_window_services.h"
#include "datasets/data_sets.h"

namespace kv {

// Removes the row controls of rows count-1 down to 1 (row 0 always stays).
// From the last row down, because the window closes the gap of every row it
// removes: counting up would skip every other row.
void RemoveRowsAfterFirst(DataWindowServices& w, int count);

// "Unload All": drops every data set.
void cmdRemoveAllData_Click(DataWindowServices& w);
// Row button "Unload Dataset": drops data set Index and closes the gap.
void cmdRemoveData_Click(DataWindowServices& w, int Index);
// Row button "Edit"/"View": puts data set Index on the edit chart.
void cmdEditData_Click(DataWindowServices& w, int Index);
// "Restore All": every point of the set on the edit chart back in use.
void cmdRestoreAll_Click(DataWindowServices& w);
// Row button "Info": the set's comment and header lines.
void cmdShowInfo_Click(DataWindowServices& w, int Index);

}  // namespace kv
