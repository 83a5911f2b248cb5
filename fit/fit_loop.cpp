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

void StopRule::Step(double before, double after)
{
    if (after > before)
        small_ = 0;
    else if (IsSmallChange(before, after))
        ++small_;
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

void FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
             int& iterations, int maxIterations)
{
    const int ma = pr.ma;
    Array2<double> alpha(1, ma, 1, ma);
    covar.ReDim(1, ma, 1, ma);
    gCurProc = "FitDATA";
    double alamda = -1.0;
    MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
    iterations = 1;
    StopRule rule;
    do {
        ++iterations;
        const double before = chiSq;
        MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
        if (lm.trialUnevaluable)
            rule.Unevaluable();
        else
            rule.Step(before, chiSq);
        DoEvents();
        if (!gFitRunning || (dropFlag && *dropFlag)) {
            iterations = 0;
            return;
        }
        if (!rule.Done() && iterations >= maxIterations) throw FitNotConverged(iterations, lm.ochisq);
    } while (!rule.Done());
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
}

}  // namespace kv
