#include "fit/loading_conc.h"

#include "core/checked.h"
#include "core/shared_state.h"
#include "fit/fit_selection.h"

namespace kv {

std::vector<bool> CalcLoadingConcs()
{
    const int n = gNumSets;
    std::vector<bool> valid(static_cast<std::size_t>(n), false);
    long i = 1;  // first entry of the current set
    for (int k = 1; k <= n; ++k) {
        // Walk by the set's own count, so a set without points cannot shift
        // the walk onto the next set's entries.
        const long m = gSetPoints(k);
        const double eps = gSetExtA(k);
        const double b = FitSetRecord(k).Offset;
        if (m >= 2 && eps != 0.0) {
            double S = 0.0, W = 0.0;
            for (long j = i; j <= i + m - 2; ++j) {
                const double c0 = Div(gYFit(j) - b, eps);
                const double c1 = Div(gYFit(j + 1) - b, eps);
                const double dx = gX(j + 1) - gX(j);
                S = Chk(S + (gCellFactor(j) + gCellFactor(j + 1)) * ((c1 + c0) / 2) * dx / 2);
                W = Chk(W + dx * (gCellFactor(j + 1) + gCellFactor(j)) / 2);
            }
            if (W != 0.0) {
                gLoadConcCalc(k) = Div(S, W);
                valid[static_cast<std::size_t>(k - 1)] = true;
            }
        }
        i += m;
    }
    return valid;
}

}  // namespace kv
