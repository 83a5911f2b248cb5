// The checks and the error report that the fit run, the fit preview and the
// reference-concentration tool share.
#pragma once

#include <functional>
#include <string>

namespace kv {

// The selection of the last "Setup Fit" still describes what the window
// shows: a model chosen since, or sets unloaded since, need a new set-up.
bool SelectionStillValid();

// Models 4 and 5 use the meniscus and base radii: asks when one of the sets of
// fit rows firstRow..lastRow (0-based) still holds the loaders' defaults (its
// first and last radius), refuses when a meniscus is not below its base.
// True when the command may go on.
bool RadiiAccepted(int firstRow, int lastRow);

// The handler of a failed long command: message box, status bar cleared, the
// error in the log, naming the routine in gCurProc.
void ReportFitError(const std::string& description);

// The frame of a long command after its checks: gCurProc := proc, the
// hourglass, pending events run twice, then body; a run-time error in it is
// reported by ReportFitError with the normal pointer back.
void RunLongCommand(const char* proc, const std::function<void()>& body);

}  // namespace kv
