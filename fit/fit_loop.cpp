#include "fit/fit_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/checked.h"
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

// Chi-square of the parameters in gA: the residual sum of squares over the
// points, summed in point order as the engine sums it.
double ChiSquareAt(int model)
{
    double chisq = 0.0;
    for (int i = 1; i <= gNumPoints; ++i) {
        const double dy = gY(i) - ModelValue(model, i, gA);
        chisq = Chk(chisq + dy * dy);
    }
    return chisq;
}

}  // namespace

FitNotConverged::FitNotConverged(int iterations)
    : std::runtime_error("the fit did not converge within " + std::to_string(iterations) + " iterations"),
      iterations_(iterations)
{
}

void FitData(int& iterations) { FitData(iterations, std::numeric_limits<int>::max()); }

void FitData(int& iterations, int maxIterations)
{
    Array2<double> alpha(1, gMA, 1, gMA);
    gCovar.ReDim(1, gMA, 1, gMA);
    gCurProc = "FitDATA";
    double alamda = -1.0;
    MRQMIN1(gX, gY, gNumPoints, gA, gMA, gCovar, alpha, gMA, gChiSq, alamda);
    iterations = 1;
    StopRule rule;
    do {
        ++iterations;
        const double before = gChiSq;
        MRQMIN1(gX, gY, gNumPoints, gA, gMA, gCovar, alpha, gMA, gChiSq, alamda);
        if (MrqModuleState().trialUnevaluable)
            rule.Unevaluable();
        else
            rule.Step(before, gChiSq);
        DoEvents();
        if (!gFitRunning) {
            iterations = 0;
            return;
        }
        if (!rule.Done() && iterations >= maxIterations) throw FitNotConverged(iterations);
    } while (!rule.Done());
    alamda = 0.0;
    MRQMIN1(gX, gY, gNumPoints, gA, gMA, gCovar, alpha, gMA, gChiSq, alamda);
    DoEvents();
    // A rejected last step leaves its trial's chi-square behind; the fit
    // reports the parameters in gA, so its chi-square is theirs.
    gChiSq = ChiSquareAt(ActiveFitModel());
}

}  // namespace kv
