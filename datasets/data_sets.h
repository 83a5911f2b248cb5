// The list of loaded data sets and the commands that remove them, open one
// on the edit chart, restore its deleted points and show its text lines.
//
// gDataSets(0 .. gDataSetCount-1) are the data sets; one spare element always
// follows them, so with no data set the array is a single empty element.
#pragma once

#include <string>

#include "core/records.h"
#include "datasets/data_window_services.h"

namespace kv {

// Appends a record as data set gDataSetCount and returns its index.
int AppendDataSet(const DataSetRecord& d);

// "Dataset #" & the set's number & ":: " & its trimmed name, as the log
// names a data set.
std::string DataSetLabel(int index);

// True when gEditSet names a loaded data set (the one on the edit chart).
// After the set on the chart is unloaded gEditSet is -1 and the edit
// commands act on nothing.
bool EditSetValid();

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
