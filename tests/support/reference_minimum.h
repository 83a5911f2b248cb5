// An independent minimiser of a fit's chi-square, to check where the fit
// loop ends against: Levenberg-Marquardt with Nielsen's damping (the gain
// ratio of each step sets the next damping; H. B. Nielsen, "Damping
// parameter in Marquardt's method", IMM-REP-1999-05) on derivatives from
// Richardson-extrapolated central differences of the models' checked values
// (ModelValue), errors of order h^4, solved by Cholesky factorisation. It
// shares nothing with the program's engine but the model equations: not the
// derivative step rule, not the curvature sums, not the damped solve, not
// the stop rule.
#pragma once

#include "core/array.h"
#include "engine/fit_problem.h"

namespace kv {

struct ReferenceEnd {
    double chiSq = 0.0;
    Array<double> a;
    int iterations = 0;
    // The Gauss-Newton step from a predicts a decrease below kReferenceGain
    // of chi-square (or no step lowers it, the damping at its ceiling, with
    // a prediction below 1e-9).
    bool converged = false;
};

inline constexpr double kReferenceGain = 1e-13;

// The minimum of problem pr's chi-square over its free parameters (pr.ia),
// from a. A start whose model cannot be computed raises as ModelValue does.
ReferenceEnd ReferenceMinimum(const FitProblem& pr, Array<double> a, int maxIterations = 2000);

// Chi-square of pr at a, summed in point order from the checked model values.
double ReferenceChiSquare(const FitProblem& pr, const Array<double>& a);

}  // namespace kv
