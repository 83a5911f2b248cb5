// The frame and the error report of a long command: the fit run, the fit
// preview and the reference-concentration tool.
#pragma once

#include <functional>
#include <string>

namespace kv {

// The handler of a failed long command: message box, status bar cleared, the
// error in the log, naming the routine in gCurProc.
void ReportFitError(const std::string& description);

// The frame of a long command after its checks: gCurProc := proc, the
// hourglass, pending events run twice, then body; a run-time error in it is
// reported by ReportFitError with the normal pointer back.
void RunLongCommand(const char* proc, const std::function<void()>& body);

}  // namespace kv
