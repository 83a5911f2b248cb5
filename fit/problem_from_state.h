// The engine's problem (engine/fit_problem.h) taken from the fit set-up's
// shared arrays: every command that evaluates the models builds one at its
// start (the fit, the preview, the reference-concentration tool, the
// confidence search) and hands it to the engine.
#pragma once

#include "engine/fit_problem.h"

namespace kv {

// A copy of the fit's point and per-set arrays, counts, links, options and
// free flags (gIA) as they are now, for model `model`.
FitProblem FitProblemFromSharedState(int model);

}  // namespace kv
