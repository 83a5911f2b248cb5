#include "fit/loading_conc.h"

#include "core/checked.h"

namespace kv {

std::vector<std::optional<double>> CalcLoadingConcs(const FitResult& fit, const Array<double>& a)
{
    const FitProblem& p = fit.problem;
    const int n = p.numSets;
    std::vector<std::optional<double>> values(static_cast<std::size_t>(n));
    long i = 1;  // first entry of the current set
    for (int k = 1; k <= n; ++k) {
        // Walk by the set's own count, so a set without points cannot shift
        // the walk onto the next set's entries.
        const long m = p.setPoints(k);
        const double eps = p.extA(k);
        const double b = a(k);
        if (m >= 2 && eps != 0.0) {
            double S = 0.0, W = 0.0;
            for (long j = i; j <= i + m - 2; ++j) {
                const double c0 = Div(fit.yFit(j) - b, eps);
                const double c1 = Div(fit.yFit(j + 1) - b, eps);
                const double dx = p.x(j + 1) - p.x(j);
                S = Chk(S + (p.cellFactor(j) + p.cellFactor(j + 1)) * ((c1 + c0) / 2) * dx / 2);
                W = Chk(W + dx * (p.cellFactor(j + 1) + p.cellFactor(j)) / 2);
            }
            if (W != 0.0) values[static_cast<std::size_t>(k - 1)] = Div(S, W);
        }
        i += m;
    }
    return values;
}

}  // namespace kv
