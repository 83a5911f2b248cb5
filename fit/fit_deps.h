// What the fit takes from the engine and the data-set routines, in one place.
//
// Each adapter names the one routine of another library that the fit calls,
// so the fit's own code reads the same whichever way those libraries spell
// their entry points.
#pragma once

#include "core/array.h"
#include "core/format.h"
#include "datasets/ref_radius.h"
#include "engine/f_quantile.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"

namespace kv::fitdeps {

// Model value of point i of the current point arrays for the parameters a,
// by the one model dispatch of the engine (model number 0..10).
inline double ModelValue(int model, int i, const Array<double>& a) { return kv::ModelValue(model, i, a); }

// Cell-geometry factor at radius r (cm) of geometry g; below/above become 1
// when r lies before the first or after the last table radius.
inline double CellFactor(double r, int g, int& below, int& above) { return kv::getFofR(r, g, below, above); }

// P-quantile of F(n, m).
inline double FQuantile(int n, int m, double P) { return kv::FSTAT(n, m, P); }

}  // namespace kv::fitdeps
