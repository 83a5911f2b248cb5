// A fit described in a small text file, run through the same commands as the
// data window's buttons: "Load" for every scan, "Setup Fit", the entries of
// the Fit Control tab, "Start Fitting". The bench and the tests use it.
//
// One statement a line; '#' starts a comment; words are separated by blanks.
//   channels PATH                    cell-geometry file (else none: factor 1)
//   scan PATH [kind=K] [centrepiece=C] [channels=ABCD]
//                                    one "Load": file kind 0 IP/RA, 1 DAT,
//                                    2 FI, 3 EL; centrepiece 0 two, 1 six,
//                                    2 eight channels; the channels to load
//   fitsets N...                     data sets to fit (1-based, load order);
//                                    default: every loaded set
//   model M                          model number 0..10
//   NAME VALUE [fit|hold]            a global parameter in display units:
//                                    MWB MWB2 VirialC N1mer N2mer LnK1 LnK2
//                                    LnK3 Alpha (molar masses true unless
//                                    "buoyant yes"; constants by kformat)
//   set K KEY=VALUE[:fit|:hold] ...  entries of fit row K (1-based): offset,
//                                    refconc, refconc2 (fit/hold), ext, ext2,
//                                    aload, bload, rmen, rbase, link (a fit
//                                    row), cell (geometry index 0..10)
//   vbar V | vbarb V | density D     solution constants
//   kformat 0|1|2                    constants given as ln K, log10 K or K
//   buoyant yes|no                   molar masses given buoyant
//   masscons TOL                     soft mass conservation with tolerance
//   calcload yes|no                  loading concentrations (one component)
//   temperature T                    run temperature box, degrees C
//                                    (default: the first fit set's)
//   confidence LEVEL CRITERION NAME...
//                                    after the fit, the confidence-interval
//                                    calculation at LEVEL percent with
//                                    criterion 1 F(NDF,NDF) or 2
//                                    1 + p/nu F(p,nu) for the named global
//                                    parameters (names of the parameter
//                                    vector, e.g. MW LnK1)
// Relative paths are taken from the description file's folder.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/confidence.h"

namespace kv {

struct FitDescription {
    struct Scan {
        std::string path;
        int kind = 0;
        int centrepiece = 0;
        std::array<bool, 4> channels{true, false, false, false};
    };
    struct Value {
        double value = 0.0;
        bool free = false;
    };
    struct Row {
        std::map<std::string, Value> entries;  // offset, refconc, ... as written
        std::optional<int> link;              // fit row, 1-based
        int cell = 0;
    };
    std::string channelsFile;
    std::vector<Scan> scans;
    std::vector<int> fitSets;  // 1-based data-set numbers; empty: all
    int model = 0;
    std::map<std::string, Value> globals;
    std::map<int, Row> rows;  // by fit position (1-based)
    double vbar = 0.73, vbarB = 0.73, density = 1.0;
    int kFormat = 0;
    bool buoyant = false;
    std::optional<double> massConsTol;
    bool calcLoad = false;
    std::optional<std::string> temperature;
    struct Confidence {
        double level = 95.46;
        int criterion = 1;
        std::vector<std::string> names;
    };
    std::optional<Confidence> confidence;
};

// Parses a description; relative paths are resolved against `folder`. A line
// that cannot be read raises std::invalid_argument naming its number.
FitDescription ParseFitDescription(std::string_view text, const std::string& folder);

// Loads the scans, sets the fit up, enters the values and runs "Start
// Fitting" on a reset shared state. The report goes to the log through
// PrintIt. Returns false when set-up refused (no set loaded or chosen).
bool RunDescribedFit(const FitDescription& d);

// The confidence-interval calculation of the described `confidence`
// statement on the fitted state, through the window's own calculation and
// refit: its ending, the limits of each named parameter (in the stored
// units) and the number of refits (every refit made, those made ahead for a
// search on another thread included), and per side the refits, their
// iterations and their seconds (summed over the threads that made them).
// threads: how many of the searches run
// side by side, as CalcConfidenceIntervals takes it. A name that is not a
// global parameter free in the fit raises std::invalid_argument before
// anything runs.
struct DescribedConfidence {
    ConfidenceEnd end = ConfidenceEnd::Refused;
    std::string refusal;  // Refused: the message the program shows
    std::vector<ConfidenceLimits> limits;
    long refits = 0;
    struct Side {
        std::string name;  // "LnK2 lower"
        long refits = 0, iterations = 0;
        double seconds = 0.0;
    };
    std::vector<Side> sides;  // in the order of the parameter vector, lower first
};
DescribedConfidence RunDescribedConfidence(const FitDescription::Confidence& c, int threads = 1);

// SearchRefit of `fit`, the iterations it ran into `made` however it ends. Where FITBENCH_TRACE is set, one line as
// it ends: "TRACE from <globals> to <globals> it <iterations> <end> <seconds> s", the globals every global
// parameter (the held one among them), <end> "chi R" (R its chi-square over bestChi), "stopped at R" where it was
// given up with a chi-square, or "failed". The lines of several threads interleave, each whole.
void TracedSearchRefit(SearchFit& fit, int& iterations, int& made, double bestChi);

}  // namespace kv
