// Cross-correlation coefficients of the last fit's parameters, from its
// covariance matrix as the fit kept it (fit/last_fit.h), and their text for
// the grid and the log. Without a last fit the table is empty.
//
// r(i, j) = C(i, j) / sqrt(C(i, i) * C(j, j)) when C(i, j), C(i, i) and C(j, j)
// are all non-zero, otherwise 0. A product C(i, i) * C(j, j) below zero (no
// sound fit gives one) has no coefficient: it is reported as not available.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/array.h"

namespace kv {

// The coefficient of parameters i and j (1-based); nullopt when the two
// variances have opposite signs.
std::optional<double> CrossCorrelation(const Array2<double>& covar, long i, long j);

// Why the coefficients of the last fit cannot be shown, or empty when they
// can (or there is no fit, whose table is empty): a calculation is running,
// the covariance is singular, or it does not cover the fit's parameters.
std::string CccRefusal();

// The table of the last fit (its parameter count, free flags, names and
// covariance) with gCriticalCCC. Call only when CccRefusal() is empty.
struct CccTable {
    int count = 0;                                // parameters of the fit
    std::vector<std::string> names;               // 0..count-1: the names as stored (12 chars)
    std::vector<bool> held;                       // held in the fit
    std::vector<std::optional<double>> values;    // row-major count x count
    std::optional<double> Value(int i, int j) const  // 1-based
    {
        return values[static_cast<std::size_t>((i - 1) * count + (j - 1))];
    }
    // gCriticalCCC < |r| < 1, both strict.
    bool Strong(int i, int j) const;
    double critical = 0.0;
};
CccTable CurrentCccTable();

// Grid text of a coefficient: "  0.000" / " -0.000"; "    n/a" when it has none.
std::string CccGridText(const std::optional<double>& r);
// Log field of a coefficient, 11 characters: "   0.000   " / "  -0.000   ".
std::string CccLogField(const std::optional<double>& r);

// The lines "Copy to Log" writes, one PrintIt call each.
std::vector<std::string> CccLogLines();

}  // namespace kv
