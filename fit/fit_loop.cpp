#include "fit/fit_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"

namespace kv {

bool StopRule::AtMinimum(double chiSq, double gain) { return gain < std::max(kGainTolerance * chiSq, kAbsoluteFloor); }

bool StopRule::AtMinimumWhenStuck(double chiSq, double gain)
{
    return gain < std::max(kStuckGain * chiSq, kAbsoluteFloor);
}

namespace {
// The flag of this thread's innermost DropWhen, if any.
thread_local const std::atomic<bool>* dropFlag = nullptr;
// A step over the free parameters (compact order) in parameter order, 0 for
// the held ones; empty for an empty step.
Array<double> StepInParameterOrder(const FitProblem& pr, const std::vector<double>& compact)
{
    Array<double> step;
    if (compact.empty()) return step;
    step.ReDim(1, pr.ma);
    std::size_t j = 0;
    for (long l = 1; l <= pr.ma; ++l) step(l) = pr.ia(l) != 0 ? compact[j++] : 0.0;
    return step;
}
}  // namespace

DropWhen::DropWhen(const std::atomic<bool>& dropped) : outer_(dropFlag) { dropFlag = &dropped; }

DropWhen::~DropWhen() { dropFlag = outer_; }

FitNotConverged::FitNotConverged(int iterations, std::optional<double> chiSq)
    : std::runtime_error("the fit did not converge within " + std::to_string(iterations) + " iterations"),
      iterations_(iterations),
      chiSq_(chiSq)
{
}

FitLoopEnd FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
                   int& iterations, int maxIterations, AtLimit atLimit, FitTrail* trail)
{
    const int ma = pr.ma;
    Array2<double> alpha(1, ma, 1, ma);
    covar.ReDim(1, ma, 1, ma);
    gCurProc = "FitDATA";
    double alamda = -1.0;
    MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
    iterations = 1;
    int limit = maxIterations;
    if (trail) {
        trail->start = trail->half = trail->threeQuarters = a;
        trail->limit = limit;
    }
    // alpha and beta are those of the parameters in a after the start call
    // and after every accepted step.
    const auto atMinimum = [&] { return StopRule::AtMinimum(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit)); };
    const auto halted = [&] { return !gFitRunning || (dropFlag && *dropFlag); };
    if (halted()) {
        iterations = 0;
        return FitLoopEnd::Halted;
    }
    bool converged = atMinimum(), stuck = false;
    while (!converged) {
        ++iterations;
        MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
        DoEvents();
        if (halted()) {
            iterations = 0;
            return FitLoopEnd::Halted;
        }
        if (lm.accepted) {
            converged = atMinimum();
        } else if (alamda >= kMaxDamping) {
            converged = StopRule::AtMinimumWhenStuck(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit));
            stuck = !converged;
            if (stuck) break;
        }
        if (converged) break;
        if (trail && iterations == limit / 2) {
            trail->half = a;
            trail->chiHalf = lm.ochisq;
        }
        if (trail && iterations == limit - limit / 4) {
            trail->threeQuarters = a;
            trail->chiThreeQuarters = lm.ochisq;
        }
        if (iterations >= limit) {
            if (trail) trail->toward = StepInParameterOrder(pr, GaussNewtonStep(alpha, lm.beta, lm.mfit));
            if (trail && trail->goOn && trail->goOn(*trail, a, lm.ochisq)) {
                limit += maxIterations;
                trail->limit = limit;
                continue;
            }
            if (atLimit == AtLimit::Raise) throw FitNotConverged(iterations, lm.ochisq);
            break;
        }
    }
    alamda = 0.0;
    MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
    DoEvents();
    // A rejected last step leaves its trial's chi-square behind; the fit
    // reports the parameters in a, so its chi-square is theirs: the one the
    // curvature sums computed when a was accepted (lm.ochisq), bit for bit
    // the residual sum of squares of a's model values in point order. The
    // label is the one evaluating those model values leaves behind.
    chiSq = lm.ochisq;
    if (pr.numPoints >= 1) gCurProc = ModelEntry(pr.model).funcName;
    return converged ? FitLoopEnd::Converged : stuck ? FitLoopEnd::Stuck : FitLoopEnd::NotConverged;
}

}  // namespace kv
