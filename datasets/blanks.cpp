#include "datasets/blanks.h"

#include "core/checked.h"
#include "core/shared_state.h"

namespace kv {

namespace {

bool RadiiAscend(const DataSetRecord& b)
{
    for (int k = 1; k < b.NumPoints; ++k)
        if (b.Radius(k) < b.Radius(k - 1)) return false;
    return true;
}

}  // namespace

BlankResult SubtractBlank(int set, int blank)
{
    DataSetRecord& s = gDataSets(set);
    const DataSetRecord& b = gDataSets(blank);
    BlankResult r;
    const int nS = s.NumPoints;
    const int nB = b.NumPoints;
    if (nS < 1 || nB < 2 || !RadiiAscend(b)) {
        r.outcome = BlankOutcome::NotAscending;
        return r;
    }
    const double B0 = b.Radius(0);
    const double Bn = b.Radius(nB - 1);
    const bool whollyBelow = s.Radius(0) < B0 && s.Radius(nS - 1) <= B0;
    const bool whollyAbove = s.Radius(0) >= Bn && s.Radius(nS - 1) > Bn;
    if (whollyBelow || whollyAbove) {
        r.outcome = BlankOutcome::WhollyOutside;
        (whollyBelow ? r.below : r.above) = nS;
        return r;
    }
    int k = 1;
    for (int i = 0; i < nS; ++i) {
        const double x = s.Radius(i);
        if (x < B0) {
            s.Signal(i) = Sub(s.Signal(i), b.Signal(0));
            ++r.below;
        } else if (x > Bn) {
            s.Signal(i) = Sub(s.Signal(i), b.Signal(nB - 1));
            ++r.above;
        } else {
            while (k < nB - 1 && (x > b.Radius(k) || b.Radius(k) == b.Radius(k - 1))) ++k;
            const double width = Sub(b.Radius(k), b.Radius(k - 1));
            if (width == 0.0) {
                s.Signal(i) = Sub(s.Signal(i), b.Signal(k));
            } else {
                const double slope = Div(Mul(Sub(x, b.Radius(k - 1)), Sub(b.Signal(k), b.Signal(k - 1))), width);
                s.Signal(i) = Sub(Sub(s.Signal(i), b.Signal(k - 1)), slope);
            }
        }
    }
    return r;
}

}  // namespace kv
