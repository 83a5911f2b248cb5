#include "engine/models.h"

#include "core/shared_state.h"  // gCurProc, the routine quoted by error reports
#include "engine/model_point.h"
#include "engine/step_rule.h"
#include "engine/unchecked_point.h"

namespace kv {

namespace {

using model::Global;
using model::Hetero;
using model::Point;

// ---- Single-component models: c0 = exp(a(S + ds)) of the point's own set ----

// Model 0, one ideal species.
//   y = eA·c0·exp(Mb·s·ξ) + d
// g1 = Mb, buoyant molar mass M(1 − v̄ρ) in g/mol.
template <class D, class V>
D Ideal(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds), mb = Global<D>(pr, a, 1);
    return (p.eA * c0 * Exp(mb * p.s * p.xi) + p.d);
}

// Model 1, one nonideal species with second virial coefficient B.
//   M  = Mb/(1 − v̄ρ)                  true molar mass, g/mol
//   cm = (y_measured − d)·M/eA       measured concentration in mass units
//   y  = eA·c0·exp(Mb·s·ξ − 2·B·(cm − M·c0)) + d
// g1 = Mb (g/mol), g2 = B. The point's own measured signal enters the
// nonideality term, so the curve follows the data's noise.
template <class D, class V>
D Nonideal(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds), mb = Global<D>(pr, a, 1), b = Global<D>(pr, a, 2);
    const D m = mb / (D(1) - D(pr.vbar) * pr.density);
    const D cm = (D(pr.y(i)) - p.d) * m / p.eA;
    return (p.eA * c0 * Exp(mb * p.s * p.xi - D(2) * b * (cm - m * c0)) + p.d);
}

// Monomer in equilibrium with an N-mer (K = c_N / c0^N):
//   y = eA·c0·exp(Mb·s·ξ) + N·eA·c0^N·exp(N·Mb·s·ξ + ln K) + d
template <class D>
D MonomerNmerValue(const Point<D>& p, D c0, D mb, D n, D lnK)
{
    return p.eA * c0 * Exp(mb * p.s * p.xi) + n * p.eA * Pow(c0, n) * Exp(n * mb * p.s * p.xi + lnK) +
           p.d;
}

// Model 2, monomer-N-mer. g1 = Mb (g/mol), g2 = N, g3 = ln K.
template <class D, class V>
D MonomerNmer(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds);
    return MonomerNmerValue(p, c0, Global<D>(pr, a, 1), Global<D>(pr, a, 2), Global<D>(pr, a, 3));
}

// Model 3, monomer-N-mer-M-mer:
//   y = model 2 (N, ln K1) + M·eA·c0^M·exp(M·Mb·s·ξ + ln K2)
// g1 = Mb (g/mol), g2 = N, g3 = ln K1, g4 = M, g5 = ln K2.
template <class D, class V>
D MonomerNmerMmer(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds), mb = Global<D>(pr, a, 1), m = Global<D>(pr, a, 4);
    const D base = MonomerNmerValue(p, c0, mb, Global<D>(pr, a, 2), Global<D>(pr, a, 3));
    return (base + m * p.eA * Pow(c0, m) * Exp(m * mb * p.s * p.xi + Global<D>(pr, a, 5)));
}

// The cell of models 4 and 5 in ξ-like units (cm²): xr = r_ref²/2,
// xm = r_men²/2, xb = r_base²/2, Δ = xb − xm; all of the point's own set.
template <class D>
struct Cell {
    D xr, xm, xb, delta;
};

template <class D>
Cell<D> ReadCell(const FitProblem& pr, int ds)
{
    const D rr = pr.refRadius(ds), rm = pr.rMen(ds), rb = pr.rBase(ds);
    Cell<D> c;
    c.xr = rr * rr / 2;
    c.xm = rm * rm / 2;
    c.xb = rb * rb / 2;
    c.delta = c.xb - c.xm;
    return c;
}

// exp((xb − xr)·k·σ) − exp((xm − xr)·k·σ): the cell integral of a species of
// reduced mass k·σ per unit reference concentration, times k·σ.
template <class D>
D CellSpan(const Cell<D>& c, D k, D sigma)
{
    return Exp((c.xb - c.xr) * k * sigma) - Exp((c.xm - c.xr) * k * sigma);
}

// Total mean concentration over the cell, in monomer units, of the competent
// monomer-N-mer system (σ = Mb·s):
//   m1 = c0/(Δ·σ)·(exp((xb − xr)·σ) − exp((xm − xr)·σ))
//   mN = K·c0^N/(Δ·N·σ)·(exp((xb − xr)·N·σ) − exp((xm − xr)·N·σ))
//   T  = m1 + N·mN
template <class D>
D CompetentMeanTotal(const Cell<D>& c, D c0, D sigma, D n, D lnK)
{
    const D m1 = c0 / (c.delta * sigma) * CellSpan<D>(c, 1, sigma);
    const D mN = Exp(lnK) * Pow(c0, n) / (c.delta * n * sigma) * CellSpan<D>(c, n, sigma);
    return m1 + n * mN;
}

// Model 4, monomer-N-mer plus an incompetent monomer that makes up the
// fraction alpha of all material:
//   ci = T·alpha/(1 − alpha)                  its mean concentration
//   cr = Δ·ci·σ/(exp((xb − xr)·σ) − exp((xm − xr)·σ))   its reference concentration
//   y  = model 2 + eA·cr·exp(σ·ξ)
// g1 = Mb (g/mol), g2 = N, g3 = ln K, g4 = alpha. The share alpha/(1 − alpha)
// (the sum of alpha^k) passes through a pole at alpha = 1, which divides by
// zero; beyond it the incompetent material would be negative and infinite
// next to the pole, so alpha > 1 cannot be computed: a fit's or a
// confidence search's trial there is a wall, not a value (a search once
// bisected down to the pole and reported 0.99998 as a limit).
template <class D, class V>
D IncompetentMonomer(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds), mb = Global<D>(pr, a, 1), n = Global<D>(pr, a, 2);
    const D lnK = Global<D>(pr, a, 3), alpha = Global<D>(pr, a, 4), sigma = mb * p.s;
    const Cell<D> c = ReadCell<D>(pr, p.ds);
    const D ci = CompetentMeanTotal(c, c0, sigma, n, lnK) * alpha / (D(1) - SeriesRatio(alpha));
    const D cr = c.delta * ci * sigma / CellSpan<D>(c, 1, sigma);
    return (MonomerNmerValue(p, c0, mb, n, lnK) + p.eA * cr * Exp(sigma * p.xi));
}

// Model 5, monomer-N-mer plus an incompetent N-mer (fraction alpha of all
// material, in monomer units):
//   ci = T·alpha/((1 − alpha)·N)
//   cr = ci·N·σ·Δ/(exp((xb − xr)·N·σ) − exp((xm − xr)·N·σ))
//   y  = model 2 + N·eA·cr·exp(N·σ·ξ)
// g1 = Mb (g/mol), g2 = N, g3 = ln K, g4 = alpha (as model 4: alpha > 1
// cannot be computed).
template <class D, class V>
D IncompetentNmer(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c0 = model::OwnRefConc<D>(pr, a, p.ds), mb = Global<D>(pr, a, 1), n = Global<D>(pr, a, 2);
    const D lnK = Global<D>(pr, a, 3), alpha = Global<D>(pr, a, 4), sigma = mb * p.s;
    const Cell<D> c = ReadCell<D>(pr, p.ds);
    const D ci = CompetentMeanTotal(c, c0, sigma, n, lnK) * alpha / ((D(1) - SeriesRatio(alpha)) * n);
    const D cr = ci * n * sigma * c.delta / CellSpan<D>(c, n, sigma);
    return (MonomerNmerValue(p, c0, mb, n, lnK) + n * p.eA * cr * Exp(n * sigma * p.xi));
}

// Model 9, isodesmic self-association (every step with the same K):
//   c1 = c0·exp(Mb·s·ξ)        monomer concentration
//   y  = eA·c1/(1 − K·c1)² + d   the sum of n·K^(n−1)·c1^n over the n-mers
// g1 = Mb (g/mol), g2 = ln K. The sum converges only for K·c1 < 1: beyond,
// the closed form is finite again but describes no solution (a fit or refit
// that crossed the pole there once landed on that branch, its values and
// confidence limits meaningless), so K·c1 > 1 cannot be computed, and K·c1 =
// 1 divides by zero.
template <class D, class V>
D IsodesmicMonomer(const FitProblem& pr, const Point<D>& p, const V& a)
{
    return model::OwnRefConc<D>(pr, a, p.ds) * Exp(Global<D>(pr, a, 1) * p.s * p.xi);
}

template <class D, class V>
D Isodesmic(const FitProblem& pr, long i, const V& a)
{
    const Point<D> p = model::ReadPoint<D>(pr, i, a);
    const D c1 = IsodesmicMonomer(pr, p, a);
    const D k = Exp(Global<D>(pr, a, 2));
    return (p.eA * c1 / Pow(D(1) - SeriesRatio(k * c1), 2) + p.d);
}

// K·c1 of model 9 at point i, as its equation computes it.
double IsodesmicRatio(const FitProblem& pr, long i, const Array<double>& a)
{
    const Point<CDbl> p = model::ReadPoint<CDbl>(pr, i, a);
    const CDbl c1 = IsodesmicMonomer(pr, p, a);
    return (Exp(Global<CDbl>(pr, a, 2)) * c1).v;
}

// ---- Two-component models: cA, cB of the linked set; noPlot(i) != 0 marks
// a soft mass-conservation point ----

// A + B <> AB:
//   y = eA·cA·exp(sA·ξ) + eB·cB·exp(sB·ξ) + (eA + eB)·cA·cB·exp((sA + sB)·ξ + ln K1) + d
template <class D>
D HeteroABValue(const Hetero<D>& h, D lnK1)
{
    const Point<D>& p = h.p;
    return p.eA * h.cA * Exp(h.sA * p.xi) + h.eB * h.cB * Exp(h.sB * p.xi) +
           (p.eA + h.eB) * h.cA * h.cB * Exp((h.sA + h.sB) * p.xi + lnK1) + p.d;
}

// Model 6, A + B <> AB. g1 = MbA, g2 = MbB (g/mol), g3 = ln K1.
template <class D, class V>
D HeteroAB(const FitProblem& pr, long i, const V& a)
{
    if (pr.noPlot(i) != 0) return model::MassConservationPoint<D>(pr, 6, i, a);
    return HeteroABValue(model::ReadHetero<D>(pr, i, a), Global<D>(pr, a, 3));
}

// A + B <> AB + B <> AB2: model 6 plus
//   (eA + 2·eB)·cA·cB²·exp((sA + 2·sB)·ξ + ln K1 + ln K2)
template <class D>
D HeteroAB2Value(const Hetero<D>& h, D lnK1, D lnK2)
{
    const Point<D>& p = h.p;
    return HeteroABValue(h, lnK1) + (p.eA + D(2) * h.eB) * h.cA * Pow(h.cB, 2) *
                                        Exp((h.sA + D(2) * h.sB) * p.xi + lnK1 + lnK2);
}

// Model 7, A + B <> AB + B <> AB2. g1 = MbA, g2 = MbB (g/mol), g3 = ln K1,
// g4 = ln K2 (or K2/K1 while the K ratios are constrained).
template <class D, class V>
D HeteroAB2(const FitProblem& pr, long i, const V& a)
{
    if (pr.noPlot(i) != 0) return model::MassConservationPoint<D>(pr, 7, i, a);
    return HeteroAB2Value(model::ReadHetero<D>(pr, i, a), Global<D>(pr, a, 3), model::LnK2<D>(pr, a));
}

// Model 8, A + B <> AB + B <> AB2 + B <> AB3: model 7 plus
//   (eA + 3·eB)·cA·cB³·exp((sA + 3·sB)·ξ + ln K1 + ln K2 + ln K3)
// g1 = MbA, g2 = MbB (g/mol), g3 = ln K1, g4 = ln K2 (or K2/K1), g5 = ln K3 (or K3/K1).
template <class D, class V>
D HeteroAB3(const FitProblem& pr, long i, const V& a)
{
    if (pr.noPlot(i) != 0) return model::MassConservationPoint<D>(pr, 8, i, a);
    const Hetero<D> h = model::ReadHetero<D>(pr, i, a);
    const D lnK1 = Global<D>(pr, a, 3), lnK2 = model::LnK2<D>(pr, a), lnK3 = model::LnK3<D>(pr, a);
    const Point<D>& p = h.p;
    return HeteroAB2Value(h, lnK1, lnK2) +
           (p.eA + D(3) * h.eB) * h.cA * Pow(h.cB, 3) * Exp((h.sA + D(3) * h.sB) * p.xi + lnK1 + lnK2 + lnK3);
}

// Model 10, nA <> An, An + B <> AnB:
//   y = eA·cA·exp(sA·ξ) + eB·cB·exp(sB·ξ) + n·eA·cA^n·exp(n·sA·ξ + ln Ks)
//       + (n·eA + eB)·cA^n·cB·exp((n·sA + sB)·ξ + ln Ks + ln Kh) + d
// g1 = MbA, g2 = MbB (g/mol), g3 = n, g4 = ln Ks, g5 = ln Kh.
template <class D, class V>
D SelfAndHetero(const FitProblem& pr, long i, const V& a)
{
    if (pr.noPlot(i) != 0) return model::MassConservationPoint<D>(pr, 10, i, a);
    const Hetero<D> h = model::ReadHetero<D>(pr, i, a);
    const Point<D>& p = h.p;
    const D n = Global<D>(pr, a, 3), lnKs = Global<D>(pr, a, 4), lnKh = Global<D>(pr, a, 5);
    return p.eA * h.cA * Exp(h.sA * p.xi) + h.eB * h.cB * Exp(h.sB * p.xi) +
           n * p.eA * Pow(h.cA, n) * Exp(n * h.sA * p.xi + lnKs) +
           (n * p.eA + h.eB) * Pow(h.cA, n) * h.cB * Exp((n * h.sA + h.sB) * p.xi + lnKs + lnKh) + p.d;
}

// One equation in both number types, as the registry holds it.
template <CDbl (*Equation)(const FitProblem&, long, const Array<double>&)>
double Checked(const FitProblem& pr, long i, const Array<double>& a)
{
    return Equation(pr, i, a).v;
}

template <FDbl (*Equation)(const FitProblem&, long, const model::RawParams&)>
KV_FLATTEN double Unchecked(const FitProblem& pr, long i, const Array<double>& a)
{
    return Equation(pr, i, model::RawParams(a)).v;
}

#define KV_BOTH(name) \
    &Checked<&name<CDbl, Array<double>>>, &Unchecked<&name<FDbl, model::RawParams>>, \
        &UncheckedPointOf<&name<FDbl, model::RawParams>>

// The registry. Model m uses entry m; the names are those of the classic
// routines (model 4 is "FUNCS5"). f0 and hz are the derivative step rule's
// constants (engine/partials.cpp).
const ModelInfo kModels[] = {
    {"FUNCS0", "PARTIALS0", KV_BOTH(Ideal), 0.01, 0.001, 1, true},
    {"FUNCS1", "PARTIALS1", KV_BOTH(Nonideal), 0.01, 0.001, 2, false},
    {"FUNCS2", "PARTIALS2", KV_BOTH(MonomerNmer), 0.01, 0.001, 3, true},
    {"FUNCS3", "PARTIALS3", KV_BOTH(MonomerNmerMmer), 0.01, 0.001, 5, false},
    {"FUNCS5", "PARTIALS5", KV_BOTH(IncompetentMonomer), 0.01, 0.001, 4, false},
    {"FUNCS6", "PARTIALS6", KV_BOTH(IncompetentNmer), 0.01, 0.001, 4, false},
    {"FUNCS7", "PARTIALS7", KV_BOTH(HeteroAB), 0.003, 0.003, 3, true},
    {"FUNCS8", "PARTIALS8", KV_BOTH(HeteroAB2), 0.003, 0.003, 4, false},
    {"FUNCS9", "PARTIALS9", KV_BOTH(HeteroAB3), 0.003, 0.003, 5, false},
    {"FUNCS10", "PARTIALS10", KV_BOTH(Isodesmic), 0.01, 0.001, 2, true, &IsodesmicRatio},
    {"FUNCS11", "PARTIALS11", KV_BOTH(SelfAndHetero), 0.003, 0.003, 5, true},
};
#undef KV_BOTH
static_assert(sizeof kModels / sizeof kModels[0] == kModelCount, "one equation per row of the model table");

}  // namespace

const ModelInfo& ModelEntry(int model)
{
    if (model < 0 || model >= kModelCount) Raise(err::InvalidCall);
    return kModels[model];
}

double EvaluateModel(const ModelInfo& model, const FitProblem& pr, long i, const Array<double>& a)
{
    gCurProc = model.funcName;
    return model.equation(pr, i, a);
}

double ModelValue(const FitProblem& pr, long i, const Array<double>& a)
{
    return EvaluateModel(ModelEntry(pr.model), pr, i, a);
}

#define KV_FUNCS(name, model)                                                      \
    void name(const FitProblem& pr, long i, const Array<double>& a, double& ymod) \
    {                                                                             \
        ymod = EvaluateModel(kModels[model], pr, i, a);                           \
    }
KV_FUNCS(FUNCS0, 0)
KV_FUNCS(FUNCS1, 1)
KV_FUNCS(FUNCS2, 2)
KV_FUNCS(FUNCS3, 3)
KV_FUNCS(FUNCS5, 4)
KV_FUNCS(FUNCS6, 5)
KV_FUNCS(FUNCS7, 6)
KV_FUNCS(FUNCS8, 7)
KV_FUNCS(FUNCS9, 8)
KV_FUNCS(FUNCS10, 9)
KV_FUNCS(FUNCS11, 10)
#undef KV_FUNCS

}  // namespace kv
