// The main window's "Save Loaded Data" and "Save Offset Corrected Data": every
// loaded data set written as a scan data file (datasets/text_export.h), named
// after the set, in a folder the user picks.
#pragma once

#include "datapresenter/data_window_services.h"

namespace kv {

void mnuFileSaveSets_Click(DataWindowServices& w);
void mnuFileSaveCorrected_Click(DataWindowServices& w);

}  // namespace kv
