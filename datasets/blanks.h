// Blank subtraction: the signal of a blank (a data set whose name begins
// "BL_") at each radius of a data set, found by linear interpolation in the
// blank's scan, is subtracted from the set's signal.
#pragma once

namespace kv {

enum class BlankOutcome {
    Subtracted,      // every point got one blank value subtracted
    WhollyOutside,   // the set lies wholly below or wholly above the blank: unchanged
    NotAscending,    // the blank's radii go back somewhere: unchanged
};

struct BlankResult {
    BlankOutcome outcome = BlankOutcome::Subtracted;
    int below = 0;  // points below the blank's first radius (blank's first signal subtracted)
    int above = 0;  // points beyond its last radius (blank's last signal subtracted)
};

// Subtracts blank `blank` from data set `set` (indices into gDataSets), all
// points of the set alike, in double precision. Inside the blank's range the
// value at x is yB(k-1) + (x - rB(k-1)) (yB(k) - yB(k-1)) / (rB(k) - rB(k-1))
// with a cursor k that only moves forward (the set's radii ascend) and that
// steps over intervals of zero width; outside it the nearest end value.
BlankResult SubtractBlank(int set, int blank);

}  // namespace kv
