// Loading concentration of each fitted set over its fitted region: the mean
// model concentration between the set's first and last fitted radius,
// weighted by the cell-geometry factor (one-component models with the
// loading-concentration option).
//
//   c(j) = (yfit(j) - baseline) / extinction coefficient
//   S = sum over neighbouring points of mean(F) * mean(c) * dr
//   W = sum over neighbouring points of mean(F) * dr
//   loading concentration = S / W
#pragma once

#include <optional>
#include <vector>

#include "fit/fit_result.h"

namespace kv {

// Of every fit position k of a fit (its model values in fit.yFit, its fitted
// baselines a(1..numSets)): element k - 1 of the result, empty when set k's
// value cannot be computed (fewer than two fitted points, a zero extinction
// coefficient or zero total weight).
std::vector<std::optional<double>> CalcLoadingConcs(const FitResult& fit, const Array<double>& a);

}  // namespace kv
