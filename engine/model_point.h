// What the model equations read for one point (internal to the engine).
//
// Every equation is written once as a template over its number type D: CDbl
// (every step checked) or FDbl (unchecked, for the curvature sums; see
// engine/cdouble.h). Both perform the same operations in the same order.
//
// Units: ξ = (r² − r_ref²)/2 in cm²; s = ω²/(RT) in mol/(g·cm²), so that a
// buoyant molar mass Mb in g/mol gives the dimensionless exponent Mb·s·ξ;
// concentrations in signal units per extinction coefficient.
#pragma once

#include <type_traits>

#include "core/array.h"
#include "engine/cdouble.h"
#include "engine/fit_problem.h"

namespace kv::model {

template <class D>
struct Point {
    long i = 0;
    int ds = 0;  // 1-based fit set of the point
    D xi;        // ξ of the point
    D s;         // ω²/(RT) of the point's set
    D eA;        // extinction coefficient of A of the point's set
    D d;         // baseline of the point's set, a(ds)
};

// Unchecked read access to the parameters a(k) of a vector that starts at
// a(1), for the unchecked evaluations: the caller has checked every index the
// model can read (engine/curvature.cpp, IndicesInRange). A vector with
// another lower bound raises error 9.
inline const double* FirstOfVector(const Array<double>& a)
{
    if (a.lbound() != 1) Raise(err::Subscript);
    return a.data();
}

class RawParams {
public:
    explicit RawParams(const Array<double>& a) : base_(FirstOfVector(a)) {}
    explicit RawParams(const double* first) : base_(first) {}
    double operator()(long k) const { return base_[k - 1]; }

private:
    const double* base_;  // a(1)
};

// The same for the trial vector that the unchecked derivatives write
// (engine/step_rule.h, StepRules), its indices checked by the same caller.
class RawVector {
public:
    explicit RawVector(Array<double>& a) : base_(a.data()) { FirstOfVector(a); }
    double& operator()(long k) const { return base_[k - 1]; }
    operator RawParams() const { return RawParams(base_); }

private:
    double* base_;  // a(1)
};

template <class D>
Point<D> ReadPointArrays(const FitProblem& pr, long i)
{
    Point<D> p;
    p.i = i;
    p.ds = pr.pointSet(i);
    p.xi = pr.xi(i);
    p.s = pr.omegaFactor(p.ds);
    p.eA = pr.extA(p.ds);
    return p;
}

// The unchecked evaluations of one point (about ten per point in the
// curvature sums) read the point's arrays once: the last point read is kept
// in the thread's memo until the next point, or until ForgetPoint, which the
// caller calls on entry to each curvature call and wherever another problem
// may have been evaluated on the thread since (the memo knows the point's
// number, not its problem).
struct PointMemo {
    long i = 0;  // 0: nothing kept
    int ds = 0;
    double xi = 0.0, s = 0.0, eA = 0.0;
    // Two-component models: eB of the point's set and the indices of the
    // ln reference concentrations of A and B of the set it is linked to.
    long linkedI = 0;  // the point they are kept for, 0: none
    double eB = 0.0;
    long lnConcA = 0, lnConcB = 0;
};

inline thread_local PointMemo pointMemo;

// What the mass-conservation points keep of their set (mass_conservation.cpp,
// also the thread's own) is forgotten with it.
void ForgetSetTotals();

inline void ForgetPoint()
{
    pointMemo.i = 0;
    pointMemo.linkedI = 0;
    ForgetSetTotals();
}

// The point's arrays, then its baseline a(ds); the unchecked evaluations
// take the arrays from the memo.
template <class D, class V>
Point<D> ReadPoint(const FitProblem& pr, long i, const V& a)
{
    Point<D> p;
    if constexpr (std::is_same_v<D, FDbl>) {
        PointMemo& m = pointMemo;
        if (m.i != i) {
            const Point<FDbl> q = ReadPointArrays<FDbl>(pr, i);
            m = {i, q.ds, q.xi.v, q.s.v, q.eA.v};
        }
        p.i = m.i;
        p.ds = m.ds;
        p.xi = m.xi;
        p.s = m.s;
        p.eA = m.eA;
    } else {
        p = ReadPointArrays<D>(pr, i);
    }
    p.d = a(p.ds);
    return p;
}

// g_k = a(NP·S + k), the model's k-th global parameter.
template <class D, class V>
D Global(const FitProblem& pr, const V& a, int k)
{
    return a(static_cast<long>(pr.parPerSet) * pr.numSets + k);
}

// exp(a(S + ds)): reference concentration of the point's own set.
template <class D, class V>
D OwnRefConc(const FitProblem& pr, const V& a, int ds)
{
    return Exp(D(a(static_cast<long>(pr.numSets) + ds)));
}

// Reference concentrations of A and B of the set that set ds is linked to:
// exp(a(S + L + 1)) and exp(a(2S + L + 1)), L = linkTo(ds − 1). The
// unchecked evaluations keep eB and the two indices with the point
// (ReadHetero).
template <class D, class V>
D LinkedConcA(const FitProblem& pr, const V& a, int ds)
{
    return Exp(D(a(static_cast<long>(pr.numSets) + pr.linkTo(ds - 1) + 1)));
}

template <class D, class V>
D LinkedConcB(const FitProblem& pr, const V& a, int ds)
{
    return Exp(D(a(2L * pr.numSets + pr.linkTo(ds - 1) + 1)));
}

// What the two-component models (6, 7, 8, 10) read for point i: the point's
// own set gives ξ, s, eA, eB and the baseline; the set it is linked to gives
// the reference concentrations cA and cB.
template <class D>
struct Hetero {
    Point<D> p;
    D eB;      // extinction coefficient of B of the point's set
    D cA, cB;  // reference concentrations of A and B of the linked set
    D sA, sB;  // MbA·s and MbB·s (g1·s, g2·s), 1/cm²
};

template <class D, class V>
Hetero<D> ReadHetero(const FitProblem& pr, long i, const V& a)
{
    Hetero<D> h;
    h.p = ReadPoint<D>(pr, i, a);
    if constexpr (std::is_same_v<D, FDbl>) {
        PointMemo& m = pointMemo;
        if (m.linkedI != i) {
            m.eB = pr.extB(h.p.ds);
            m.lnConcA = static_cast<long>(pr.numSets) + pr.linkTo(h.p.ds - 1) + 1;
            m.lnConcB = 2L * pr.numSets + pr.linkTo(h.p.ds - 1) + 1;
            m.linkedI = i;
        }
        h.eB = m.eB;
        h.cA = Exp(D(a(m.lnConcA)));
        h.cB = Exp(D(a(m.lnConcB)));
    } else {
        h.eB = pr.extB(h.p.ds);
        h.cA = LinkedConcA<D>(pr, a, h.p.ds);
        h.cB = LinkedConcB<D>(pr, a, h.p.ds);
    }
    h.sA = Global<D>(pr, a, 1) * h.p.s;
    h.sB = Global<D>(pr, a, 2) * h.p.s;
    return h;
}

// ln K2 and ln K3 of models 7 and 8 from g3, g4, g5 (K-ratio rule).
template <class D, class V>
D LnK2(const FitProblem& pr, const V& a)
{
    return pr.constrainKRatios ? Log(Global<D>(pr, a, 4)) + Global<D>(pr, a, 3) : Global<D>(pr, a, 4);
}

template <class D, class V>
D LnK3(const FitProblem& pr, const V& a)
{
    return pr.constrainKRatios ? Log(Global<D>(pr, a, 5)) + Global<D>(pr, a, 3) : Global<D>(pr, a, 5);
}

// The value at a soft mass-conservation point (noPlot(i) != 0) of model
// 6, 7, 8 or 10: the cell-weighted mean total of the component over the set,
// scaled by y(i)/load (mass_conservation.cpp, instantiated for CDbl and FDbl).
template <class D, class V>
D MassConservationPoint(const FitProblem& pr, int model, long i, const V& a);

}  // namespace kv::model
