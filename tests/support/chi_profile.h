// The chi-square profile of one parameter of a fit, for checking confidence
// limits against: followed outward from the best fit and swept back inward
// from its far end, independently of the program's own confidence search:
// none of its starts is the search's (not its solutions, not its moved or
// traded starts, not its spread of the constants) and its reach is its own.
//
// The profile at x is the lowest chi-square of refits with the parameter held
// at x and every other free parameter refitted. It is followed outward in
// steps that adapt to it (halved where the chi-square would rise by more than
// `margin` below `top`, the lowest or the one refitted from the last value's
// solution while that one passes `lower`, longer where it hardly moves,
// freely above `top`), out to `reach` or, once it passes `top`, to three
// times as far as where it first did (further than `reach` where that lies
// beyond; and half as far again, up to 8 times `reach`, while it neither
// passes `top` nor levels off). Every value is refitted from the last two
// values' solutions drawn on to it, from the best fit and from any extra
// starts given (the test's truth of the simulation), each with the held value
// moved there; where those rise too far, from the last solution as it is.
//
// Besides that continuation, the profile restarts from a grid of its own. At
// every `gridEvery`-th value inside `top` and at both ends of the step where
// it first passes `lower` and `top`, the value is refitted from its solution
// with one other free global parameter at a time set to each of the values
// `grid` gives it (absolute values: molar masses around the fit's scale, ln K
// from weak to strong, alpha across its range, N over small n-mers), and from
// the best fit so moved too, and a partner of a held molar mass also at the
// held value; such a restart is a probe of one round (two at a crossing's
// ends) without the pushes below. A value that comes lower so is carried by
// continuation to its neighbours, forward and backward along the whole path,
// while they come lower. After the path is swept back inward (each value from
// its outer neighbour's solution), the steps up to each first crossing that
// now start inside and rise by more than the margin are halved, and narrow
// peaks are climbed: a step before a first crossing with both ends inside,
// over which the profile falls, or another free global parameter moves by more
// than half its size (another basin), or after which it falls, is halved
// recursively, each middle refitted from both ends' solutions, until a middle
// lies above the criterion (checked from the grid too, it joins the path: a
// barrier between two inside values is the profile's first crossing) or the
// halves are shorter than `peakTol`. Each change is followed by the grid at
// the new crossing's ends and the carrying again, until the path stays.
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
// bound) and rise for no reason in the data; so it counts as levelled where
// the outward path stopped so, though values nearer in came lower since.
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
    bool levelled = false;    // stopped where the profile levelled off (see the top)
    // Stopped where no start could be computed a step further out however
    // short the step, or only with a jump beyond the margin (a pole, the
    // precision of doubles lost): a bound of what the model describes, and
    // a jump the refits cannot follow is no crossing.
    bool wall = false;
    // Followed out to 8 times the reach given or more without levelling off
    // (a logarithm beyond any constant that matters, the profile held up by
    // another parameter making up for it).
    bool far = false;

    // Where the profile first passes `level` going outward, by linear
    // interpolation between two neighbouring values; empty where it does not.
    std::optional<double> Crossing(double level) const;
};

struct ProfileRun {
    int p = 0;    // the parameter profiled (index in the parameter vector)
    int dir = 1;  // +1 upward, -1 downward
    double reach = 0.0;  // how far from the best value (see the top of this file)
    double lower = 0.0;  // the lower criterion's chi-square (0: top)
    double top = 0.0;    // chi-square above which steps are no longer limited (the higher criterion)
    double margin = 0.0;  // largest rise of one step below top
    double flat = 0.0;    // see the top of this file
    double flatFrom = 0.0;
    double firstStep = 0.0;  // of the outward path (0: reach / 200)
    // The shortest step of the outward path: where no start can be computed
    // a step this short further out, or only with a jump beyond the margin,
    // the path ends (0: a millionth of the larger of the best value's
    // magnitude and reach).
    double shortest = 0.0;
    double peakTol = 0.0;    // shortest step halved in climbing a peak
    std::vector<const Array<double>*> extraStarts;
    // Parameters that may run off: index and whether it is a fraction (pushed
    // by multiplying) rather than a logarithm (pushed by adding).
    std::vector<std::pair<int, bool>> runaway;
    // The restarts' values, by free global parameter other than p, and the
    // molar masses (a partner of a held molar mass is also restarted at the
    // held value).
    std::vector<std::pair<int, std::vector<double>>> grid;
    std::vector<int> masses;
    int gridEvery = 16;
};

ChiProfile FollowProfile(const SearchFit& best, const ProfileRun& run);

// Refits made by the profiles so far on the calling thread (for measuring
// their cost). Profiles may be followed on several threads at once.
long ProfileRefitsOnThisThread();

// The lowest chi-square of refits with run.p held at x from the starts (the
// profile's refit, runaway pushes included) and its solution; empty where
// none can be computed. For checks of single values.
std::optional<double> LowestRefit(const SearchFit& best, const ProfileRun& run, double x,
                                  const std::vector<const Array<double>*>& starts, Array<double>& solution);

// Where the profile first passes `level` going outward, narrowed down between
// the two values of the path that hold it by bisection with refits from both
// of their solutions, to 1e-3 of the crossing's distance from the best value:
// the straight line between two values a step apart misses a curved profile's
// crossing by a good part of the step. Empty where the path does not cross,
// and where its first value past the level is no crossing: searched without
// derivatives (SimplexSearch) from its solution, it lies under the level by
// more than a quarter of the level's margin over the best fit's chi-square
// (the refits could not follow the profile there: next to the isodesmic
// pole, along a narrow curved valley); `unfollowed` says which.
std::optional<double> RefinedCrossing(const ChiProfile& profile, const SearchFit& best, const ProfileRun& run,
                                      double level, bool* unfollowed = nullptr);

}  // namespace kv
