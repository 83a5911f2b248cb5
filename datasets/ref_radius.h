// Reference radius of a data set and the cell-geometry factor at a radius.
#pragma once

namespace kv {

// The radius two thirds of the way from the first to the last point in use
// (StdErr > 0) of data set `FileIndx`, in cm, as a single-precision value:
//   r_ref = ((r_last - r_first) + (r_last - r_first)) / 3 + r_first
// with points taken in record order; 0 when no point is in use.
// Raises error 9 for an index outside gDataSets.
float CalcRefRadius(int FileIndx);

// The cell-geometry factor F at radius `xrad` (cm) for geometry `ischan`
// (0..10), by linear interpolation in that geometry's table. The radius is
// compared with the table in single precision; the interpolation uses xrad.
// isooblow = 1 when the radius lies below the table (result F of the first
// row), isoobhi = 1 when beyond it (F of the last row), else both 0.
// A geometry without a usable table (fewer than two rows, as when no
// cell-geometry file was read) gives 1.0, the even weight of a parallel-walled channel,
// with both flags 0. Raises error 9 for `ischan` outside 0..10.
double getFofR(double xrad, int ischan, int& isooblow, int& isoobhi);

}  // namespace kv
