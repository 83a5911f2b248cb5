// The list of loaded data sets.
//
// gDataSets(0 .. gDataSetCount-1) are the data sets; one spare element always
// follows them, so with no data set the array is a single empty element.
#pragma once

#include <string>

#include "core/records.h"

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

}  // namespace kv
