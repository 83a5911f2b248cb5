// The confidence study of fitbench: the calculation's limits on fits that
// the tests never use, each side against the profile check's independent
// profile (tests/support/profile_check.h).
#pragma once

#include <vector>

namespace fitbench {

// Which study fits to run, and how.
struct StudyOptions {
    const char* only = nullptr;  // the fits whose name holds it (all: null)
    std::vector<int> places;     // the fits at these places of the list (0-based; all: empty)
    int part = 0, parts = 1;     // the fits whose place n has n % parts == part
    bool dense = true;           // a side that disagrees is looked at densely (below)
    bool reference = true;       // false: the calculations alone, for their times (no profiles)
    unsigned seedShift = 0;      // added to every fit's noise seed: the same fits with other draws
};

// Every study fit (every model, several loadings, noises and seeds, up to 16
// scans, linked reference concentrations where the model has them, strong
// and weak constants, heavy and light molar masses) that `options` selects:
// fitted as the fit command fits, then the calculation of every free global
// under both criteria with its searches on `threads` threads, and each
// side's reference profile. Prints a line per side and criterion (fit,
// parameter, criterion, limit, the profile's crossing, agreement, the
// calculation's and the profile's seconds) and a summary. A side that
// disagrees is looked at again: its profile refitted densely (many starts,
// held values close together) around both values, and the line says which
// one the dense profile bears out. Returns the number of sides that
// disagree and of calculations that did not complete.
int ConfidenceStudy(int threads, const StudyOptions& options);

}  // namespace fitbench
