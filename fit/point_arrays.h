// The point arrays of a fit: the chosen data sets flattened into one run of
// points (gX, gY, gYFit, gPointSet, gXi, gCellFactor, gNoPlot, 1-based, used
// 1..gNumPoints) with the point count of each fit position in gSetPoints.
//
// Per point: radius r (cm), signal, fit position, xi = (r^2 - r_ref^2)/2 in
// cm^2 with r_ref the reference radius of the row the set is linked to, and
// the cell-geometry factor (1.0 unless loading or mass-conservation sums need
// it). Under soft mass conservation (two-component models) each set ends with
// an A and a B entry carrying (last signal - first signal) / tolerance.
#pragma once

namespace kv {

// Builds the arrays for fit positions 1..gNumSets.
void SetupDataArrays();

// Builds the arrays for fit row `row` alone, as fit position 1.
void SetupSingleDatasetArray(int row);

}  // namespace kv
