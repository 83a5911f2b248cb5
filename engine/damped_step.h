// The solve of the damped system of a Levenberg-Marquardt step.
//
// A step call solves (alpha with diagonal × (1 + alamda))·da = beta by
// GAUSSJ's own elimination restricted to what changes the solution
// (engine/damped_step.cpp): for a global fit's curvature matrix, per-set
// blocks plus a few global columns, that is the elimination of each set's
// block into the global rows (their Schur complement), then of the globals:
// about O(n) work where Gauss-Jordan takes O(n³), and the increments are
// GAUSSJ's bit for bit, so a fit takes the same steps either way.
//
// GAUSSJ's own elimination, every step of it, stays where its result is
// reported: the final call's covariance matrix and its singular flag (done
// unchecked two elements at a time, falling back to GAUSSJ itself wherever
// a check would matter). A step call also falls back to GAUSSJ's
// elimination (the same, unchecked), and so behaves exactly as before,
// where the restricted elimination would have to follow it off the
// diagonal: a row interchange, a pivot that is neither clearly positive nor
// 0 (a nearly singular matrix), or an arithmetic error. A pivot on the
// diagonal that is 0 in single precision ends GAUSSJ with its singular-matrix
// line and the increments as far as it came (a refit crawling along a valley,
// a parameter whose derivatives have all underflowed, meets one at most of
// its steps): the restricted elimination, which has made each of GAUSSJ's
// operations on them, stops there too, with the same increments and line.
#pragma once

#include "core/array.h"

namespace kv {

enum class StepSolver {
    Structured,   // the restricted elimination for step calls, GAUSSJ for the final call
    GaussJordan,  // GAUSSJ for every call (the reference it is checked against)
};

// The solver of the step calls; Structured unless a check selects the reference.
StepSolver& DampedStepSolver();

// Solves covar·X = da for the leading mfit block (covar: the damped
// curvature matrix, da(1..mfit, 1): the gradient). On return da holds the
// increments. A final call, or a fallback, is GAUSSJ's: covar then holds the
// inverse; after the restricted elimination covar is unchanged. Returns false
// for a singular matrix (GAUSSJ's log line written).
bool SolveDampedSystem(Array2<double>& covar, int mfit, int nca, Array2<double>& da, bool finalCall);

// GAUSSJ(aa, n, ·, b, m, ·), every operation of it in its order, with
// unchecked elements updated two at a time: Solved, or Singular with its
// line written where GAUSSJ meets a pivot whose single-precision value is
// 0, with aa and b as GAUSSJ leaves them, bit for bit; or LeftToGaussJordan
// with both untouched wherever GAUSSJ would raise or have to be followed
// otherwise (then GAUSSJ itself solves the system).
enum class GaussJordanEnd { Solved, Singular, LeftToGaussJordan };
GaussJordanEnd GaussJordanUnchecked(Array2<double>& aa, int n, Array2<double>& b, int m);

// The restricted elimination alone: Solved with GAUSSJ's increments in da;
// Singular where GAUSSJ stops at a zero pivot on the diagonal, with da as
// GAUSSJ leaves its right-hand side there and its line written (covar is
// not GAUSSJ's half-inverted matrix: a step call's is not read again); or
// LeftToGaussJordan with da unchanged.
GaussJordanEnd StructuredDampedSolve(const Array2<double>& covar, int mfit, Array2<double>& da);

}  // namespace kv
