// The chi-square profile of one parameter of a fit, for checking confidence
// limits against: followed outward from the best fit, independently of the
// program's own confidence search.
//
// The profile at x is the lowest chi-square of refits with the parameter held
// at x and every other free parameter refitted. It is followed in steps that
// adapt to it (halved where the chi-square would rise by more than `margin`,
// longer where it hardly moves); every value is refitted from the last two
// values' solutions drawn on to it, from the best fit and from any extra
// starts given, each with the held value moved there, and the whole path is
// refitted once more from its outer end inward. A refit runs the fit loop in
// rounds of 100 iterations until it converges or a round lowers chi-square by
// less than 1e-9 of it (a refit that creeps towards a limit it only
// approaches), 3000 iterations at most.
#pragma once

#include <optional>
#include <vector>

#include "core/array.h"
#include "fit/confidence.h"

namespace kv {

struct ChiProfile {
    struct Point {
        double x, chi;
        Array<double> a;
    };
    std::vector<Point> path;  // from the best value outward
    // Out to `reach`, flat over its last 30 % (within 1e-3 of the best
    // chi-square).
    bool levelled = false;

    // Where the profile first passes `level` going outward, by linear
    // interpolation between two neighbouring values; empty where it does not.
    std::optional<double> Crossing(double level) const;
};

// The profile of parameter p of `best` in direction dir (+1, -1), out to
// `reach` from its best value or until it has passed chisq `top`, in steps
// whose rise is at most `margin`.
ChiProfile FollowProfile(const SearchFit& best, int p, int dir, double reach, double top, double margin,
                         const std::vector<const Array<double>*>& extraStarts = {});

}  // namespace kv
