// What the fit takes from the engine, the number formatter and the data-set
// routines, in one place.
//
// Each adapter names the one routine of another library that the fit calls,
// so the fit's own code reads the same whichever way those libraries spell
// their entry points.
#pragma once

#include <string>
#include <string_view>

#include "core/array.h"
#include "core/format.h"
#include "datasets/cell_factor.h"
#include "engine/fstat.h"
#include "engine/levenberg_marquardt.h"
#include "engine/model_functions.h"

namespace kv::fitdeps {

// Model value of point i of the current point arrays for the parameters a,
// by the one model dispatch of the engine (model number 0..10).
inline double ModelValue(int model, int i, Array<double>& a)
{
    double y = 0.0;
    kv::ModelValue(model, i, a, y);
    return y;
}

// Cell-geometry factor at radius r (cm) of geometry g; below/above become 1
// when r lies before the first or after the last table radius.
inline double CellFactor(double r, int g, int& below, int& above) { return kv::getFofR(r, g, below, above); }

// P-quantile of F(n, m).
inline double FQuantile(int n, int m, double P) { return kv::FSTAT(n, m, P); }

}  // namespace kv::fitdeps
