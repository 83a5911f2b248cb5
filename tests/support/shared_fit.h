// Tests and the benchmark build fit states by hand in the shared records
// (synthetic_fit.h) and read them back as a fit: the inverse of the
// copy-back's CopyBackFitState. The program itself never reads a fit back
// from the records; its commands read the last fit (fit/last_fit.h), which
// KeepSharedFitAsLast makes of the records' fit.
#pragma once

#include "engine/fit_problem.h"
#include "fit/confidence.h"
#include "fit/fit_result.h"

namespace kv {

// The fit as the shared records hold it, for model `model`: the fit state,
// the links and the loading concentrations of the selection and records, the
// options, with the iteration's chi-square, covariance and singular flag.
FitResult FitFromSharedRecords(int model);

// Its parameter vector alone (gMA, gA, gIA, gParamNames, gParPerSet) with
// the iteration's chi-square, covariance and singular flag.
FitResult FitParametersFromSharedRecords();

// Its problem alone.
FitProblem FitProblemFromSharedState(int model);

// The records' fit, for gFitModel, as the confidence search starts from it.
SearchFit SearchFitFromSharedState();

// The records' fit (model gFitModel) kept as the last fit, as a completed
// fit keeps itself, converged or not; `completed` false withdraws the last
// fit instead (a halted or failed fit).
void KeepSharedFitAsLast(bool completed = true, bool converged = true);

}  // namespace kv
