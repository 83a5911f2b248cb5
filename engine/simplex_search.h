// A search for a minimum without derivatives (Nelder and Mead's simplex), for
// a check of the Levenberg-Marquardt refits where their derivatives may not
// describe chi-square (next to a pole of the model, along a narrow curved
// valley): it reads chi-square alone, so it goes where the refits' steps
// cannot.
#pragma once

#include <functional>
#include <vector>

#include "core/array.h"

namespace kv {

// Lowers f over the elements `free` of `a`, from `a`, in at most `evaluations`
// evaluations of f (a value f cannot compute counts as +infinity: return it or
// raise RuntimeError); `a` receives the lowest point found, its value the
// result (f(a) where nothing lower was found). The first simplex moves each
// element by 5 % of its value (0.001 where that is smaller). Deterministic:
// the same start gives the same point, bit for bit.
double SimplexSearch(const std::function<double(const Array<double>&)>& f, Array<double>& a,
                     const std::vector<long>& free, int evaluations);

}  // namespace kv
