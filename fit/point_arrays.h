// The point arrays of a fit: the chosen data sets flattened into one run of
// points (x, y, xi, cellFactor, pointSet, noPlot of the problem, 1-based, used
// 1..numPoints) with the point count of each fit position in setPoints.
//
// Per point: radius r (cm), signal, fit position, xi = (r^2 - r_ref^2)/2 in
// cm^2 with r_ref the reference radius of the row the set is linked to, and
// the cell-geometry factor (1.0 unless loading or mass-conservation sums need
// it). Under soft mass conservation (two-component models) each set ends with
// an A and a B entry carrying (last signal - first signal) / tolerance.
// Every array is dimensioned to the sum of (points + 2) over the sets; the
// entries beyond numPoints are zero.
#pragma once

#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// Builds the points of every set of `setup` into fit.problem (with the model,
// the set count, the links and the options the equations read) and fit.yFit
// (zero). Records its name in gCurProc ("SetupDataArrays", or
// "SetupSingleDatasetArray" for one row alone) and writes the out-of-table
// lines of the cell geometry to the log.
void SetupDataArrays(const FitSetup& setup, FitResult& fit);

}  // namespace kv
