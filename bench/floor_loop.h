// The floor of the curvature sums on model 0: a plain loop doing the
// arithmetic the derivative rules ask for (engine/step_rule.h), with nothing
// else. Per point the model value y0 = eA·c0·E + d (c0 = exp(ln c), E =
// exp(Mb·s·ξ)) and, for the set's baseline, ln c and Mb, the rule's three
// trial values (first step, re-scaled step, lower step), each computed from
// the factor the parameter changes (one exp for a trial of Mb, none for the
// baseline; exp of a trial ln c only where its argument is not one of the
// last four, since the steps of a set's points come out the same); then the
// products of the free parameters' derivatives. No checks, no other model:
// four exp calls a point, the fewest that give these values.
#pragma once

#include "core/array.h"
#include "engine/fit_problem.h"

namespace fitbench {

// alpha, beta and chi-square as MRQCOF leaves them (compact order of the
// free parameters), for a problem of model 0 whose point sets are 1..S.
void FloorCurvature(const kv::FitProblem& pr, const kv::Array<double>& a, int ma, kv::Array2<double>& alpha,
                    kv::Array2<double>& beta, double& chisq);

}  // namespace fitbench
