#include "fit/fit_run.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "engine/worker_pool.h"
#include "fit/fit_loop.h"
#include "fit/fit_report.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"

namespace kv {
namespace {

constexpr const char* kHaltHint = "Click anywhere in log window to halt fitting.";

// Why a fit that reached its iteration limit did not converge, when it can
// be told: its final matrix is singular, or a free parameter is running
// away: it moved the same way over the third and the last quarter of the
// iterations, by at least half as much in the last (a converging parameter's
// steps shrink from one quarter to the next many times over), and by at
// least kRunAway of its size (or of 1) in the last. The one that moved most.
constexpr double kRunAway = 1e-3;

std::string NotConvergedWhy(const FitResult& fit, const FitTrail& trail)
{
    if (fit.covarSingular) return "the final matrix is singular";
    const FitProblem& p = fit.problem;
    int worst = 0;
    double most = 0.0;
    for (int m = 1; m <= p.ma; ++m) {
        if (p.ia(m) == 0) continue;
        const double third = trail.threeQuarters(m) - trail.half(m), last = fit.a(m) - trail.threeQuarters(m);
        const double moved = std::fabs(last) / std::max(std::fabs(fit.a(m)), 1.0);
        if (third * last > 0.0 && std::fabs(last) >= 0.5 * std::fabs(third) && moved >= kRunAway && moved > most) {
            most = moved;
            worst = m;
        }
    }
    if (worst == 0) return {};
    const std::string name = fit.named ? fit.names(worst).trimmed() : "parameter " + std::to_string(worst);
    return name + " is running away (from " + FormatForDisplay(trail.half(worst)) + " to " +
           FormatForDisplay(fit.a(worst)) + " over the last " + std::to_string(fit.iterations - kMaxFitIterations / 2) +
           " iterations)";
}

// Iterates the built fit, then computes its model values.
void Iterate(FitResult& fit)
{
    MrqState lm;
    lm.threads = MachineThreads();  // every core for the points of a large fit; the same results
    fit.threads = lm.threads;
    fit.iterated = true;
    // The flag is the last MRQMIN1 call's however the iteration ends.
    struct Keep {
        FitResult& fit;
        const MrqState& lm;
        ~Keep() { fit.covarSingular = lm.covarSingular; }
    } keep{fit, lm};
    // A singular matrix met at every step is written once, with its count
    // when the iteration ends.
    LogRepeatsOnce once;
    FitTrail trail;
    const FitLoopEnd end =
        FitData(fit.problem, fit.a, fit.chiSq, fit.covar, lm, fit.iterations, kMaxFitIterations, AtLimit::Finish, &trail);
    gFitRunning = false;
    SetLogStatus(" ");
    fit.unevaluableSteps = lm.unevaluableTrials;
    if (fit.iterations == 0) {
        fit.end = FitResult::End::Halted;
        return;
    }
    for (int i = 1; i <= fit.problem.numPoints; ++i) fit.yFit(i) = ModelValue(fit.problem, i, fit.a);
    fit.end = FitResult::End::Completed;
    if (end == FitLoopEnd::NotConverged) {
        fit.converged = false;
        fit.covarSingular = lm.covarSingular;
        fit.notConvergedWhy = NotConvergedWhy(fit, trail);
    } else if (end == FitLoopEnd::Stuck) {
        fit.converged = false;
        fit.notConvergedWhy = lm.trialUnevaluable
                                  ? "no step from here can be computed: the model cannot be evaluated beyond these parameters"
                                  : "no step from here lowers chi-square, although its slope says it should fall";
    }
}

}  // namespace

FitResult RunFit(const FitSetup& setup)
{
    FitResult fit;
    SetupDataArrays(setup, fit);
    gCurProc = "cmdFit_Me";
    const bool ok = SetupParameterArray(setup, fit);
    gCurProc = "cmdFit_Me";
    if (!ok) {
        dialogs().MsgBox("No Parameters Chosen for Fitting!", mb::OKOnly | mb::Exclamation, "Parameter Choice Error");
        fit.end = FitResult::End::Refused;
        return fit;
    }
    SetLogStatus(kHaltHint);
    gFitRunning = true;
    {
        LogBlock header;
        WriteReportHeader(setup.model);
    }
    DoEvents();
    DoEvents();
    try {
        Iterate(fit);
    } catch (const RuntimeError& e) {
        gFitRunning = false;
        fit.end = FitResult::End::Failed;
        fit.error = e.description();
    } catch (const std::exception& e) {
        gFitRunning = false;
        fit.end = FitResult::End::Failed;
        fit.error = e.what();
    }
    return fit;
}

}  // namespace kv
