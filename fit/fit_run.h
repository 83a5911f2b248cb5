// The fit run: the command behind the data window's "Start Fitting" button.
//
// Checks the meniscus and base radii (models 4 and 5), builds the point arrays
// and the parameter vector, iterates (FitData) until the stop rule holds or the
// user halts, computes the model values, copies the fitted values back, writes
// the report to the log, draws the charts and enables the confidence-interval
// and cross-correlation commands when the covariance is valid.
//
// The fit uses the model, the fit sets and the free flags recorded when it was
// set up and started, whatever the model list shows meanwhile. It is busy
// (FitBusy) from start to end; a click in the log only clears gFitRunning.
#pragma once

#include <string>

namespace kv {

void cmdFitMe_Click();

// Texts of the run's messages that other windows may need to match.
inline constexpr const char* kSetupAgainText =
    "The model or the chosen datasets have changed since the fit was set up.\r\n"
    "Please press \"Setup Fit\" again.";
inline constexpr const char* kSetupAgainTitle = "Setup Fit Needed";

}  // namespace kv
