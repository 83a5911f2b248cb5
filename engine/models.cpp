#include "engine/models.h"

#include "core/shared_state.h"
#include "engine/model_point.h"

namespace kv {

namespace model {

Point ReadPoint(long i, const Array<double>& a)
{
    Point p;
    p.i = i;
    p.ds = gPointSet(i);
    p.xi = gXi(i);
    p.s = gOmegaFactor(p.ds);
    p.eA = gSetExtA(p.ds);
    p.d = a(p.ds);
    return p;
}

CDbl Global(const Array<double>& a, int k) { return a(static_cast<long>(gParPerSet) * gNumSets + k); }

CDbl OwnRefConc(const Array<double>& a, int ds) { return Exp(CDbl(a(static_cast<long>(gNumSets) + ds))); }

CDbl LinkedConcA(const Array<double>& a, int ds)
{
    return Exp(CDbl(a(static_cast<long>(gNumSets) + gLinkTo(ds - 1) + 1)));
}

CDbl LinkedConcB(const Array<double>& a, int ds)
{
    return Exp(CDbl(a(2L * gNumSets + gLinkTo(ds - 1) + 1)));
}

Hetero ReadHetero(long i, const Array<double>& a)
{
    Hetero h;
    h.p = ReadPoint(i, a);
    h.eB = gSetExtB(h.p.ds);
    h.cA = LinkedConcA(a, h.p.ds);
    h.cB = LinkedConcB(a, h.p.ds);
    h.sA = Global(a, 1) * h.p.s;
    h.sB = Global(a, 2) * h.p.s;
    return h;
}

CDbl LnK2(const Array<double>& a)
{
    return gConstrainKRatios ? Log(Global(a, 4)) + Global(a, 3) : Global(a, 4);
}

CDbl LnK3(const Array<double>& a)
{
    return gConstrainKRatios ? Log(Global(a, 5)) + Global(a, 3) : Global(a, 5);
}

}  // namespace model

namespace {

using model::Global;
using model::Hetero;
using model::Point;

// ---- Single-component models: c0 = exp(a(S + ds)) of the point's own set ----

// Model 0, one ideal species.
//   y = eA·c0·exp(Mb·s·ξ) + d
// g1 = Mb, buoyant molar mass M(1 − v̄ρ) in g/mol.
double Ideal(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds), mb = Global(a, 1);
    return (p.eA * c0 * Exp(mb * p.s * p.xi) + p.d).v;
}

// Model 1, one nonideal species with second virial coefficient B.
//   M  = Mb/(1 − v̄ρ)                  true molar mass, g/mol
//   cm = (y_measured − d)·M/eA       measured concentration in mass units
//   y  = eA·c0·exp(Mb·s·ξ − 2·B·(cm − M·c0)) + d
// g1 = Mb (g/mol), g2 = B. The point's own measured signal enters the
// nonideality term, so the curve follows the data's noise.
double Nonideal(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds), mb = Global(a, 1), b = Global(a, 2);
    const CDbl m = mb / (CDbl(1) - CDbl(gVbar) * gDensity);
    const CDbl cm = (CDbl(gY(i)) - p.d) * m / p.eA;
    return (p.eA * c0 * Exp(mb * p.s * p.xi - CDbl(2) * b * (cm - m * c0)) + p.d).v;
}

// Monomer in equilibrium with an N-mer (K = c_N / c0^N):
//   y = eA·c0·exp(Mb·s·ξ) + N·eA·c0^N·exp(N·Mb·s·ξ + ln K) + d
CDbl MonomerNmerValue(const Point& p, CDbl c0, CDbl mb, CDbl n, CDbl lnK)
{
    return p.eA * c0 * Exp(mb * p.s * p.xi) + n * p.eA * Pow(c0, n) * Exp(n * mb * p.s * p.xi + lnK) +
           p.d;
}

// Model 2, monomer-N-mer. g1 = Mb (g/mol), g2 = N, g3 = ln K.
double MonomerNmer(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds);
    return MonomerNmerValue(p, c0, Global(a, 1), Global(a, 2), Global(a, 3)).v;
}

// Model 3, monomer-N-mer-M-mer:
//   y = model 2 (N, ln K1) + M·eA·c0^M·exp(M·Mb·s·ξ + ln K2)
// g1 = Mb (g/mol), g2 = N, g3 = ln K1, g4 = M, g5 = ln K2.
double MonomerNmerMmer(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds), mb = Global(a, 1), m = Global(a, 4);
    const CDbl base = MonomerNmerValue(p, c0, mb, Global(a, 2), Global(a, 3));
    return (base + m * p.eA * Pow(c0, m) * Exp(m * mb * p.s * p.xi + Global(a, 5))).v;
}

// The cell of models 4 and 5 in ξ-like units (cm²): xr = r_ref²/2,
// xm = r_men²/2, xb = r_base²/2, Δ = xb − xm; all of the point's own set.
struct Cell {
    CDbl xr, xm, xb, delta;
};

Cell ReadCell(int ds)
{
    const CDbl rr = gRefRadius(ds), rm = gSetRMen(ds), rb = gSetRBase(ds);
    Cell c;
    c.xr = rr * rr / 2;
    c.xm = rm * rm / 2;
    c.xb = rb * rb / 2;
    c.delta = c.xb - c.xm;
    return c;
}

// exp((xb − xr)·k·σ) − exp((xm − xr)·k·σ): the cell integral of a species of
// reduced mass k·σ per unit reference concentration, times k·σ.
CDbl CellSpan(const Cell& c, CDbl k, CDbl sigma)
{
    return Exp((c.xb - c.xr) * k * sigma) - Exp((c.xm - c.xr) * k * sigma);
}

// Total mean concentration over the cell, in monomer units, of the competent
// monomer-N-mer system (σ = Mb·s):
//   m1 = c0/(Δ·σ)·(exp((xb − xr)·σ) − exp((xm − xr)·σ))
//   mN = K·c0^N/(Δ·N·σ)·(exp((xb − xr)·N·σ) − exp((xm − xr)·N·σ))
//   T  = m1 + N·mN
CDbl CompetentMeanTotal(const Cell& c, CDbl c0, CDbl sigma, CDbl n, CDbl lnK)
{
    const CDbl m1 = c0 / (c.delta * sigma) * CellSpan(c, 1, sigma);
    const CDbl mN = Exp(lnK) * Pow(c0, n) / (c.delta * n * sigma) * CellSpan(c, n, sigma);
    return m1 + n * mN;
}

// Model 4, monomer-N-mer plus an incompetent monomer that makes up the
// fraction alpha of all material:
//   ci = T·alpha/(1 − alpha)                  its mean concentration
//   cr = Δ·ci·σ/(exp((xb − xr)·σ) − exp((xm − xr)·σ))   its reference concentration
//   y  = model 2 + eA·cr·exp(σ·ξ)
// g1 = Mb (g/mol), g2 = N, g3 = ln K, g4 = alpha.
double IncompetentMonomer(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds), mb = Global(a, 1), n = Global(a, 2);
    const CDbl lnK = Global(a, 3), alpha = Global(a, 4), sigma = mb * p.s;
    const Cell c = ReadCell(p.ds);
    const CDbl ci = CompetentMeanTotal(c, c0, sigma, n, lnK) * alpha / (CDbl(1) - alpha);
    const CDbl cr = c.delta * ci * sigma / CellSpan(c, 1, sigma);
    return (MonomerNmerValue(p, c0, mb, n, lnK) + p.eA * cr * Exp(sigma * p.xi)).v;
}

// Model 5, monomer-N-mer plus an incompetent N-mer (fraction alpha of all
// material, in monomer units):
//   ci = T·alpha/((1 − alpha)·N)
//   cr = ci·N·σ·Δ/(exp((xb − xr)·N·σ) − exp((xm − xr)·N·σ))
//   y  = model 2 + N·eA·cr·exp(N·σ·ξ)
// g1 = Mb (g/mol), g2 = N, g3 = ln K, g4 = alpha.
double IncompetentNmer(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds), mb = Global(a, 1), n = Global(a, 2);
    const CDbl lnK = Global(a, 3), alpha = Global(a, 4), sigma = mb * p.s;
    const Cell c = ReadCell(p.ds);
    const CDbl ci = CompetentMeanTotal(c, c0, sigma, n, lnK) * alpha / ((CDbl(1) - alpha) * n);
    const CDbl cr = ci * n * sigma * c.delta / CellSpan(c, n, sigma);
    return (MonomerNmerValue(p, c0, mb, n, lnK) + n * p.eA * cr * Exp(n * sigma * p.xi)).v;
}

// Model 9, isodesmic self-association (every step with the same K):
//   c1 = c0·exp(Mb·s·ξ)        monomer concentration
//   y  = eA·c1/(1 − K·c1)² + d
// g1 = Mb (g/mol), g2 = ln K.
double Isodesmic(long i, const Array<double>& a)
{
    const Point p = model::ReadPoint(i, a);
    const CDbl c0 = model::OwnRefConc(a, p.ds);
    const CDbl c1 = c0 * Exp(Global(a, 1) * p.s * p.xi);
    const CDbl k = Exp(Global(a, 2));
    return (p.eA * c1 / Pow(CDbl(1) - k * c1, 2) + p.d).v;
}

// ---- Two-component models: cA, cB of the linked set; gNoPlot(i) != 0 marks
// a soft mass-conservation point ----

// A + B <> AB:
//   y = eA·cA·exp(sA·ξ) + eB·cB·exp(sB·ξ) + (eA + eB)·cA·cB·exp((sA + sB)·ξ + ln K1) + d
CDbl HeteroABValue(const Hetero& h, CDbl lnK1)
{
    const Point& p = h.p;
    return p.eA * h.cA * Exp(h.sA * p.xi) + h.eB * h.cB * Exp(h.sB * p.xi) +
           (p.eA + h.eB) * h.cA * h.cB * Exp((h.sA + h.sB) * p.xi + lnK1) + p.d;
}

// Model 6, A + B <> AB. g1 = MbA, g2 = MbB (g/mol), g3 = ln K1.
double HeteroAB(long i, const Array<double>& a)
{
    if (gNoPlot(i) != 0) return model::MassConservationPoint(6, i, a).v;
    return HeteroABValue(model::ReadHetero(i, a), Global(a, 3)).v;
}

// A + B <> AB + B <> AB2: model 6 plus
//   (eA + 2·eB)·cA·cB²·exp((sA + 2·sB)·ξ + ln K1 + ln K2)
CDbl HeteroAB2Value(const Hetero& h, CDbl lnK1, CDbl lnK2)
{
    const Point& p = h.p;
    return HeteroABValue(h, lnK1) + (p.eA + CDbl(2) * h.eB) * h.cA * Pow(h.cB, 2) *
                                        Exp((h.sA + CDbl(2) * h.sB) * p.xi + lnK1 + lnK2);
}

// Model 7, A + B <> AB + B <> AB2. g1 = MbA, g2 = MbB (g/mol), g3 = ln K1,
// g4 = ln K2 (or K2/K1 while the K ratios are constrained).
double HeteroAB2(long i, const Array<double>& a)
{
    if (gNoPlot(i) != 0) return model::MassConservationPoint(7, i, a).v;
    return HeteroAB2Value(model::ReadHetero(i, a), Global(a, 3), model::LnK2(a)).v;
}

// Model 8, A + B <> AB + B <> AB2 + B <> AB3: model 7 plus
//   (eA + 3·eB)·cA·cB³·exp((sA + 3·sB)·ξ + ln K1 + ln K2 + ln K3)
// g1 = MbA, g2 = MbB (g/mol), g3 = ln K1, g4 = ln K2 (or K2/K1), g5 = ln K3 (or K3/K1).
double HeteroAB3(long i, const Array<double>& a)
{
    if (gNoPlot(i) != 0) return model::MassConservationPoint(8, i, a).v;
    const Hetero h = model::ReadHetero(i, a);
    const CDbl lnK1 = Global(a, 3), lnK2 = model::LnK2(a), lnK3 = model::LnK3(a);
    const Point& p = h.p;
    return (HeteroAB2Value(h, lnK1, lnK2) + (p.eA + CDbl(3) * h.eB) * h.cA * Pow(h.cB, 3) *
                                                Exp((h.sA + CDbl(3) * h.sB) * p.xi + lnK1 + lnK2 + lnK3))
        .v;
}

// Model 10, nA <> An, An + B <> AnB:
//   y = eA·cA·exp(sA·ξ) + eB·cB·exp(sB·ξ) + n·eA·cA^n·exp(n·sA·ξ + ln Ks)
//       + (n·eA + eB)·cA^n·cB·exp((n·sA + sB)·ξ + ln Ks + ln Kh) + d
// g1 = MbA, g2 = MbB (g/mol), g3 = n, g4 = ln Ks, g5 = ln Kh.
double SelfAndHetero(long i, const Array<double>& a)
{
    if (gNoPlot(i) != 0) return model::MassConservationPoint(10, i, a).v;
    const Hetero h = model::ReadHetero(i, a);
    const Point& p = h.p;
    const CDbl n = Global(a, 3), lnKs = Global(a, 4), lnKh = Global(a, 5);
    return (p.eA * h.cA * Exp(h.sA * p.xi) + h.eB * h.cB * Exp(h.sB * p.xi) +
            n * p.eA * Pow(h.cA, n) * Exp(n * h.sA * p.xi + lnKs) +
            (n * p.eA + h.eB) * Pow(h.cA, n) * h.cB * Exp((n * h.sA + h.sB) * p.xi + lnKs + lnKh) + p.d)
        .v;
}

// The registry. Model m uses entry m; the names are those of the classic
// routines (model 4 is "FUNCS5"). f0 and hz are the derivative step rule's
// constants (engine/partials.cpp).
const ModelInfo kModels[] = {
    {"FUNCS0", "PARTIALS0", &Ideal, 0.01, 0.001},
    {"FUNCS1", "PARTIALS1", &Nonideal, 0.01, 0.001},
    {"FUNCS2", "PARTIALS2", &MonomerNmer, 0.01, 0.001},
    {"FUNCS3", "PARTIALS3", &MonomerNmerMmer, 0.01, 0.001},
    {"FUNCS5", "PARTIALS5", &IncompetentMonomer, 0.01, 0.001},
    {"FUNCS6", "PARTIALS6", &IncompetentNmer, 0.01, 0.001},
    {"FUNCS7", "PARTIALS7", &HeteroAB, 0.003, 0.003},
    {"FUNCS8", "PARTIALS8", &HeteroAB2, 0.003, 0.003},
    {"FUNCS9", "PARTIALS9", &HeteroAB3, 0.003, 0.003},
    {"FUNCS10", "PARTIALS10", &Isodesmic, 0.01, 0.001},
    {"FUNCS11", "PARTIALS11", &SelfAndHetero, 0.003, 0.003},
};
static_assert(sizeof kModels / sizeof kModels[0] == kModelCount, "one equation per row of the model table");

}  // namespace

const ModelInfo& ModelEntry(int model)
{
    if (model < 0 || model >= kModelCount) Raise(err::InvalidCall);
    return kModels[model];
}

double EvaluateModel(const ModelInfo& model, long i, const Array<double>& a)
{
    gCurProc = model.funcName;
    return model.equation(i, a);
}

double ModelValue(int model, long i, const Array<double>& a)
{
    return EvaluateModel(ModelEntry(model), i, a);
}

void FUNCS0(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[0], i, a); }
void FUNCS1(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[1], i, a); }
void FUNCS2(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[2], i, a); }
void FUNCS3(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[3], i, a); }
void FUNCS5(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[4], i, a); }
void FUNCS6(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[5], i, a); }
void FUNCS7(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[6], i, a); }
void FUNCS8(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[7], i, a); }
void FUNCS9(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[8], i, a); }
void FUNCS10(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[9], i, a); }
void FUNCS11(long i, const Array<double>& a, double& ymod) { ymod = EvaluateModel(kModels[10], i, a); }

}  // namespace kv
