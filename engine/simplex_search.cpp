#include "engine/simplex_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/errors.h"

namespace kv {

double SimplexSearch(const std::function<double(const Array<double>&)>& f, Array<double>& a,
                     const std::vector<long>& free, int evaluations)
{
    const std::size_t n = free.size();
    constexpr double kNone = std::numeric_limits<double>::infinity();
    Array<double> trial = a;
    int used = 0;
    const auto value = [&](const std::vector<double>& v) {
        ++used;
        for (std::size_t k = 0; k < n; ++k) trial(free[k]) = v[k];
        try {
            const double chi = f(trial);
            return std::isnan(chi) ? kNone : chi;
        } catch (const RuntimeError&) {
            return kNone;
        }
    };
    std::vector<std::vector<double>> simplex(n + 1, std::vector<double>(n));
    for (std::size_t k = 0; k < n; ++k) simplex[0][k] = a(free[k]);
    for (std::size_t j = 1; j <= n; ++j) {
        simplex[j] = simplex[0];
        const double v = simplex[0][j - 1];
        simplex[j][j - 1] = v + std::max(0.05 * std::fabs(v), 1e-3);
    }
    std::vector<double> fs(n + 1);
    for (std::size_t j = 0; j <= n; ++j) fs[j] = value(simplex[j]);
    std::vector<std::size_t> order(n + 1);
    std::vector<double> centre(n);
    // The point centre + t (worst - centre).
    const auto along = [&](std::size_t worst, double t) {
        std::vector<double> v(n);
        for (std::size_t k = 0; k < n; ++k) v[k] = centre[k] + t * (simplex[worst][k] - centre[k]);
        return v;
    };
    while (n > 0 && used < evaluations) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) { return fs[u] < fs[v]; });
        const std::size_t best = order[0], worst = order[n], next = order[n - 1];
        if (!(fs[worst] > fs[best])) break;  // collapsed, or nothing computable
        std::fill(centre.begin(), centre.end(), 0.0);
        for (std::size_t j = 0; j <= n; ++j) {
            if (j == worst) continue;
            for (std::size_t k = 0; k < n; ++k) centre[k] += simplex[j][k] / static_cast<double>(n);
        }
        const std::vector<double> reflected = along(worst, -1.0);
        const double fr = value(reflected);
        if (fr < fs[best]) {
            const std::vector<double> expanded = along(worst, -2.0);
            const double fe = value(expanded);
            simplex[worst] = fe < fr ? expanded : reflected;
            fs[worst] = std::min(fe, fr);
        } else if (fr < fs[next]) {
            simplex[worst] = reflected;
            fs[worst] = fr;
        } else {
            // Contracted outside where the reflection was better than the worst, else inside.
            const std::vector<double> contracted = along(worst, fr < fs[worst] ? -0.5 : 0.5);
            const double fc = value(contracted);
            if (fc < std::min(fr, fs[worst])) {
                simplex[worst] = contracted;
                fs[worst] = fc;
            } else {
                // Shrunk towards the best point.
                for (std::size_t j = 0; j <= n; ++j) {
                    if (j == best) continue;
                    for (std::size_t k = 0; k < n; ++k)
                        simplex[j][k] = simplex[best][k] + 0.5 * (simplex[j][k] - simplex[best][k]);
                    fs[j] = value(simplex[j]);
                }
            }
        }
    }
    const std::size_t best = static_cast<std::size_t>(std::min_element(fs.begin(), fs.end()) - fs.begin());
    for (std::size_t k = 0; k < n; ++k) a(free[k]) = simplex[best][k];
    return fs[best];
}

}  // namespace kv
