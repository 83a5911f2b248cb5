// The fit run: a setup in, a result out.
//
// RunFit builds the engine's problem from the setup (the point arrays and the
// parameter vector), writes the report's header, iterates (FitData) until the
// stop rule holds or the user halts, and computes the model values. It reads
// nothing but the setup and writes no shared record: the caller hands the
// result to the copy-back (fit/copy_back.h) and to the report
// (fit/fit_report.h). "Start Fitting" is datapresenter/fit_commands.h.
#pragma once

#include <string>

#include "fit/fit_loop.h"
#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// The fit of `setup`. gCurProc names the routine at work ("cmdFit_Me"
// between the steps). An error of the build propagates (nothing is
// computed). No free parameter: the message "No Parameters Chosen for
// Fitting!" and End::Refused. Otherwise, while it iterates, gFitRunning is
// True and the log window's status text asks for a click to halt; a halt ends
// it Halted, an error during the iteration or the model values Failed (with
// the error's description, gCurProc as the error left it), else Completed.
// gFitRunning is False and the status text blank afterwards.
FitResult RunFit(const FitSetup& setup);

// The trail the fit command gives its iteration (fit/fit_loop.h), whose goOn
// lets a fit of problem pr go on past the iteration limit while chi-square
// still falls and no parameter runs away, up to four times the limit.
FitTrail FitCommandTrail(const FitProblem& pr);

// Why a fit that stopped at its iteration limit did not converge, as its
// report's warning says it (after "... after N iterations: "): a singular
// final matrix, a parameter running away, or that it cannot be told.
std::string NotConvergedWhy(const FitResult& fit, const FitTrail& trail);

}  // namespace kv
