// Soft mass-conservation points of the two-component models.
//
// With mass conservation on, the fit set-up appends to every set, after its
// data points, an A point (noPlot 1) and a B point (noPlot 2) that copy the
// radius, ξ and set of the set's last data point and carry the measured value
// y = (y_last − y_first)/tolerance (the mass-conservation tolerance). The
// model value there is
//   ymod = mean·y/load
// where mean is the cell-weighted trapezoid mean over radius of the
// component's total concentration and load its loading concentration, so
// the residual y·(1 − mean/load) vanishes when mass is conserved.
#include "engine/model_point.h"

namespace kv::model {

namespace {

// The parameters that the totals read, once per evaluation.
template <class D>
struct TotalsParams {
    int model = 6;
    D cA, cB, sA, sB;
    D lnK1, lnK2, lnK3;  // models 6-8
    D n, lnKs, lnKh;     // model 10
};

template <class D, class V>
TotalsParams<D> ReadTotalsParams(const FitProblem& pr, int model, const Hetero<D>& h, const V& a)
{
    TotalsParams<D> t;
    t.model = model;
    t.cA = h.cA;
    t.cB = h.cB;
    t.sA = h.sA;
    t.sB = h.sB;
    if (model == 10) {
        t.n = Global<D>(pr, a, 3);
        t.lnKs = Global<D>(pr, a, 4);
        t.lnKh = Global<D>(pr, a, 5);
        return t;
    }
    t.lnK1 = Global<D>(pr, a, 3);
    if (model >= 7) t.lnK2 = LnK2<D>(pr, a);
    if (model >= 8) t.lnK3 = LnK3<D>(pr, a);
    return t;
}

// Total concentration of A or B at ξ (no extinction coefficient, no baseline):
//   model 6:  A = cA·EA + cA·cB·EAB            B = cB·EB + cA·cB·EAB
//   model 7:  + cA·cB²·EAB2                    + 2·cA·cB²·EAB2
//   model 8:  + cA·cB³·EAB3                    + 3·cA·cB³·EAB3
//   model 10: A = cA·EA + n·cA^n·EAn + n·cA^n·cB·EAnB   B = cB·EB + cA^n·cB·EAnB
// with EA = exp(sA·ξ), EB = exp(sB·ξ), EAB = exp((sA + sB)·ξ + ln K1),
// EAB2 = exp((sA + 2·sB)·ξ + ln K1 + ln K2),
// EAB3 = exp((sA + 3·sB)·ξ + ln K1 + ln K2 + ln K3),
// EAn = exp(n·sA·ξ + ln Ks), EAnB = exp((n·sA + sB)·ξ + ln Ks + ln Kh).
template <class D>
D Total(const TotalsParams<D>& t, D xi, bool componentA)
{
    const D cA = t.cA, cB = t.cB;
    if (t.model == 10) {
        const D eAnB = Exp((t.n * t.sA + t.sB) * xi + t.lnKs + t.lnKh);
        if (componentA)
            return cA * Exp(t.sA * xi) + t.n * Pow(cA, t.n) * Exp(t.n * t.sA * xi + t.lnKs) +
                   t.n * Pow(cA, t.n) * cB * eAnB;
        return cB * Exp(t.sB * xi) + Pow(cA, t.n) * cB * eAnB;
    }
    const D eAB = Exp((t.sA + t.sB) * xi + t.lnK1);
    D total = componentA ? cA * Exp(t.sA * xi) + cA * cB * eAB : cB * Exp(t.sB * xi) + cA * cB * eAB;
    if (t.model >= 7) {
        const D eAB2 = Exp((t.sA + D(2) * t.sB) * xi + t.lnK1 + t.lnK2);
        total = componentA ? total + cA * Pow(cB, 2) * eAB2 : total + D(2) * cA * Pow(cB, 2) * eAB2;
    }
    if (t.model >= 8) {
        const D eAB3 = Exp((t.sA + D(3) * t.sB) * xi + t.lnK1 + t.lnK2 + t.lnK3);
        total = componentA ? total + cA * Pow(cB, 3) * eAB3 : total + D(3) * cA * Pow(cB, 3) * eAB3;
    }
    return total;
}

}  // namespace

template <class D, class V>
D MassConservationPoint(const FitProblem& pr, int model, long i, const V& a)
{
    const Hetero<D> h = ReadHetero<D>(pr, i, a);
    const TotalsParams<D> t = ReadTotalsParams(pr, model, h, a);
    const bool componentA = pr.noPlot(i) == 1;
    // The set's n points end with its A and B points; both sums run over the
    // pairs from the first data point up to (last data point, A point), whose
    // width is zero. The index is a 32-bit Long: a fit may hold 206,848 points.
    const long n = pr.setPoints(h.p.ds);
    const long first = componentA ? i - n + 2 : i - n + 1;
    const long last = componentA ? i - 1 : i - 2;
    D sumC = 0, sumW = 0;
    D tj = first <= last ? Total<D>(t, pr.xi(first), componentA) : D(0);
    for (long j = first; j <= last; ++j) {
        const D tNext = Total<D>(t, pr.xi(j + 1), componentA);
        const D f = D(pr.cellFactor(j)) + pr.cellFactor(j + 1);
        const D dx = D(pr.x(j + 1)) - pr.x(j);
        sumC = sumC + f * ((tj + tNext) / 2) * dx / 2;
        sumW = sumW + dx * f / 2;
        tj = tNext;
    }
    const D mean = sumC / sumW;
    const long set = pr.fitSetIndex(h.p.ds - 1);
    return mean * pr.y(i) / (componentA ? pr.aLoad(set) : pr.bLoad(set));
}

template CDbl MassConservationPoint<CDbl>(const FitProblem&, int, long, const Array<double>&);
template FDbl MassConservationPoint<FDbl>(const FitProblem&, int, long, const RawParams&);

}  // namespace kv::model
