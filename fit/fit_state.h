// State of the fit command that the windows honour.
//
// Busy: a fit or a confidence search is running (from its start until its
// last report line or its error message). While it is, nothing that changes
// the fit state or a data set may start: a second "Start Fitting", "Setup
// Fit", loading, unloading, blanks, the edit chart's changes, the entries that
// write into the records, the preview, the reference-concentration tool. The
// data window disables those commands meanwhile (SetDataCommandsEnabled) and
// their handlers refuse. Only the halt click acts.
//
// Result available: a last fit is kept (fit/last_fit.h) and its covariance is
// valid, so the confidence-interval and cross-correlation commands may work
// on it.
#pragma once

namespace kv {

bool FitBusy();

// What a command that would change or read the fit state answers while a fit
// or a confidence-interval search runs.
inline constexpr const char* kCalculationRunningText = "A calculation is running: halt it or wait until it ends.";
bool FitResultAvailable();

// A command chosen while a fit or a confidence-interval search runs says
// that it is refused (kCalculationRunningText, titled `title`) and returns
// true; the command then does nothing. False when nothing runs.
bool RefusedWhileBusy(const char* title = "Busy");

// Marks the fit busy for its lifetime; the outermost one disables the data
// window's data commands and enables them again.
class FitBusyScope {
public:
    FitBusyScope();
    ~FitBusyScope();
    FitBusyScope(const FitBusyScope&) = delete;
    FitBusyScope& operator=(const FitBusyScope&) = delete;
};

// What the last run of "Start Fitting" gave: whether it completed (no halt, no
// error, not refused), its iteration count, its fitting time in seconds, the
// threads its curvature sums could use (MrqState::threads), and whether it
// converged or stopped at its iteration limit (FitResult::converged).
struct FitRunSummary {
    bool completed = false;
    int iterations = 0;
    double seconds = 0.0;
    int threads = 0;
    bool converged = true;
};

// What the confidence intervals and the cross-correlations answer on a fit
// that stopped without converging: its covariance is not that of a minimum.
inline constexpr const char* kNotConvergedText =
    "The last fit stopped without converging, so its standard errors, confidence intervals and "
    "cross-correlations are not valid. Fit again from its result until the fit converges.";
const FitRunSummary& LastFitRun();
void SetLastFitRun(const FitRunSummary& summary);

// Back to the start state (tests).
void ResetFitState();

}  // namespace kv
