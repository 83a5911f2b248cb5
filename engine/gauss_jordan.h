// Linear algebra of the fitter: Gauss-Jordan elimination with full pivoting,
// and the spreading of a free-parameter covariance block over all parameters.
#pragma once

#include "core/array.h"

namespace kv {

// Solves aa·X = b in place: on return the leading n x n block of aa holds the
// inverse and columns 1..m of b (rows 1..n) the solutions. np and mp are the
// declared sizes, not used. A singular matrix writes one line to the log and
// returns false with aa and b partly eliminated; nothing is raised for it.
bool GAUSSJ(Array2<double>& aa, int n, int np, Array2<double>& b, int m, int mp);

// Moves the leading mfit x mfit block of covar (compact order of the free
// parameters, ia != 0) to parameter order 1..ma and zeroes the rows and
// columns of held parameters.
void COVSRT(Array2<double>& covar, int ma, int mfit, const Array<int>& ia);

}  // namespace kv
