#include "tests/support/profile_check.h"

#include <algorithm>
#include <cmath>

#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "fit/parameter_vector.h"

namespace kv {

namespace {

bool IsMass(const std::string& name) { return name.rfind("MW", 0) == 0; }
bool IsLnK(const std::string& name) { return name.rfind("Ln", 0) == 0; }

// The largest free molar mass's magnitude at the best fit: the scale of the
// molar masses' restarts.
double MassScale(const SearchFit& best, const std::vector<std::string>& names, int b)
{
    double scale = 0.0;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (IsMass(names[k])) scale = std::max(scale, std::fabs(best.a(b + static_cast<int>(k) + 1)));
    return scale;
}

// `a` with A and B traded (A + B <> AB: the molar masses swapped, each
// set's reference concentrations traded, scaled so that each species' signal
// stays): every point's value as at `a`.
Array<double> TradedAB(const SearchFit& best, const Array<double>& a)
{
    const int S = best.problem.numSets, b = S * best.problem.parPerSet;
    Array<double> t = a;
    std::swap(t(b + 1), t(b + 2));
    for (int ds = 1; ds <= S; ++ds) {
        const double shift = std::log(best.problem.extB(ds) / best.problem.extA(ds));
        t(S + ds) = a(2 * S + ds) + shift;
        t(2 * S + ds) = a(S + ds) - shift;
    }
    return t;
}

}  // namespace

std::array<double, 2> CriterionRatios()
{
    int nparm = 0;
    for (int l = 1; l <= gMA; ++l) nparm += gIA(l) != 0;
    const int ndf = gNumPoints - nparm;
    return {FSTAT(ndf, ndf, 0.9546), 1.0 + static_cast<double>(nparm) / ndf * FSTAT(nparm, ndf, 0.9546)};
}

ProfileRun ReferenceRun(const SearchFit& best, int model, int k, int dir, const std::array<double, 2>& ratios,
                        const Array<double>* truth)
{
    const std::vector<std::string> names = GlobalParamNames(model);
    const int b = best.problem.numSets * best.problem.parPerSet;
    const double smaller = std::min(ratios[0], ratios[1]) - 1.0;
    ProfileRun run;
    run.p = b + k;
    run.dir = dir;
    run.top = std::max(ratios[0], ratios[1]) * best.chiSq;
    run.lower = std::min(ratios[0], ratios[1]) * best.chiSq;
    run.margin = smaller * best.chiSq / 4.0;
    run.flat = 1e-3 * smaller * best.chiSq;
    if (truth) run.extraStarts = {truth};
    run.peakTol = 1e-3;
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (IsLnK(names[j]) || names[j] == "Alpha")
            run.runaway.emplace_back(b + static_cast<int>(j) + 1, names[j] == "Alpha");
    }
    // The profile's own restarts: each free global parameter on a grid of
    // absolute values (molar masses geometric around the fit's scale, one
    // negative; ln K from a weak to a strong constant; alpha across its
    // range; N over small n-mers), a partner molar mass also at the held
    // mass's value.
    const double scale = MassScale(best, names, b);
    for (std::size_t j = 0; j < names.size(); ++j) {
        const int g = b + static_cast<int>(j) + 1;
        if (best.problem.ia(g) == 0) continue;
        if (IsMass(names[j])) {
            run.grid.push_back({g, {-scale / 4.0, scale / 4.0, scale, 2.0 * scale}});
            run.masses.push_back(g);
        } else if (IsLnK(names[j])) {
            run.grid.push_back({g, {-4.0, 2.0, 8.0}});
        } else if (names[j] == "Alpha") {
            run.grid.push_back({g, {0.05, 0.5, 0.9, 0.99}});
        } else if (names[j] == "N") {
            run.grid.push_back({g, {2.0, 3.0, 6.0}});
        }
    }
    const std::string& name = names[static_cast<std::size_t>(k - 1)];
    const double x0 = best.a(run.p);
    if (IsLnK(name)) {
        // ln K out to 60 units, where a species has long ceased to matter;
        // level over 5 units at least.
        run.reach = 60.0;
        run.flatFrom = 10.0;
    } else if (name == "Alpha") {
        // The amount of the incompetent species, a fraction of the whole that
        // the fit may take beyond 0 and 1: as alpha runs off, alpha / (1 -
        // alpha) tends to -1.
        run.reach = 1e4;
        run.flatFrom = 100.0;
        run.firstStep = 0.01;
        // Its pole at 1 may lie within a step of the crossing: the path goes
        // on up to a millionth short of it.
        run.shortest = 1e-6;
    } else if (name == "VirialC") {
        run.reach = 1e-2;
        run.flatFrom = 1e-3;
        run.firstStep = 1e-7;
        run.peakTol = 1e-8;
    } else {
        // A molar mass out to 3 times (down to 5 % of) the best value.
        run.reach = run.flatFrom = std::fabs(x0) * (dir > 0 ? 3.0 : 0.95);
        run.peakTol = 1e-3 * std::fabs(x0);
    }
    return run;
}

SideAgreement CompareWithProfile(std::optional<double> limit, std::optional<double> crossing, const ChiProfile& profile,
                                 double bestValue, double chiMin, bool unfollowed)
{
    const std::string end = "path end " + std::to_string(profile.path.back().x) + ", chi/min " +
                            std::to_string(profile.path.back().chi / chiMin);
    if (!crossing) {
        if (limit) return {false, "limit " + std::to_string(*limit) + " where the profile does not cross; " + end};
        // Levelled off, fallen below the best fit's chi-square (the fit's
        // best lies on a slope that the profile runs down on this side), or
        // ended where the model can no longer be computed (a bound of the
        // parameter, as a fraction's 1 or the isodesmic K c = 1), or followed
        // out to 8 times its reach without passing the criterion: each an end
        // of the profile inside the criterion.
        if (unfollowed || profile.levelled || profile.wall || profile.far || profile.path.back().chi < chiMin)
            return {true, ""};
        return {false, "not found, and the profile is not level; " + end};
    }
    if (!limit) return {false, "not found where the profile crosses at " + std::to_string(*crossing)};
    const double scale = std::max(std::fabs(bestValue), std::fabs(*crossing - bestValue));
    if (std::fabs(*limit - *crossing) <= 0.005 * scale) return {true, ""};
    return {false, "limit " + std::to_string(*limit) + ", the profile's crossing " + std::to_string(*crossing) +
                       " (tolerance " + std::to_string(0.005 * scale) + ")"};
}

std::string ProfileEnd(const ChiProfile& profile, double chiMin, bool unfollowed)
{
    return unfollowed ? "none (unfollowed)"
           : profile.wall ? "none (wall)"
           : profile.levelled ? "none (level)"
           : profile.far ? "none (far)"
           : profile.path.back().chi < chiMin ? "none (below)"
                                              : "none (open)";
}

std::vector<Array<double>> DenseStarts(const SearchFit& best, int model, int p, const Array<double>& truth,
                                       std::size_t most)
{
    const std::vector<std::string> names = GlobalParamNames(model);
    const int b = best.problem.numSets * best.problem.parPerSet;
    const double scale = MassScale(best, names, b);
    std::vector<std::pair<int, std::vector<double>>> axes;
    std::vector<std::size_t> massAxes;
    std::size_t combinations = 2;
    for (std::size_t j = 0; j < names.size(); ++j) {
        const int g = b + static_cast<int>(j) + 1;
        if (g == p || best.problem.ia(g) == 0) continue;
        std::vector<double> v;
        if (IsMass(names[j])) {
            for (const double m : {-1.0, -0.3, 0.05, 0.15, 0.3, 0.5, 0.7, 0.85, 1.0, 1.2, 1.5, 2.0, 3.0}) v.push_back(m * scale);
            massAxes.push_back(axes.size());
        } else if (IsLnK(names[j])) {
            for (double l = -10.0; l <= 20.0; l += 2.5) v.push_back(l);
        } else if (names[j] == "Alpha") {
            v = {-2.0, -0.5, 0.0, 0.2, 0.4, 0.6, 0.8, 0.9, 0.95, 0.99, 1.5};
        } else if (names[j] == "N") {
            v = {1.5, 2.0, 3.0, 4.0, 6.0, 10.0};
        } else {
            continue;
        }
        combinations *= v.size() + 1;
        axes.push_back({g, v});
    }
    std::vector<Array<double>> starts = {best.a, truth};
    if (combinations <= most) {
        for (const auto& [g, v] : axes) {
            std::vector<Array<double>> more;
            for (const Array<double>& a : starts)
                for (const double x : v) {
                    more.push_back(a);
                    more.back()(g) = x;
                }
            starts.insert(starts.end(), more.begin(), more.end());
        }
    } else {
        for (const auto& [g, v] : axes)
            for (const double x : v) {
                starts.push_back(best.a);
                starts.back()(g) = x;
            }
        for (std::size_t i = 0; i < massAxes.size(); ++i)
            for (std::size_t j = i + 1; j < massAxes.size(); ++j) {
                const auto& [gi, vi] = axes[massAxes[i]];
                const auto& [gj, vj] = axes[massAxes[j]];
                for (const double xi : vi)
                    for (const double xj : vj) {
                        starts.push_back(best.a);
                        starts.back()(gi) = xi;
                        starts.back()(gj) = xj;
                    }
            }
    }
    // A + B <> AB: the profile of either molar mass is the other's, A and B
    // traded; the best fit and the truth traded, and the traded best fit
    // with each other global on its grid, reach the traded basins.
    if (model == 6) {
        const Array<double> traded = TradedAB(best, best.a);
        starts.push_back(traded);
        starts.push_back(TradedAB(best, truth));
        for (const auto& [g, v] : axes)
            for (const double x : v) {
                starts.push_back(traded);
                starts.back()(g) = x;
            }
    }
    return starts;
}

}  // namespace kv
