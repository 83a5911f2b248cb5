// The chi-square profile of one parameter of a fit, for checking confidence
// limits against: followed outward from the best fit and swept back inward
// from its far end, independently of the program's own confidence search.
//
// The profile at x is the lowest chi-square of refits with the parameter held
// at x and every other free parameter refitted. It is followed outward in
// steps that adapt to it (halved where the chi-square would rise by more than
// `margin` below `top`, the lowest or the one refitted from the last value's
// solution, longer where it hardly moves, freely above `top`, out
// to three times as far as where it first passed `top`; a step over which
// it falls, or over which another free global parameter moves by more than
// half its size (into another basin), is halved where the middle of the step
// lies higher than both ends: a barrier between them may pass a criterion);
// every value is refitted from the last two values' solutions drawn on to it,
// from the best fit and from any extra starts given, each with the held value
// moved there. The path is then refitted once more from its far end inward,
// each value from the outer neighbour's solution: a valley that the outward
// path never entered but that comes below it nearer in is found so.
//
// A refit is the fit loop run to its stop rule, in rounds of 100 iterations,
// 500 at most. A refit that creeps on without meeting the stop rule (a
// parameter running off towards a limit the fit only approaches, as ln K of a
// pure n-mer) is not trusted to have reached its chi-square: each runaway
// parameter given (a logarithm pushed further by 10, 20 and 40, a fraction
// multiplied by 10, 100 and 1000) is held there with every other parameter
// refitted to the stop rule, and the lowest chi-square counts. So the profile
// does not depend on when a creeping refit is deemed done.
//
// The path stops where it has levelled off: at least `flatFrom` out, the
// chi-square has changed by less than `flat` over the last half of the
// distance followed. Far out in such a plateau the refits of some models lose
// the precision of doubles (terms that all but cancel each other grow without
// bound) and rise for no reason in the data.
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
    bool levelled = false;    // stopped where the profile levelled off
    // Stopped where no start could be computed a step further out however
    // short the step: a bound of what the model describes.
    bool wall = false;

    // Where the profile first passes `level` going outward, by linear
    // interpolation between two neighbouring values; empty where it does not.
    std::optional<double> Crossing(double level) const;
};

struct ProfileRun {
    int p = 0;    // the parameter profiled (index in the parameter vector)
    int dir = 1;  // +1 upward, -1 downward
    double reach = 0.0;  // how far from the best value at most
    double top = 0.0;    // chi-square above which steps are no longer limited
    double margin = 0.0;  // largest rise of one step below top
    double flat = 0.0;    // see the top of this file
    double flatFrom = 0.0;
    double firstStep = 0.0;  // of the outward path (0: reach / 200)
    std::vector<const Array<double>*> extraStarts;
    // Parameters that may run off: index and whether it is a fraction (pushed
    // by multiplying) rather than a logarithm (pushed by adding).
    std::vector<std::pair<int, bool>> runaway;
    // Also refit every value from the best fit with each runaway logarithm
    // other than p moved this far either way (0: not): a fit of several
    // species may have a second minimum, other species doing the work,
    // that the profile enters over part of its range and that no refit
    // along the path or from the best fit reaches.
    double spread = 0.0;
    // Solutions that refits with p held reached elsewhere (the confidence
    // search's): each value is also refitted from the one whose held value
    // lies nearest. The profile is the lowest chi-square any start reaches,
    // so a basin one of them found is not missed; a chi-square of the search
    // above the profile is still caught by the other starts.
    std::vector<Array<double>> known;
};

ChiProfile FollowProfile(const SearchFit& best, const ProfileRun& run);

// Where the profile first passes `level` going outward, narrowed down between
// the two values of the path that hold it by bisection with refits from both
// of their solutions, to 1e-4 of the crossing's distance from the best value:
// the straight line between two values a step apart misses a curved profile's
// crossing by a good part of the step. Empty where the path does not cross.
std::optional<double> RefinedCrossing(const ChiProfile& profile, const SearchFit& best, const ProfileRun& run,
                                      double level);

}  // namespace kv
