#include "tests/support/shared_fit.h"

#include <utility>

#include "core/shared_state.h"
#include "fit/copy_back_fields.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"

namespace kv {

using namespace fields;

namespace {

// The iteration's result: the copy-back keeps it in the last fit, never in
// the records; fits built by hand (synthetic_fit.h) leave it there.
template <class R, class F>
void IterationResult(R& fit, F&& f)
{
    f(fit.chiSq, gChiSq);
    f(fit.covar, gCovar);
    f(fit.covarSingular, gCovarSingular);
}

}  // namespace

FitResult FitParametersFromSharedRecords()
{
    FitResult fit;
    VectorArrays(fit, kRead);
    IterationResult(fit, kRead);
    fit.iterated = true;
    fit.named = true;
    fit.names = gParamNames;
    return fit;
}

FitResult FitFromSharedRecords(int model)
{
    FitResult fit = FitParametersFromSharedRecords();
    PointArrays(fit, kRead);
    fit.tempK = gTempK;
    FitProblem& p = fit.problem;
    p.model = model;
    p.numSets = gNumSets;
    p.linkTo = gLinkTo;
    p.fitSetIndex = gFitSetIndex;
    p.aLoad.ReDim(gDataSets.lbound(), gDataSets.ubound());
    p.bLoad.ReDim(gDataSets.lbound(), gDataSets.ubound());
    for (long k = gDataSets.lbound(); k <= gDataSets.ubound(); ++k) {
        p.aLoad(k) = gDataSets(k).ALoad;
        p.bLoad(k) = gDataSets(k).BLoad;
    }
    p.constrainKRatios = gConstrainKRatios;
    p.vbar = gVbar;
    p.density = gDensity;
    return fit;
}

FitProblem FitProblemFromSharedState(int model) { return FitFromSharedRecords(model).problem; }

SearchFit SearchFitFromSharedState()
{
    LastFit last;
    last.fit = FitFromSharedRecords(gFitModel);
    return SearchFitOf(last);
}

void KeepSharedFitAsLast(bool completed, bool converged)
{
    if (!completed) {
        WithdrawLastFit();
        return;
    }
    LastFit last;
    last.setup.model = gFitModel;
    last.fit = FitFromSharedRecords(gFitModel);
    last.fit.end = FitResult::End::Completed;
    last.fit.converged = converged;
    KeepLastFit(std::move(last));
}

}  // namespace kv
