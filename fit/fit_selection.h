// The fit selection that "Setup Fit" leaves: fit position k = 1..gNumSets
// names the data set gDataSets(gFitSetIndex(k - 1)); its row is k - 1.
#pragma once

#include "core/shared_state.h"

namespace kv {

// The record of fit position k (1-based).
inline DataSetRecord& FitSetRecord(int k) { return gDataSets(gFitSetIndex(k - 1)); }

}  // namespace kv
