// What a fit, a preview or a tool evaluation gives back: the engine's problem
// built from the setup, the parameter vector and what the command computed
// with it. The copy-back (fit/copy_back.h) writes it into the shared records.
#pragma once

#include <string>

#include "core/array.h"
#include "core/fixed_text.h"
#include "engine/fit_problem.h"

namespace kv {

struct FitResult {
    enum class End {
        Built,      // built, nothing computed yet
        Evaluated,  // the model evaluated at the starting values (preview, tool)
        Refused,    // no parameter free: nothing run
        Completed,  // iterated to its end, model values computed (see converged)
        Halted,     // the user halted the iteration
        Failed,     // a run-time error during the iteration or the model values
    };
    End end = End::Built;
    std::string error;  // Failed: the error's description

    // The problem: model, points, per-set constants, links, options, free flags.
    FitProblem problem;
    // Rotor speed of each fit position (rpm), 1..numSets.
    Array<double> setSpeed;
    // The run temperature, kelvin.
    double tempK = 0.0;
    // The parameter vector: its starting values, then as the command left it.
    Array<double> a;
    // Its names (a whole fit's build; none for one row alone).
    bool named = false;
    Array<FixedText<12>> names;
    // Model value of every entry of the points (zero until computed).
    Array<double> yFit;

    // The iteration's (when it ran): chi-square, covariance, and whether the
    // last Levenberg-Marquardt call met a singular matrix.
    bool iterated = false;
    double chiSq = 0.0;
    Array2<double> covar;
    bool covarSingular = false;
    int iterations = 0;        // 1 + the steps; 0 after a halt
    int unevaluableSteps = 0;  // trial steps whose model values could not be computed
    int threads = 0;           // threads the curvature sums could use
    // Completed: whether the stop rule held (fit/fit_loop.h), or the fit
    // stopped at kMaxFitIterations; then why, where it can be told ("" when
    // it cannot), as the report writes it.
    bool converged = true;
    std::string notConvergedWhy;

    bool ok() const { return end == End::Completed || end == End::Evaluated; }
};

}  // namespace kv
