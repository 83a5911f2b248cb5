// Synthetic fit states for the engine's tests and benchmark.
//
// Builds the shared fit state (data sets, point arrays, per-set arrays,
// parameter vector) that the fit set-up would build from real scans, from
// scans computed with the model itself at known parameters plus optional
// noise from a fixed-seed generator. The noise uses only integer and IEEE
// arithmetic (mt19937_64, 53-bit uniforms, the sum of twelve of them), so the
// same plan gives the same state bit for bit on every machine.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/array.h"
#include "engine/levenberg_marquardt.h"

namespace kv {

struct SyntheticFitPlan {
    int model = 0;               // 0..10, the model list's index
    int numSets = 1;             // 1..101
    int pointsPerSet = 100;      // data points per set, 2..2048
    bool massConservation = false;  // two-component models: append the A and B points
    bool linkPairs = false;      // two-component models: set 2k linked to set 2k − 1
    double noise = 0.0;          // standard deviation of the noise, signal units
    std::uint64_t seed = 20261212;
    // True global parameters k (1-based) other than the fixture's, as
    // (k, value): strong constants, say.
    std::vector<std::pair<int, double>> globals = {};
};

struct SyntheticFit {
    Array<double> truth;  // the parameters the scans were computed with (1..gMA)
    Array<double> start;  // a perturbed starting vector, also left in gA
};

// Fills the shared state; gFitModel = plan.model.
SyntheticFit BuildSyntheticFit(const SyntheticFitPlan& plan);

// A plain fit loop for tests and the benchmark: start call, steps until two
// successive chi-square decreases are both below tol·chisq (or maxSteps),
// final call. Works on gX, gY, gA, gCovar, gChiSq.
struct SimpleFitResult {
    int steps = 0;
    double alamda = 0.0;
};
SimpleFitResult RunSimpleFit(double tol = 1e-9, int maxSteps = 200);

// The fit loop (fit/fit_loop.h) on the fit state of the shared records, as
// the tests and the benchmark keep it: gA, gChiSq and gCovar as a, chiSq and
// covar, and gCovarSingular set from lm however the run ends.
void FitData(const FitProblem& pr, MrqState& lm, int& iterations, int maxIterations = std::numeric_limits<int>::max());

// The same on the problem read from the shared records for the fit's model
// (ActiveFitModel) with a fresh state.
void FitData(int& iterations, int maxIterations = std::numeric_limits<int>::max());

// Fixed-seed noise: uniform on [0, 1) with 53 bits, and an approximately
// normal deviate (Irwin-Hall: the sum of 12 uniforms less 6).
class SyntheticNoise {
public:
    explicit SyntheticNoise(std::uint64_t seed);
    double Uniform();
    double Normal();

private:
    std::mt19937_64 gen_;  // its output sequence is fixed by the C++ standard
};

}  // namespace kv
