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
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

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

// The exponentials that the totals read at ξ:
//   EA = exp(sA·ξ), EB = exp(sB·ξ), EAB = exp((sA + sB)·ξ + ln K1),
//   EAB2 = exp((sA + 2·sB)·ξ + ln K1 + ln K2),
//   EAB3 = exp((sA + 3·sB)·ξ + ln K1 + ln K2 + ln K3),
//   EAn = exp(n·sA·ξ + ln Ks), EAnB = exp((n·sA + sB)·ξ + ln Ks + ln Kh).
enum Family { kEA, kEB, kEAB, kEAB2, kEAB3, kEAn, kEAnB, kFamilies };

// The argument of exponential f at ξ.
template <class D>
D FamilyExponent(const TotalsParams<D>& t, D xi, Family f)
{
    switch (f) {
    case kEA: return t.sA * xi;
    case kEB: return t.sB * xi;
    case kEAB: return (t.sA + t.sB) * xi + t.lnK1;
    case kEAB2: return (t.sA + D(2) * t.sB) * xi + t.lnK1 + t.lnK2;
    case kEAB3: return (t.sA + D(3) * t.sB) * xi + t.lnK1 + t.lnK2 + t.lnK3;
    case kEAn: return t.n * t.sA * xi + t.lnKs;
    default: return (t.n * t.sA + t.sB) * xi + t.lnKs + t.lnKh;
    }
}

// Total concentration of A or B at one ξ (no extinction coefficient, no
// baseline), with e(F) the exponential F at that ξ:
//   model 6:  A = cA·EA + cA·cB·EAB            B = cB·EB + cA·cB·EAB
//   model 7:  + cA·cB²·EAB2                    + 2·cA·cB²·EAB2
//   model 8:  + cA·cB³·EAB3                    + 3·cA·cB³·EAB3
//   model 10: A = cA·EA + n·cA^n·EAn + n·cA^n·cB·EAnB   B = cB·EB + cA^n·cB·EAnB
template <class D, class E>
[[gnu::always_inline]] inline D Total(const TotalsParams<D>& t, const E& e, bool componentA)
{
    const D cA = t.cA, cB = t.cB;
    if (t.model == 10) {
        const D eAnB = e(kEAnB);
        if (componentA)
            return cA * e(kEA) + t.n * Pow(cA, t.n) * e(kEAn) + t.n * Pow(cA, t.n) * cB * eAnB;
        return cB * e(kEB) + Pow(cA, t.n) * cB * eAnB;
    }
    const D eAB = e(kEAB);
    D total = componentA ? cA * e(kEA) + cA * cB * eAB : cB * e(kEB) + cA * cB * eAB;
    if (t.model >= 7) {
        const D eAB2 = e(kEAB2);
        total = componentA ? total + cA * Pow(cB, 2) * eAB2 : total + D(2) * cA * Pow(cB, 2) * eAB2;
    }
    if (t.model >= 8) {
        const D eAB3 = e(kEAB3);
        total = componentA ? total + cA * Pow(cB, 3) * eAB3 : total + D(3) * cA * Pow(cB, 3) * eAB3;
    }
    return total;
}

// The total at ξ, each exponential computed as it is read.
template <class D>
D TotalAt(const TotalsParams<D>& t, D xi, bool componentA)
{
    return Total(t, [&t, xi](Family f) { return Exp(FamilyExponent(t, xi, f)); }, componentA);
}

// One trapezoid of the sums between two neighbouring points, f being the sum
// of their cell factors: the concentration term and the width term.
template <class D>
D ConcentrationTerm(D f, D tj, D tNext, D dx)
{
    return f * ((tj + tNext) / 2) * dx / 2;
}

template <class D>
D WidthTerm(D f, D dx)
{
    return dx * f / 2;
}

// The unchecked evaluations of a set's A and B points, about 16 each per
// curvature call, read the same ξ, widths and cell factors and, at most
// trial vectors, the same exponentials: the varied parameter enters only
// some of them, and the A and B points are evaluated at the same trial
// vectors. Kept per thread for the set (of one problem) last evaluated, until
// ForgetSetTotals, which ForgetPoint calls at the start of every curvature
// call:
//   the widths and cell factors of its pairs and the width sum;
//   per exponential, its values over the set at the parameters it was
//     first computed at (those of the set's y0) and at the last others;
//   the concentration sums of both components at each trial vector.
// Every value is the one the plain loop computes, by the same operations
// (values from computations that noted trouble are not kept), so the sums
// are the same bits.
class SetTotalsMemo {
public:
    void Forget()
    {
        problem_ = nullptr;
        ds_ = 0;
        results_.clear();
        for (auto& slots : families_)
            for (Slot& s : slots) s.valid = false;
    }

    // The concentration sums of A and B at t over the pairs first..last of
    // set ds, and the width sum.
    void Sums(const FitProblem& pr, long ds, long first, long last, const TotalsParams<FDbl>& t, FDbl& sumA,
              FDbl& sumB, FDbl& sumW)
    {
        if (&pr != problem_ || ds != ds_ || first != first_ || last != last_ || t.model != model_)
            Load(pr, ds, first, last, t.model);
        sumW = sumW_;
        const Key key = ResultKey(t);
        for (const Result& r : results_) {
            if (r.key == key) {
                sumA = r.sumA;
                sumB = r.sumB;
                return;
            }
        }
        const bool before = FDbl::trouble;
        FDbl::trouble = false;
        std::array<const double*, kFamilies> e{};
        for (int f = 0; f < kFamilies; ++f)
            if (Reads(t.model, static_cast<Family>(f))) e[f] = Values(t, static_cast<Family>(f));
        switch (t.model) {
        case 6: ConcentrationSums<6>(t, e, sumA, sumB); break;
        case 7: ConcentrationSums<7>(t, e, sumA, sumB); break;
        case 8: ConcentrationSums<8>(t, e, sumA, sumB); break;
        default: ConcentrationSums<10>(t, e, sumA, sumB); break;
        }
        if (!FDbl::trouble) {
            if (results_.size() >= kMaxResults) results_.clear();
            results_.push_back({key, sumA.v, sumB.v});
        }
        FDbl::trouble = FDbl::trouble || before;
    }

private:
    using Key = std::array<std::uint64_t, 10>;
    static constexpr std::size_t kMaxResults = 64;

    struct Result {
        Key key;
        double sumA, sumB;
    };

    struct Slot {
        bool valid = false;
        Key key{};
        std::vector<double> v;
    };

    static std::uint64_t Bits(FDbl x) { return std::bit_cast<std::uint64_t>(x.v); }

    static Key ResultKey(const TotalsParams<FDbl>& t)
    {
        return {Bits(t.cA), Bits(t.cB),   Bits(t.sA), Bits(t.sB), Bits(t.lnK1),
                Bits(t.lnK2), Bits(t.lnK3), Bits(t.n), Bits(t.lnKs), Bits(t.lnKh)};
    }

    // Both components' sums in one pass, the model a constant of the loop.
    template <int Model>
    void ConcentrationSums(const TotalsParams<FDbl>& params, const std::array<const double*, kFamilies>& e,
                           FDbl& sumA, FDbl& sumB) const
    {
        TotalsParams<FDbl> t = params;
        t.model = Model;
        const auto at = [&e](std::size_t k) { return [&e, k](Family f) { return FDbl(e[f][k]); }; };
        FDbl tA = Total(t, at(0), true), tB = Total(t, at(0), false);
        FDbl a = 0, b = 0;
        for (std::size_t k = 0; k < f_.size(); ++k) {
            const FDbl nA = Total(t, at(k + 1), true), nB = Total(t, at(k + 1), false);
            a = a + ConcentrationTerm(FDbl(f_[k]), tA, nA, FDbl(dx_[k]));
            b = b + ConcentrationTerm(FDbl(f_[k]), tB, nB, FDbl(dx_[k]));
            tA = nA;
            tB = nB;
        }
        sumA = a;
        sumB = b;
    }

    // The parameters that exponential f reads.
    static Key FamilyKey(const TotalsParams<FDbl>& t, Family f)
    {
        switch (f) {
        case kEA: return {Bits(t.sA)};
        case kEB: return {Bits(t.sB)};
        case kEAB: return {Bits(t.sA), Bits(t.sB), Bits(t.lnK1)};
        case kEAB2: return {Bits(t.sA), Bits(t.sB), Bits(t.lnK1), Bits(t.lnK2)};
        case kEAB3: return {Bits(t.sA), Bits(t.sB), Bits(t.lnK1), Bits(t.lnK2), Bits(t.lnK3)};
        case kEAn: return {Bits(t.n), Bits(t.sA), Bits(t.lnKs)};
        default: return {Bits(t.n), Bits(t.sA), Bits(t.sB), Bits(t.lnKs), Bits(t.lnKh)};
        }
    }

    static bool Reads(int model, Family f)
    {
        if (model == 10) return f == kEA || f == kEB || f == kEAn || f == kEAnB;
        if (f == kEAB2) return model >= 7;
        if (f == kEAB3) return model >= 8;
        return f == kEA || f == kEB || f == kEAB;
    }

    void Load(const FitProblem& pr, long ds, long first, long last, int model)
    {
        Forget();
        const std::size_t m = static_cast<std::size_t>(last - first) + 1;
        xi_.resize(m + 1);
        f_.resize(m);
        dx_.resize(m);
        FDbl w = 0;
        xi_[0] = pr.xi(first);
        for (long j = first; j <= last; ++j) {
            const std::size_t k = static_cast<std::size_t>(j - first);
            xi_[k + 1] = pr.xi(j + 1);
            const FDbl f = FDbl(pr.cellFactor(j)) + pr.cellFactor(j + 1);
            const FDbl dx = FDbl(pr.x(j + 1)) - pr.x(j);
            f_[k] = f.v;
            dx_[k] = dx.v;
            w = w + WidthTerm(f, dx);
        }
        sumW_ = w;
        problem_ = &pr;
        ds_ = ds;
        first_ = first;
        last_ = last;
        model_ = model;
    }

    // Exponential f over the set at t: a kept one read at the same
    // parameters, or computed into the first slot (the first parameters
    // met) or else the second.
    const double* Values(const TotalsParams<FDbl>& t, Family f)
    {
        const Key key = FamilyKey(t, f);
        std::array<Slot, 2>& slots = families_[f];
        for (Slot& s : slots)
            if (s.valid && s.key == key) return s.v.data();
        Slot& s = slots[0].valid ? slots[1] : slots[0];
        const bool before = FDbl::trouble;
        FDbl::trouble = false;
        s.v.resize(xi_.size());
        // Nearly every value is new here: std::exp itself, not the table of
        // remembered values (FDbl's Exp), with the same note of trouble.
        for (std::size_t k = 0; k < xi_.size(); ++k) {
            const double x = FamilyExponent(t, FDbl(xi_[k]), f).v;
            if (!std::isfinite(x)) FDbl::trouble = true;
            s.v[k] = std::exp(x);
        }
        s.valid = !FDbl::trouble;
        s.key = key;
        FDbl::trouble = FDbl::trouble || before;
        return s.v.data();
    }

    const FitProblem* problem_ = nullptr;
    long ds_ = 0, first_ = 0, last_ = -1;
    int model_ = -1;
    std::vector<double> xi_, f_, dx_;
    FDbl sumW_;
    std::array<std::array<Slot, 2>, kFamilies> families_;
    std::vector<Result> results_;
};

thread_local SetTotalsMemo setTotals;  // each thread's own

}  // namespace

void ForgetSetTotals() { setTotals.Forget(); }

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
    if constexpr (std::is_same_v<D, FDbl>) {
        if (first <= last) {
            FDbl sumA, sumB;
            setTotals.Sums(pr, h.p.ds, first, last, t, sumA, sumB, sumW);
            sumC = componentA ? sumA : sumB;
        }
    } else {
        D tj = first <= last ? TotalAt<D>(t, pr.xi(first), componentA) : D(0);
        for (long j = first; j <= last; ++j) {
            const D tNext = TotalAt<D>(t, pr.xi(j + 1), componentA);
            const D f = D(pr.cellFactor(j)) + pr.cellFactor(j + 1);
            const D dx = D(pr.x(j + 1)) - pr.x(j);
            sumC = sumC + ConcentrationTerm(f, tj, tNext, dx);
            sumW = sumW + WidthTerm(f, dx);
            tj = tNext;
        }
    }
    const D mean = sumC / sumW;
    const long set = pr.fitSetIndex(h.p.ds - 1);
    return mean * pr.y(i) / (componentA ? pr.aLoad(set) : pr.bLoad(set));
}

template CDbl MassConservationPoint<CDbl>(const FitProblem&, int, long, const Array<double>&);
template FDbl MassConservationPoint<FDbl>(const FitProblem&, int, long, const RawParams&);

}  // namespace kv::model
