#include "fit/fit_run.h"

#include <exception>

#include "core/dialogs.h"
#include "core/errors.h"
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
    FitData(fit.problem, fit.a, fit.chiSq, fit.covar, lm, fit.iterations);
    gFitRunning = false;
    SetLogStatus(" ");
    fit.unevaluableSteps = lm.unevaluableTrials;
    if (fit.iterations == 0) {
        fit.end = FitResult::End::Halted;
        return;
    }
    for (int i = 1; i <= fit.problem.numPoints; ++i) fit.yFit(i) = ModelValue(fit.problem, i, fit.a);
    fit.end = FitResult::End::Completed;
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
