// Loading concentration of each fitted set over its fitted region: the mean
// model concentration between the set's first and last fitted radius,
// weighted by the cell-geometry factor (one-component models with the
// loading-concentration option).
//
//   c(j) = (yfit(j) - baseline) / extinction coefficient
//   S = sum over neighbouring points of mean(F) * mean(c) * dr
//   W = sum over neighbouring points of mean(F) * dr
//   gLoadConcCalc(k) = S / W
#pragma once

#include <vector>

namespace kv {

// Fills gLoadConcCalc(1..gNumSets). Element k-1 of the result is false when
// set k's value cannot be computed (fewer than two fitted points, a zero
// extinction coefficient or zero total weight); its gLoadConcCalc stays 0.
std::vector<bool> CalcLoadingConcs();

}  // namespace kv
