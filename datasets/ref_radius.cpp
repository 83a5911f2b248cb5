#include "datasets/ref_radius.h"

#include "core/checked.h"
#include "core/shared_state.h"

namespace kv {

float CalcRefRadius(int FileIndx)
{
    const DataSetRecord& d = gDataSets(FileIndx);
    const int n = d.NumPoints;
    double first = 0.0, last = 0.0;
    for (int i = 0; i < n; ++i) {
        if (d.StdErr(i) > 0.0) {
            first = d.Radius(i);
            break;
        }
    }
    for (int j = n - 1; j >= 0; --j) {
        if (d.StdErr(j) > 0.0) {
            last = d.Radius(j);
            break;
        }
    }
    return CSng(Add(Div(Add(Sub(last, first), Sub(last, first)), 3.0), first));
}

double getFofR(double xrad, int ischan, int& isooblow, int& isoobhi)
{
    isooblow = 0;
    isoobhi = 0;
    const int rows = gCellGeomPoints(ischan);
    if (rows < 2) return 1.0;
    const int last = rows - 1;
    auto R = [&](int i) { return gCellGeomRadius(ischan, i); };
    auto F = [&](int i) { return gCellGeomFactor(ischan, i); };
    const float rs = CSng(xrad);
    if (rs < R(0)) {
        isooblow = 1;
        return F(0);
    }
    if (rs > R(last)) {
        isoobhi = 1;
        return F(last);
    }
    int i = 1;
    while (i < last && rs > R(i)) ++i;
    // Table differences in single precision, as the tables hold them.
    const float dR = R(i) - R(i - 1);
    const float dF = F(i) - F(i - 1);
    // Two rows at one radius: the factor of the later row.
    if (dR == 0.0f) return F(i);
    return Add(F(i - 1), Div(Mul(dF, Sub(xrad, R(i - 1))), dR));
}

}  // namespace kv
