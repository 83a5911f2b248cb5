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

bool StopRule::IsSmallChange(double before, double after)
{
    return std::fabs(before - after) < std::max(kRelativeTolerance * before, kAbsoluteFloor);
}

bool StopRule::IsSmallGain(double chiSq, double gain, double tolerance)
{
    return gain < std::max(tolerance * chiSq, kAbsoluteFloor);
}

void StopRule::Accepted(double before, double after)
{
    if (IsSmallChange(before, after)) ++small_;
}

namespace {
// The flag of this thread's innermost DropWhen, if any.
thread_local const std::atomic<bool>* dropFlag = nullptr;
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
    if (trail) trail->half = trail->threeQuarters = a;
    StopRule rule;
    bool converged = false, stuck = false;
    for (;;) {
        ++iterations;
        const double before = lm.ochisq;
        MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
        if (lm.accepted) rule.Accepted(before, lm.ochisq);
        DoEvents();
        if (!gFitRunning || (dropFlag && *dropFlag)) {
            iterations = 0;
            return FitLoopEnd::Halted;
        }
        if (lm.accepted) {
            converged = rule.SmallEnough() && StopRule::IsSmallGain(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit));
        } else if (alamda >= kMaxDamping) {
            converged =
                StopRule::IsSmallGain(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit), StopRule::kStuckGain);
            stuck = !converged;
        }
        if (converged || stuck) break;
        if (trail && iterations == maxIterations / 2) trail->half = a;
        if (trail && iterations == maxIterations - maxIterations / 4) trail->threeQuarters = a;
        if (iterations >= maxIterations) {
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
