// Hard fits for the confidence-interval search: simulated scans whose
// chi-square profiles run into the traps of a search (refits that creep
// towards a pure n-mer and never meet the stop rule, refits from the best fit
// that run into another valley far out, profiles that level off below the
// criterion). Shared by the confidence tests and the benchmark.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/array.h"
#include "fit/confidence.h"

namespace kv {

struct HardFit {
    const char* what;
    int model;
    double c0;  // reference concentration of set 1 (sets 2 and 3: 1.5 and 2 times)
    std::vector<std::pair<int, double>> globals;  // true global parameters k (1-based) that differ from the fixture's
    std::vector<int> freed = {};  // global parameters fitted that the fixture holds (N)
    unsigned seed;             // of the noise
    std::vector<int> checked;  // global parameters whose limits are compared
    double noise = 0.01;       // standard deviation of the noise
    // Sides ("MWA lower") whose profile neither the search nor the reference
    // profile can follow yet: not held to agree; the profile check prints
    // their limits, and follows their reference profile only when asked
    // (KV_PROFILE_PATH).
    std::vector<std::string> open = {};
    int sets = 3;       // scans, at 15, 20 and 25 krpm in turn
    int points = 40;    // points a scan
    bool linked = false;  // two-component models: scan 2k shares scan 2k - 1's reference concentrations
};

// Three scans of 40 points (15, 20 and 25 krpm), noise 0.01 each unless
// the fit says otherwise.
const std::vector<HardFit>& HardFits();

// Fills the shared state with the scans of `f` (the reference concentration
// c0 times 1, 1.5, 2 and 2.5 in turn, scan by scan or linked pair by pair),
// fits them from a start 4 % off (FitData) and marks the fit result
// available; returns the true parameters. The fit's covariance may be
// singular: the caller checks.
Array<double> FitHardFit(const HardFit& f);

// The confidence window's choices for the limits of f's checked parameters
// under criterion 1 (sameDegrees) or 2.
ConfidenceChoices CheckedChoices(const HardFit& f, bool sameDegrees);

}  // namespace kv
