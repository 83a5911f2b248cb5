#include "simulation/profiles.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "simulation/hetero.h"
#include "simulation/profile_numerics.h"

namespace kv {

namespace {

// Monomer, N-mer and (when withM) M-mer molar concentrations for the monomer
// concentration c at the reference radius:
//   a = c E(sigma),  b = K1 c^N E(N sigma),  d = K2 c^M E(M sigma),
// where E(k) is e^(k xi) at one radius, or its mean over the cell, which
// turns the species into their cell averages.
struct Oligomers {
    WideReal mono, nmer, mmer;
};

Oligomers NmerSpecies(const SimState& s, double c, bool withM, const std::function<WideReal(double)>& E)
{
    const double sig = s.m_SigmaA;
    const double n = s.m_N1mer;
    Oligomers o;
    o.mono = WideReal(c) * E(sig);
    o.nmer = WideReal(gSimK1) * WideReal(c).Pow(n) * E(n * sig);
    if (withM) {
        const double m = s.m_N2mer;
        o.mmer = WideReal(gSimK2) * WideReal(c).Pow(m) * E(m * sig);
    }
    return o;
}

// Total in monomer units: a + N b (+ M d).
WideReal NmerTotal(const SimState& s, const Oligomers& o)
{
    return o.mono + static_cast<double>(s.m_N1mer) * o.nmer + static_cast<double>(s.m_N2mer) * o.mmer;
}

WideReal CavgOligomers(const SimState& s, double c, bool withM)
{
    const double rref = TwoThirdsRadius(s);
    return NmerTotal(s, NmerSpecies(s, c, withM, [&](double k) { return ExpCellMean(s, k, rref); }));
}

// "concentration of the n-mer": the species of slot j in the model's row.
std::string SpeciesConcentration(int model, int j)
{
    return std::string("concentration of the ") + ModelRowOf(model).simSpecies[static_cast<std::size_t>(j)].title;
}

// Noise-free monomer - N-mer (- M-mer) profile of the model for c at the
// two-thirds radius, plus extra(i) (monomer units) in the total.
void WriteOligomerProfile(SimState& s, int model, double c, bool withM, const std::function<WideReal(long)>& extra)
{
    const double rref = TwoThirdsRadius(s);
    const std::string mono = SpeciesConcentration(model, 0), nmer = SpeciesConcentration(model, 1),
                      mmer = withM ? SpeciesConcentration(model, 2) : std::string();
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        const double xi = Xi(r, rref);
        const Oligomers o = NmerSpecies(s, c, withM, [&](double k) { return WideReal::Exp(k * xi); });
        s.m_Species(i, 0) = ProfileValue(o.mono, mono, "M", r);
        s.m_Species(i, 1) = ProfileValue(o.nmer, nmer, "M", r);
        if (withM) s.m_Species(i, 2) = ProfileValue(o.mmer, mmer, "M", r);
        s.m_Conc(i) = ProfileValue(extra(i) + NmerTotal(s, o), "total concentration", "M", r);
    }
}

void SimOligomers(SimState& s, int model, bool withM, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const double c1 = SolveCellAverage([&](double c) { return CavgOligomers(s, c, withM); }, load, load,
                                       SpeciesConcentration(model, 0), TwoThirdsRadius(s));
    WriteOligomerProfile(s, model, c1, withM, [](long) { return WideReal(); });
    AddConcentrationNoise(s, rng);
}

}  // namespace

void SimIdeal(SimState& s, UniformSource& rng)
{
    const double rm = s.m_Rmen;
    const double rb = s.m_Rbase;
    const double sig = s.m_SigmaA;
    // Exact inverse of the sector average of c0 exp(sigma (r^2 - rm^2)/2)
    // between rm and rb; sigma = 0 (rho vbar = 1) is the flat profile c0 = load.
    // The profile is formed from c0 itself, not from its nearest double,
    // which has fewer digits below the normal range.
    const WideReal c0 = s.m_LoadC * IdealMeniscusFactor(sig * (rb * rb - rm * rm) / 2.0);
    s.m_C0 = ProfileValue(c0, "concentration", "M", rm);
    for (long i = 0; i < s.m_NumPts; ++i) {
        s.m_RCur = static_cast<double>(i) * s.m_Dr + rm;
        s.m_Conc(i) = ProfileValue(c0 * WideReal::Exp(sig * Xi(s.m_RCur, rm)), "concentration", "M", s.m_RCur);
        s.m_R(i) = s.m_RCur;
    }
    AddConcentrationNoise(s, rng);
}

namespace {

// ln c of the nonideal profile where the nonideality term dominates. With
// w = k c the equation is w + ln w = L, L = ln k + ln c0 + sx + k c0, and
// Newton's method on v = ln w, f(v) = v + e^v - L, started right of the root
// (at L where L <= 1, else at ln L, where f = ln L >= 0) falls onto it
// monotonically, f being convex and increasing: a few steps for any L.
double NonIdealLogConcentrationDominated(double lnc0, double c0, double sx, double k)
{
    const double lnk = Log(k);
    const double L = lnk + lnc0 + sx + Mul(k, c0);
    double v = L <= 1.0 ? L : std::log(L);
    for (int it = 0; it < 100; ++it) {
        const double ev = std::exp(v);
        const double dv = (v + ev - L) / (1.0 + ev);
        v -= dv;
        if (std::fabs(dv) <= 1e-15 * (1.0 + std::fabs(v))) return v - lnk;
    }
    Raise(err::Overflow, "The nonideal concentration profile could not be solved.");
}

}  // namespace

WideReal NonIdealConcentration(double c0, double sx, double k)
{
    if (c0 == 0.0) return 0.0;
    // h(u) = u - ln c0 - sx + k (e^u - c0) = 0 for u = ln c; h' = 1 + k e^u > 0.
    // Newton from the ideal value takes a few steps while k c stays moderate;
    // where k c is large it creeps by about one unit of u per step, and the
    // form above takes over.
    const double lnc0 = Log(c0);
    double u = lnc0 + sx;
    for (int it = 0; it < 100 && std::fabs(u) < 1e6; ++it) {
        const WideReal c = WideReal::Exp(u);
        const WideReal h = WideReal(u - lnc0 - sx) + k * (c - c0);
        const double du = (h / (1.0 + k * c)).ToDouble();
        u -= du;
        if (std::fabs(du) <= 1e-14 * (1.0 + std::fabs(u))) return WideReal::Exp(u);
    }
    return WideReal::Exp(NonIdealLogConcentrationDominated(lnc0, c0, sx, k));
}

// Exact cell average. Along the profile ln c + k c = ln c0 + k c0 + sigma xi,
// so d xi = (1/c + k) dc / sigma and
//   integral c d xi = [c + k c^2 / 2] / sigma
// between the meniscus (c0) and the base (cb). With u = ln(cb/c0),
// sigma D = u + k c0 (e^u - 1), and the mean is
//   c0 Q (1 + k (cb + c0)/2) / (1 + k c0 Q),   Q = (e^u - 1)/u,
// which needs no division by sigma and is c0 for a flat cell (sigma = 0).
WideReal CavgNonIdeal(const SimState& s, double c0)
{
    const double k = 2.0 * s.m_NonId * s.m_MW;
    const WideReal cb = NonIdealConcentration(c0, s.m_SigmaA * Xi(s.m_Rbase, s.m_Rmen), k);
    const WideReal q = ExpMeanFactor(cb.Log() - Log(c0));
    return c0 * q * (1.0 + k * ((cb + c0) / 2.0)) / (1.0 + WideReal(k) * c0 * q);
}

void SimNonIdeal(SimState& s, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const double c0 =
        SolveCellAverage([&](double c) { return CavgNonIdeal(s, c); }, load, load, "concentration", s.m_R(0));
    // The written profile is the one whose cell average was solved for.
    const double r0 = s.m_R(0);
    const double k = 2.0 * s.m_NonId * s.m_MW;
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        s.m_Conc(i) = ProfileValue(NonIdealConcentration(c0, s.m_SigmaA * Xi(r, r0), k), "concentration", "M", r);
    }
    AddConcentrationNoise(s, rng);
}

WideReal CavgNmer(const SimState& s, double c) { return CavgOligomers(s, c, false); }
WideReal CavgNmerMmer(const SimState& s, double c) { return CavgOligomers(s, c, true); }

void SimNmer(SimState& s, UniformSource& rng) { SimOligomers(s, 2, false, rng); }
void SimNmerMmer(SimState& s, UniformSource& rng) { SimOligomers(s, 3, true, rng); }

void SimIncomp(SimState& s, int model, UniformSource& rng)
{
    if (!ModelFlag(model, &ModelRow::radii)) Raise(err::InvalidCall);
    // Monomer units per incompetent particle: those of the third species.
    const double m = SpeciesUnits(ModelRowOf(model).simSpecies[2].unitsA, s);
    const double rm = s.m_Rmen;
    const double sig = s.m_SigmaA;
    const double alpha = s.m_Alpha;
    const double load = s.m_LoadC;
    // Incompetent particles: an ideal species of reduced molecular weight
    // M sigma whose exact sector average between rm and rb is alpha*load/M.
    const std::string incompetent = SpeciesConcentration(model, 2);
    // The species and its share of the total are formed from the values
    // themselves, not from their nearest doubles (as the ideal profile).
    const WideReal c0 = WideReal(alpha) * load / m * IdealMeniscusFactor(m * sig * CellHalfSpan(s));
    s.m_C0 = ProfileValue(c0, incompetent, "M", rm);
    FillGrid(s);
    std::vector<WideReal> inc(static_cast<std::size_t>(s.m_NumPts));
    for (long i = 0; i < s.m_NumPts; ++i) {
        s.m_RCur = s.m_R(i);
        inc[static_cast<std::size_t>(i)] = c0 * WideReal::Exp(m * sig * Xi(s.m_RCur, rm));
        s.m_Species(i, 2) = ProfileValue(inc[static_cast<std::size_t>(i)], incompetent, "M", s.m_RCur);
    }
    // The competent rest is a monomer - N-mer system with its share of the load.
    const double competent = (1.0 - alpha) * load;
    const double c1 = SolveCellAverage([&](double c) { return CavgNmer(s, c); }, competent, competent,
                                       SpeciesConcentration(model, 0), TwoThirdsRadius(s));
    WriteOligomerProfile(s, model, c1, false, [&](long i) { return m * inc[static_cast<std::size_t>(i)]; });
    AddConcentrationNoise(s, rng);
}

// ---- Isodesmic ----------------------------------------------------------
//
// The total x/(1 - K x)^2 has a pole where K x = 1; x grows towards the end
// where sigma xi is largest: the base for sigma > 0 (or the last grid point,
// should it lie beyond the base), else the meniscus. The admissible meniscus
// monomer concentrations are 0 < c < cPole = 1 / (K exp(sigma xi_pole)).
// The search runs on the logit w = ln(c / (cPole - c)), which resolves c
// relatively when c << cPole and the gap t = 1 - c/cPole at the pole end
// relatively near the pole; at radius r the gap 1 - K x(r) is formed without
// cancellation as -expm1(s_r) + t exp(s_r), s_r = sigma (r^2 - r_pole^2)/2 <= 0.
//
// Its cell average is exact: d/dr [1 / (sigma K (1 - K x))] = r x/(1 - K x)^2,
// so the mean over the cell is
//   (1/t_b - 1/t_m) / (sigma K D) = x_m E(sigma D) / (t_m t_b),
// with t_m, t_b the gaps at the entered meniscus and base, D = CellHalfSpan
// and E(y) = (e^y - 1)/y; it grows without bound as the gap at the pole end
// closes, so every loading concentration has its solution when the pole end
// lies in the cell.

namespace {

// Beyond this logit the gap at the pole end (about e^-w) leaves double precision.
constexpr double kIsoMaxLogit = 700.0;

struct IsoPole {
    double r = 0;        // radius where K x is largest
    WideReal cPole;      // meniscus concentration that puts K x = 1 there
};

IsoPole FindIsoPole(const SimState& s)
{
    IsoPole p;
    const double rLast = s.m_R(s.m_NumPts - 1);
    p.r = s.m_SigmaA > 0 ? (rLast > s.m_Rbase ? rLast : s.m_Rbase) : s.m_Rmen;
    p.cPole = 1.0 / (gSimK1 * WideReal::Exp(s.m_SigmaA * Xi(p.r, s.m_Rmen)));
    return p;
}

// c and the gap t = 1 - c/cPole from the logit w, without overflow.
void FromLogit(const WideReal& cPole, double w, WideReal& c, double& t)
{
    if (w >= 0) {
        const double e = Exp(-w);
        c = cPole / (1.0 + e);
        t = e / (1.0 + e);
    } else {
        const double e = Exp(w);
        c = cPole * e / (1.0 + e);
        t = 1.0 / (1.0 + e);
    }
}

// The gap 1 - K x at radius r for the gap t at the pole end.
double IsoGap(const SimState& s, const IsoPole& p, double t, double r)
{
    const double sr = s.m_SigmaA * Xi(r, p.r);
    return -std::expm1(sr) + t * std::exp(sr);
}

// The exact cell mean for the meniscus monomer c and the gaps at the
// meniscus and the base.
WideReal IsoCellMean(const SimState& s, const WideReal& c, const WideReal& gapM, const WideReal& gapB)
{
    return c * ExpMeanFactor(s.m_SigmaA * CellHalfSpan(s)) / (gapM * gapB);
}

WideReal IsoTotal(const SimState& s, const IsoPole& p, const WideReal& c, double t, long i)
{
    const WideReal x = c * WideReal::Exp(s.m_SigmaA * Xi(s.m_R(i), s.m_Rmen));
    const WideReal gap = IsoGap(s, p, t, s.m_R(i));
    return x / (gap * gap);
}

WideReal CavgIsoLogit(const SimState& s, const IsoPole& p, double w)
{
    WideReal c;
    double t = 0;
    FromLogit(p.cPole, w, c, t);
    return IsoCellMean(s, c, IsoGap(s, p, t, s.m_Rmen), IsoGap(s, p, t, s.m_Rbase));
}

// No logit up to kIsoMaxLogit reaches the loading concentration: either the
// last grid point lies beyond the base and the pole there bounds the cell
// average, or the gap at the base would have to be below about 1e-304.
[[noreturn]] void RaiseIsoPole(const SimState& s, const IsoPole& p)
{
    if (p.r > s.m_Rbase)
        Raise(err::InvalidCall,
              "The loading concentration can't be reached with K*c below 1 at every grid point: the last grid "
              "point lies beyond the base radius, where the isodesmic profile would reach its pole. Try a "
              "smaller K or loading concentration.");
    Raise(err::InvalidCall,
          "The loading concentration can't be reached: K*c would come closer to 1 at the cell end than double "
          "precision resolves. Try a smaller K or loading concentration.");
}

}  // namespace

WideReal CavgIsoD(const SimState& s, double c)
{
    const WideReal xm = c;
    const WideReal xb = c * WideReal::Exp(s.m_SigmaA * CellHalfSpan(s));
    return IsoCellMean(s, c, 1.0 - gSimK1 * xm, 1.0 - gSimK1 * xb);
}

void SimIsoD(SimState& s, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const IsoPole p = FindIsoPole(s);
    const auto cavg = [&](double w) { return CavgIsoLogit(s, p, w); };
    // Start at a hundredth of the loading concentration (mid-way to the pole
    // when that is already beyond it); steps of ln 2 in w halve or double c
    // far from the pole and halve the gap near it, and so roughly halve or
    // double the cell average everywhere.
    const WideReal y = load / 100.0 / p.cPole;
    const double w0 = y < 1.0 ? y.Log() - std::log1p(-y.ToDouble()) : 0.0;
    const double ln2 = std::log(2.0);
    double wa = w0, wb = w0;
    if (cavg(wa) > load) {
        do {
            wb = wa;
            wa -= ln2;
        } while (!(cavg(wa) < load));
    } else {
        // Only a pole end beyond the base (the last grid point) bounds the
        // average; in the cell it grows without bound.
        do {
            wa = wb;
            wb += ln2;
            if (wb > kIsoMaxLogit) RaiseIsoPole(s, p);
        } while (!(cavg(wb) > load));
    }
    // Brent on the offset from wa, so its tolerance is absolute in w, that
    // is, relative in c (or in the gap near the pole), and so relative in the
    // cell average, whose logarithmic slope in w is about 1 at both ends.
    const double v = Zbrent([&](double dv) { return (cavg(wa + dv) - load).ToDouble(); }, 0.0, wb - wa, 1e-13);
    WideReal c;
    double t = 0;
    FromLogit(p.cPole, wa + v, c, t);
    for (long i = 0; i < s.m_NumPts; ++i)
        s.m_Conc(i) = ProfileValue(IsoTotal(s, p, c, t, i), "total concentration", "M", s.m_R(i));
    AddConcentrationNoise(s, rng);
}

// The generators, registered once: a model's row names its kind.
void RunProfileGenerator(SimState& s, int model, UniformSource& rng)
{
    const int m = IsModel(model) ? model : 0;
    switch (ModelRowOf(m).generator) {
    case SimGenerator::Ideal: SimIdeal(s, rng); break;
    case SimGenerator::NonIdeal: SimNonIdeal(s, rng); break;
    case SimGenerator::Nmer: SimNmer(s, rng); break;
    case SimGenerator::NmerMmer: SimNmerMmer(s, rng); break;
    case SimGenerator::Incompetent: SimIncomp(s, model, rng); break;
    case SimGenerator::Hetero: SimHetero(s, model, rng); break;
    case SimGenerator::Isodesmic: SimIsoD(s, rng); break;
    }
}

}  // namespace kv
