// The check of confidence limits against the chi-square profile
// (chi_profile.h), as the profile test and the benchmark's study run it: the
// two criteria of a fit, the profile's run for a global parameter (its reach,
// restarts and pushes, by kind of parameter), the comparison of a side's limit
// with the profile's crossing, and the starts of a dense check of single
// profile values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/array.h"
#include "fit/confidence.h"
#include "tests/support/chi_profile.h"

namespace kv {

// The fit's criteria at 95.46 % as ratios of the best chi-square, from the
// free parameters and points of the shared records: [0] F(NDF,NDF), [1]
// 1 + p/nu F(p,NDF).
std::array<double, 2> CriterionRatios();

// The profile's run of global parameter k (1-based) of `model` on side dir
// (+1 upward, -1 downward) of the fit `best`: stepped by at most a quarter of
// the smaller criterion's margin, up to the higher criterion; its restarts on
// a grid of absolute values of the other free globals of its own design
// (never the search's starts); runaway ln K and alpha pushed; its reach by
// kind of parameter (ln K 60 units, alpha 1e4, VirialC 1e-2, a molar mass 3
// times or 95 % of its value). `truth` is an extra start (the simulation's).
ProfileRun ReferenceRun(const SearchFit& best, int model, int k, int dir, const std::array<double, 2>& ratios,
                        const Array<double>* truth);

// Whether a side's limit is the profile's crossing: within 0.5 % of the
// parameter's scale (the larger of the best value's magnitude and the
// crossing's distance from it), or, where the profile does not cross, no
// limit, the profile having ended inside the criterion (levelled off, fallen
// below the best fit's chi-square, met a wall, or gone on to 8 times its
// reach) or a rise the refits could not follow (`unfollowed`, from
// RefinedCrossing). `why` says how they differ.
struct SideAgreement {
    bool agrees = false;
    std::string why;
};
SideAgreement CompareWithProfile(std::optional<double> limit, std::optional<double> crossing, const ChiProfile& profile,
                                 double bestValue, double chiMin, bool unfollowed = false);

// How a profile ends on a side where it does not cross: "none (wall)",
// "none (level)", "none (far)", "none (below)" (below the best fit's
// chi-square), "none (unfollowed)" (RefinedCrossing) or "none (open)".
std::string ProfileEnd(const ChiProfile& profile, double chiMin, bool unfollowed = false);

// Starts of a dense check of the profile at single values of global p (an
// element of the parameter vector): the best fit and `truth`, each with the
// other free globals on dense grids of absolute values (molar masses around
// the fit's scale, ln K from -10 to 20, alpha across and beyond its range, N
// over small n-mers): every combination where there are at most `most`
// starts, else the best fit so moved one parameter at a time and in every
// pair of molar masses; for A + B <> AB also the best fit and the truth with
// A and B traded, and the traded best fit moved one parameter at a time.
std::vector<Array<double>> DenseStarts(const SearchFit& best, int model, int p, const Array<double>& truth,
                                       std::size_t most);

}  // namespace kv
