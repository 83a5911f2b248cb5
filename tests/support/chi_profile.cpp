#include "tests/support/chi_profile.h"

#include <algorithm>
#include <cmath>

#include "core/checked.h"
#include "core/shared_state.h"
#include "fit/fit_loop.h"

namespace kv {

namespace {

constexpr int kRound = 100;
constexpr int kRounds = 5;

struct Refitted {
    double chi;
    bool crept;  // ended without meeting the stop rule
};

// The fit loop on f to its stop rule, in rounds; empty where the model
// cannot be computed.
std::optional<Refitted> ToStopRule(SearchFit& f)
{
    gFitRunning = true;
    std::optional<Refitted> out;
    double before = -1.0;
    // Each round goes on with the damping the last one reached.
    f.lm.startDamping = kStartDamping;
    try {
        for (int round = 0; round < kRounds && !out; ++round) {
            int iterations = 0;
            if (round > 0) f.lm.startDamping = std::clamp(f.lm.damping, kMinDamping, kStartDamping);
            try {
                FitData(f.problem, f.a, f.chiSq, f.covar, f.lm, iterations, kRound);
                out = Refitted{f.chiSq, false};
            } catch (const FitNotConverged& e) {
                f.chiSq = *e.chiSq();  // of the parameters in f.a
                if (before >= 0.0 && before - f.chiSq < 1e-9 * f.chiSq) out = Refitted{f.chiSq, true};
                before = f.chiSq;
            }
        }
        if (!out) out = Refitted{f.chiSq, true};
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        out.reset();
    }
    f.lm.startDamping = kStartDamping;
    gFitRunning = false;
    return out;
}

// The lowest chi-square of refits with parameter p held at x from the starts
// (and of the runaway parameters' pushes where a refit creeps), and its
// solution; empty when none converges. `first`, where given, receives the
// lowest of the first start's alone.
std::optional<double> Lowest(const SearchFit& best, const ProfileRun& run, double x,
                             const std::vector<const Array<double>*>& starts, Array<double>& solution,
                             std::optional<double>* first = nullptr)
{
    std::optional<double> lowest;
    const auto keep = [&](const SearchFit& f, double chi) {
        if (!lowest || chi < *lowest) {
            lowest = chi;
            solution = f.a;
        }
    };
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const Array<double>* from = starts[k];
        if (first && k == 1) *first = lowest;
        SearchFit f = best;
        f.a = *from;
        f.a(run.p) = x;
        f.problem.ia(run.p) = 0;
        const std::optional<Refitted> r = ToStopRule(f);
        if (!r) continue;
        keep(f, r->chi);
        if (!r->crept) continue;
        for (const auto& [g, fraction] : run.runaway) {
            if (g == run.p || f.problem.ia(g) == 0) continue;
            const double v = f.a(g), moved = v - best.a(g);
            if (fraction ? !(std::fabs(v) > 10.0 * std::max(1.0, std::fabs(best.a(g)))) : !(std::fabs(moved) > 5.0))
                continue;
            for (const double push : {1.0, 2.0, 4.0}) {
                SearchFit h = f;
                h.a(g) = fraction ? v * std::pow(10.0, push) : v + (moved > 0.0 ? 10.0 : -10.0) * push;
                h.problem.ia(g) = 0;
                if (const std::optional<Refitted> q = ToStopRule(h)) keep(h, q->chi);
            }
        }
    }
    return lowest;
}

// The known solution whose held value lies nearest x; null where none.
const Array<double>* NearestKnown(const ProfileRun& run, double x)
{
    const Array<double>* nearest = nullptr;
    for (const Array<double>& k : run.known)
        if (!nearest || std::fabs(k(run.p) - x) < std::fabs((*nearest)(run.p) - x)) nearest = &k;
    return nearest;
}

// A start at x drawn on from the solutions at `at` and `before`.
Array<double> Drawn(const ChiProfile::Point& at, const ChiProfile::Point* before, double x)
{
    Array<double> drawn = at.a;
    if (!before) return drawn;
    const double t = (x - at.x) / (at.x - before->x);
    for (long l = drawn.lbound(); l <= drawn.ubound(); ++l) drawn(l) = at.a(l) + t * (at.a(l) - before->a(l));
    return drawn;
}

// Whether a free global parameter other than the held one lies far apart in
// the solutions `from` and `to`: more than half the larger of the two away
// (a molar mass halved or changing sign, a constant off to another basin).
bool Moved(const SearchFit& best, const ProfileRun& run, const Array<double>& from, const Array<double>& to)
{
    for (int g = best.problem.numSets * best.problem.parPerSet + 1; g <= best.problem.ma; ++g) {
        if (g == run.p || best.problem.ia(g) == 0) continue;
        if (std::fabs(to(g) - from(g)) > 0.5 * std::max(std::fabs(to(g)), std::fabs(from(g)))) return true;
    }
    return false;
}

// Flat over the last half of the distance followed, at least flatFrom out.
bool Flat(const std::vector<ChiProfile::Point>& path, const ProfileRun& run)
{
    const double x0 = path.front().x, d = std::fabs(path.back().x - x0);
    if (d < run.flatFrom || path.size() < 3) return false;
    double lo = path.back().chi, hi = lo;
    for (const ChiProfile::Point& q : path) {
        if (std::fabs(q.x - x0) < d / 2) continue;
        lo = std::min(lo, q.chi);
        hi = std::max(hi, q.chi);
    }
    return hi - lo < run.flat;
}

}  // namespace

std::optional<double> ChiProfile::Crossing(double level) const
{
    for (std::size_t k = 1; k < path.size(); ++k) {
        const double g0 = path[k - 1].chi - level, g1 = path[k].chi - level;
        if (g0 <= 0.0 && g1 > 0.0) return path[k - 1].x + (path[k].x - path[k - 1].x) * (-g0) / (g1 - g0);
    }
    return std::nullopt;
}

std::optional<double> RefinedCrossing(const ChiProfile& profile, const SearchFit& best, const ProfileRun& run,
                                      double level)
{
    const std::vector<ChiProfile::Point>& path = profile.path;
    for (std::size_t k = 1; k < path.size(); ++k) {
        if (!(path[k - 1].chi <= level && path[k].chi > level)) continue;
        ChiProfile::Point in = path[k - 1], out = path[k];
        const double x0 = path.front().x;
        while (std::fabs(out.x - in.x) > 1e-4 * std::fabs(out.x - x0)) {
            const double x = 0.5 * (in.x + out.x);
            Array<double> solution;
            std::vector<const Array<double>*> starts = {&in.a, &out.a};
            if (const Array<double>* k = NearestKnown(run, x)) starts.push_back(k);
            const std::optional<double> chi = Lowest(best, run, x, starts, solution);
            if (!chi) break;
            (*chi <= level ? in : out) = {x, *chi, solution};
        }
        return in.x + (out.x - in.x) * (level - in.chi) / (out.chi - in.chi);
    }
    return std::nullopt;
}

ChiProfile FollowProfile(const SearchFit& best, const ProfileRun& run)
{
    const double x0 = best.a(run.p);
    ChiProfile out;
    std::vector<ChiProfile::Point>& path = out.path;
    path.push_back({x0, best.chiSq, best.a});
    double h = run.firstStep > 0.0 ? run.firstStep : run.reach / 200.0;
    std::vector<Array<double>> spread;
    if (run.spread > 0.0) {
        for (const auto& [g, fraction] : run.runaway) {
            if (g == run.p || fraction || best.problem.ia(g) == 0) continue;
            for (const double move : {run.spread, -run.spread}) {
                spread.push_back(best.a);
                spread.back()(g) += move;
            }
        }
    }
    // The starts of a refit at x: the start drawn from the path, the best
    // fit, the run's own, the spread ones and the nearest known solution.
    const auto startsAt = [&](const Array<double>& drawn, double x) {
        std::vector<const Array<double>*> starts = {&drawn, &best.a};
        starts.insert(starts.end(), run.extraStarts.begin(), run.extraStarts.end());
        for (const Array<double>& s : spread) starts.push_back(&s);
        if (const Array<double>* k = NearestKnown(run, x)) starts.push_back(k);
        return starts;
    };
    // Beyond top, three times as far out as where it was first passed.
    double reach = run.reach;
    while (std::fabs(path.back().x - x0) < reach && !Flat(path, run)) {
        if (path.back().chi > run.top) reach = std::min(reach, 3.0 * std::fabs(path.back().x - x0));
        const ChiProfile::Point& at = path.back();
        const double x = at.x + run.dir * std::min(h, reach - std::fabs(at.x - x0));
        if (x == at.x) break;  // what is left of the reach is below the last digit of x
        const Array<double> drawn = Drawn(at, path.size() >= 2 ? &path[path.size() - 2] : nullptr, x);
        const std::vector<const Array<double>*> starts = startsAt(drawn, x);
        Array<double> solution;
        // The profile followed from `at` (the drawn start) must rise by no
        // more than the margin as well: where another start finds a lower
        // basin at x, the basin followed may pass the criterion between them
        // and the profile with it, unless a step short enough shows it.
        std::optional<double> followed;
        const std::optional<double> chi = Lowest(best, run, x, starts, solution, &followed);
        const bool small = h < 1e-6 * std::max(std::fabs(x0), run.reach);
        const bool free = at.chi > run.top;
        const bool holds = !followed || *followed - at.chi <= run.margin;
        if (chi && !free && !small && (*chi < at.chi - run.flat || Moved(best, run, at.a, solution))) {
            // Fallen over the step, or come into another basin: going out
            // from the best fit the profile falls only past a barrier, and
            // where its minimum moves far it may pass one between two
            // basins; the barrier may pass the criterion. Where the middle of
            // the step lies higher than both ends, the step is too long to
            // show it.
            const double mid = 0.5 * (at.x + x);
            const Array<double> drawnMid = Drawn(at, path.size() >= 2 ? &path[path.size() - 2] : nullptr, mid);
            Array<double> midSolution;
            const std::optional<double> m = Lowest(best, run, mid, startsAt(drawnMid, mid), midSolution);
            if (m && *m > std::max(at.chi, *chi) + run.margin / 4.0) {
                h *= 0.5;
                continue;
            }
        }
        if (chi && (free || (*chi - at.chi <= run.margin && holds) || small)) {
            if (free || *chi - at.chi < run.margin / 4.0) h *= 1.6;
            path.push_back({x, *chi, solution});
        } else if (small) {
            out.wall = !chi;
            break;  // the profile cannot be followed further
        } else {
            h *= 0.5;
        }
    }
    // Inward from the far end, each value from its outer neighbour's solution.
    for (std::size_t k = path.size() - 1; k-- > 1;) {
        const Array<double> drawn = Drawn(path[k + 1], k + 2 < path.size() ? &path[k + 2] : nullptr, path[k].x);
        Array<double> solution;
        const std::optional<double> chi = Lowest(best, run, path[k].x, {&drawn, &path[k + 1].a}, solution);
        if (chi && *chi < path[k].chi) path[k] = {path[k].x, *chi, solution};
    }
    out.levelled = Flat(path, run);
    return out;
}

}  // namespace kv
