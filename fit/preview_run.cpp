#include "fit/preview_run.h"

#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"

namespace kv {

FitResult EvaluateAtStart(const FitSetup& setup, const char* label)
{
    FitResult fit;
    SetupDataArrays(setup, fit);
    if (label) gCurProc = label;
    SetupParameterArray(setup, fit);
    if (label) gCurProc = label;
    gFitRunning = false;
    SetLogStatus(" ");
    // A model number outside the table evaluates nothing: the curve stays zero.
    if (IsModel(setup.model))
        for (int i = 1; i <= fit.problem.numPoints; ++i) fit.yFit(i) = ModelValue(fit.problem, i, fit.a);
    fit.end = FitResult::End::Evaluated;
    return fit;
}

std::vector<PreviewPoint> PreviewPoints(const FitResult& fit, int k)
{
    // The entries are counted as the fit counts them (32-bit): a selection
    // of 17 sets of 2,000 points previews like any other.
    const FitProblem& p = fit.problem;
    std::vector<PreviewPoint> points;
    for (int i = 1; i <= p.numPoints; ++i)
        if (p.pointSet(i) == k && p.noPlot(i) == 0) points.push_back({p.x(i), p.y(i), fit.yFit(i)});
    return points;
}

}  // namespace kv
