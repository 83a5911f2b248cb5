// The data window's "Subtract a Blank": choose a loaded blank in a popup and
// subtract it from a data set (datasets/blanks.h does the arithmetic).
#pragma once

#include <string>

#include "datapresenter/data_window_services.h"
#include "datasets/blanks.h"

namespace kv {

// Row button "Subtract a Blank" of data set Index: choose a loaded blank in a
// popup, subtract it, mark the set (" BL" at the end of its header), log, and
// open the set on the edit chart.
void cmdBlankData_Click(DataWindowServices& w, int Index);

// The popup's item handlers: the item's caption is the blank's data-set number.
void mnuBlankSets_Click(const std::string& caption);
void mnuCancelBlank_Click();

}  // namespace kv
