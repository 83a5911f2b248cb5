#include "tests/support/chi_profile.h"

#include <algorithm>
#include <cmath>

#include "core/checked.h"
#include "core/shared_state.h"
#include "fit/fit_loop.h"

namespace kv {

namespace {

// The lowest chi-square of refits with parameter p held at x from the starts,
// and its solution; empty when none converges.
std::optional<double> Lowest(const SearchFit& best, int p, double x, const std::vector<const Array<double>*>& starts,
                             Array<double>& solution)
{
    std::optional<double> lowest;
    for (const Array<double>* from : starts) {
        SearchFit f = best;
        f.a = *from;
        f.a(p) = x;
        f.problem.ia(p) = 0;
        gFitRunning = true;
        double before = -1.0;
        for (int round = 0; round < 30; ++round) {
            int iterations = 0;
            try {
                FitData(f.problem, f.a, f.chiSq, f.covar, f.lm, iterations, 100);
                break;
            } catch (const FitNotConverged& e) {
                f.chiSq = *e.chiSq();  // reached at least
                if (before >= 0.0 && before - f.chiSq < 1e-9 * f.chiSq) break;
                before = f.chiSq;
            } catch (const RuntimeError& e) {
                if (!IsArithmeticError(e)) throw;
                f.chiSq = -1.0;
                break;
            }
        }
        gFitRunning = false;
        if (f.chiSq >= 0.0 && (!lowest || f.chiSq < *lowest)) {
            lowest = f.chiSq;
            solution = f.a;
        }
    }
    return lowest;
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

ChiProfile FollowProfile(const SearchFit& best, int p, int dir, double reach, double top, double margin,
                         const std::vector<const Array<double>*>& extraStarts)
{
    const double x0 = best.a(p);
    ChiProfile out;
    std::vector<ChiProfile::Point>& path = out.path;
    path.push_back({x0, best.chiSq, best.a});
    double h = reach / 200.0;
    while (std::fabs(path.back().x - x0) < reach && path.back().chi <= top) {
        const ChiProfile::Point& at = path.back();
        const double x = at.x + dir * std::min(h, reach - std::fabs(at.x - x0));
        Array<double> drawn = at.a;
        if (path.size() >= 2) {
            const ChiProfile::Point& before = path[path.size() - 2];
            const double t = (x - at.x) / (at.x - before.x);
            for (long l = drawn.lbound(); l <= drawn.ubound(); ++l) drawn(l) = at.a(l) + t * (at.a(l) - before.a(l));
        }
        std::vector<const Array<double>*> starts = {&drawn, &best.a};
        starts.insert(starts.end(), extraStarts.begin(), extraStarts.end());
        Array<double> solution;
        const std::optional<double> chi = Lowest(best, p, x, starts, solution);
        const bool small = h < 1e-6 * std::max(std::fabs(x0), reach);
        if (chi && (*chi - at.chi <= margin || small)) {
            if (*chi - at.chi < margin / 4.0) h *= 1.6;
            path.push_back({x, *chi, solution});
        } else if (small) {
            break;  // the profile cannot be followed further
        } else {
            h *= 0.5;
        }
    }
    for (std::size_t k = path.size() - 1; k-- > 1;) {
        Array<double> solution;
        const std::optional<double> chi = Lowest(best, p, path[k].x, {&path[k + 1].a}, solution);
        if (chi && *chi < path[k].chi) path[k] = {path[k].x, *chi, solution};
    }
    if (std::fabs(path.back().x - x0) >= reach) {
        const auto from = std::find_if(path.begin(), path.end(), [&](const ChiProfile::Point& q) {
            return std::fabs(q.x - x0) >= 0.7 * reach;
        });
        out.levelled = std::fabs(path.back().chi - from->chi) < 1e-3 * best.chiSq;
    }
    return out;
}

}  // namespace kv
