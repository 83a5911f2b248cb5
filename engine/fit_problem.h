// What a fit computes with, besides its parameter vector: the engine's input.
//
// The model equations, their derivatives and the curvature sums read the
// points, the per-set values and the free flags from here and from nothing
// else, so a command builds one problem at its start (fit/point_arrays.h and
// fit/parameter_vector.h, from the setup the data window's presenter fills)
// and a preview or a confidence search can work on a problem of its own. The arrays keep the bounds the fit set-up gives
// them: an index out of range raises error 9 at the read, as it always has.
// The engine only reads a problem: several threads may compute with one
// problem at once (engine/levenberg_marquardt.h says what else they may share).
#pragma once

#include "core/array.h"

namespace kv {

struct FitProblem {
    int model = -1;  // the model list's index, 0..10 (any other number raises at evaluation)

    // Counts. S = numSets fit positions, NP = parPerSet parameters per set:
    // the parameter vector holds baselines a(1..S), ln reference
    // concentrations a(S + 1..2S) (and a(2S + 1..3S) of B), then the globals
    // from a(NP·S + 1).
    int numSets = 0;
    int parPerSet = 0;
    int numPoints = 0;
    int ma = 0;  // parameters in the vector

    // Points 1..numPoints.
    Array<double> x;           // radius, cm
    Array<double> y;           // measured signal
    Array<double> xi;          // (r² − r_ref²)/2, cm²
    Array<double> cellFactor;  // cell-geometry weight of the point
    Array<int> pointSet;       // fit position (1-based) of the point
    Array<int> noPlot;         // 0 data point, 1 A and 2 B mass-conservation point

    // Per fit position, 1..numSets.
    Array<double> omegaFactor;  // ω²/(RT), mol/(g·cm²)
    Array<double> extA, extB;   // extinction coefficients of A and B
    Array<double> refRadius, rMen, rBase;  // cm (models 4 and 5)
    Array<int> setPoints;       // points of the set, its mass-conservation points included

    // Per fit position, 0-based: the position whose reference concentrations
    // it shares (two-component models), and its data set.
    Array<int> linkTo;
    Array<int> fitSetIndex;
    // Loading concentrations of A and B per data set, indexed like the data
    // sets (soft mass conservation).
    Array<double> aLoad, bLoad;

    bool constrainKRatios = false;  // models 7 and 8: g4, g5 are K2/K1, K3/K1
    double vbar = 0.0;              // partial specific volume, cm³/g (model 1)
    double density = 0.0;           // solvent density, g/cm³ (model 1)

    Array<int> ia;  // free flags 1..ma: 1 fitted, 0 held
};

}  // namespace kv
