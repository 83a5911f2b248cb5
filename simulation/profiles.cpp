#include "simulation/profiles.h"

#include <cmath>
#include <functional>

#include "core/checked.h"
#include "core/shared_state.h"
#include "simulation/profile_numerics.h"

namespace kv {

namespace {

// (r^2 - rref^2) / 2, the radial variable of every exponential profile.
double Xi(double r, double rref) { return (r * r - rref * rref) / 2.0; }

// Root of cavg(x) = target: bracket from the start value, then Brent to a
// tolerance of 1e-7 of the bracket's lower end, relative to the root itself
// (a strongly associating system has a reference monomer concentration far
// below the loading concentration).
double SolveCellAverage(const std::function<double(double)>& cavg, double start, double target)
{
    const auto [a, b] = BracketRoot(cavg, start, target);
    return Zbrent([&](double x) { return cavg(x) - target; }, a, b, 1e-7 * a);
}

// Monomer, N-mer and (when withM) M-mer molar concentrations for the monomer
// concentration c at the reference radius, xi = (r^2 - rref^2)/2:
//   a = c exp(sigma xi),  b = K1 c^N exp(N sigma xi),  d = K2 c^M exp(M sigma xi).
struct Oligomers {
    double mono = 0, nmer = 0, mmer = 0;
};

Oligomers NmerSpecies(const SimState& s, double c, double xi, bool withM)
{
    const double sig = s.m_SigmaA;
    const double n = s.m_N1mer;
    Oligomers o;
    o.mono = Mul(c, Exp(sig * xi));
    o.nmer = Mul(Mul(gSimK1, Pow(c, n)), Exp(n * sig * xi));
    if (withM) {
        const double m = s.m_N2mer;
        o.mmer = Mul(Mul(gSimK2, Pow(c, m)), Exp(m * sig * xi));
    }
    return o;
}

// Total in monomer units: a + N b (+ M d).
double NmerTotal(const SimState& s, const Oligomers& o)
{
    return Add(Add(o.mono, Mul(static_cast<double>(s.m_N1mer), o.nmer)),
               Mul(static_cast<double>(s.m_N2mer), o.mmer));
}

double CavgOligomers(const SimState& s, double c, bool withM)
{
    const double rref = TwoThirdsRadius(s);
    return CellAverage(s, [&](long i) { return NmerTotal(s, NmerSpecies(s, c, Xi(s.m_R(i), rref), withM)); });
}

// Noise-free monomer - N-mer (- M-mer) profile for c at the two-thirds
// radius, plus extra(i) (monomer units) in the total.
void WriteOligomerProfile(SimState& s, double c, bool withM, const std::function<double(long)>& extra)
{
    const double rref = TwoThirdsRadius(s);
    for (long i = 0; i < s.m_NumPts; ++i) {
        const Oligomers o = NmerSpecies(s, c, Xi(s.m_R(i), rref), withM);
        s.m_Species(i, 0) = o.mono;
        s.m_Species(i, 1) = o.nmer;
        if (withM) s.m_Species(i, 2) = o.mmer;
        s.m_Conc(i) = Add(extra(i), NmerTotal(s, o));
    }
}

void SimOligomers(SimState& s, bool withM, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const double c1 = SolveCellAverage([&](double c) { return CavgOligomers(s, c, withM); }, load, load);
    WriteOligomerProfile(s, c1, withM, [](long) { return 0.0; });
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
    s.m_C0 = Mul(s.m_LoadC, IdealMeniscusFactor(sig * (rb * rb - rm * rm) / 2.0));
    for (long i = 0; i < s.m_NumPts; ++i) {
        s.m_RCur = static_cast<double>(i) * s.m_Dr + rm;
        s.m_Conc(i) = Mul(s.m_C0, Exp(sig * Xi(s.m_RCur, rm)));
        s.m_R(i) = s.m_RCur;
    }
    AddConcentrationNoise(s, rng);
}

double NonIdealConcentration(double c0, double sx, double k)
{
    if (c0 == 0.0) return 0.0;
    // h(u) = u - ln c0 - sx + k (e^u - c0) = 0 for u = ln c; h' = 1 + k e^u > 0.
    const double lnc0 = Log(c0);
    double u = lnc0 + sx;
    for (int it = 0; it < 100; ++it) {
        const double c = Exp(u);
        const double h = u - lnc0 - sx + Mul(k, c - c0);
        const double du = Div(h, Add(1.0, Mul(k, c)));
        u -= du;
        if (std::fabs(du) <= 1e-14 * (1.0 + std::fabs(u))) return Exp(u);
    }
    Raise(err::Overflow, "The nonideal concentration profile could not be solved.");
}

double CavgNonIdeal(const SimState& s, double c0)
{
    const double r0 = s.m_R(0);
    const double k = 2.0 * s.m_NonId * s.m_MW;
    return CellAverage(s, [&](long i) { return NonIdealConcentration(c0, s.m_SigmaA * Xi(s.m_R(i), r0), k); });
}

void SimNonIdeal(SimState& s, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const double c0 = SolveCellAverage([&](double c) { return CavgNonIdeal(s, c); }, load, load);
    // The written profile is the one whose cell average was solved for.
    const double r0 = s.m_R(0);
    const double k = 2.0 * s.m_NonId * s.m_MW;
    for (long i = 0; i < s.m_NumPts; ++i) s.m_Conc(i) = NonIdealConcentration(c0, s.m_SigmaA * Xi(s.m_R(i), r0), k);
    AddConcentrationNoise(s, rng);
}

double CavgNmer(const SimState& s, double c) { return CavgOligomers(s, c, false); }
double CavgNmerMmer(const SimState& s, double c) { return CavgOligomers(s, c, true); }

void SimNmer(SimState& s, UniformSource& rng) { SimOligomers(s, false, rng); }
void SimNmerMmer(SimState& s, UniformSource& rng) { SimOligomers(s, true, rng); }

void SimIncomp(SimState& s, int model, UniformSource& rng)
{
    // Monomer units per incompetent particle.
    const double m = model == 4 ? 1.0 : model == 5 ? static_cast<double>(s.m_N1mer) : s.m_N2mer;
    const double rm = s.m_Rmen;
    const double rb = s.m_Rbase;
    const double sig = s.m_SigmaA;
    const double alpha = s.m_Alpha;
    const double load = s.m_LoadC;
    // Incompetent particles: an ideal species of reduced molecular weight
    // M sigma whose exact sector average between rm and rb is alpha*load/M.
    const double d = (rb * rb - rm * rm) / 2.0;
    s.m_C0 = Mul(Div(Mul(alpha, load), m), IdealMeniscusFactor(m * sig * d));
    FillGrid(s);
    for (long i = 0; i < s.m_NumPts; ++i) {
        s.m_RCur = s.m_R(i);
        s.m_Species(i, 2) = Mul(s.m_C0, Exp(m * sig * Xi(s.m_RCur, rm)));
    }
    // The competent rest is a monomer - N-mer system with its share of the load.
    const double competent = (1.0 - alpha) * load;
    const double c1 = SolveCellAverage([&](double c) { return CavgNmer(s, c); }, competent, competent);
    WriteOligomerProfile(s, c1, false, [&](long i) { return Mul(m, s.m_Species(i, 2)); });
    AddConcentrationNoise(s, rng);
}

// ---- Isodesmic ----------------------------------------------------------
//
// The total x/(1 - K x)^2 has a pole where K x = 1; x grows towards the cell
// end where sigma xi is largest (the base for sigma > 0), so the admissible
// meniscus concentrations are 0 < c < cPole = 1 / (K exp(sigma xi_max)). The
// search runs on the logit w = ln(c / (cPole - c)), which resolves c
// relatively when c << cPole and the gap t = 1 - c/cPole relatively near the
// pole; at grid point i the gap 1 - K x(i) is formed without cancellation as
// -expm1(s_i) + t exp(s_i), s_i = sigma (r_i^2 - r_max^2)/2 <= 0.

namespace {

// The gap 1 - K x at the cell end must stay at least this large even where the
// grid would allow less (a flat profile).
constexpr double kIsoMinGap = 1e-9;

struct IsoPole {
    long m = 0;          // grid point where K x is largest
    double cPole = 0;    // meniscus concentration that puts K x = 1 there
    double minGap = 0;   // smallest gap 1 - K x(m) the grid resolves
};

// The grid resolves the rise towards the pole while the gap at the cell end
// is at least the gap's change over the neighbouring grid step; the total
// then changes by at most about a factor 4 over that step. A smaller gap is
// a profile piled up at the cell end, which the grid cannot represent.
IsoPole FindIsoPole(const SimState& s)
{
    IsoPole p;
    p.m = s.m_SigmaA > 0 ? s.m_NumPts - 1 : 0;
    p.cPole = Div(1.0, Mul(gSimK1, Exp(s.m_SigmaA * Xi(s.m_R(p.m), s.m_R(0)))));
    p.minGap = kIsoMinGap;
    if (s.m_NumPts >= 2) {
        const long next = p.m == 0 ? 1 : p.m - 1;
        const double step = -std::expm1(s.m_SigmaA * Xi(s.m_R(next), s.m_R(p.m)));
        if (step > p.minGap) p.minGap = step;
    }
    return p;
}

// c and the gap t = 1 - c/cPole from the logit w, without overflow.
void FromLogit(double cPole, double w, double& c, double& t)
{
    if (w >= 0) {
        const double e = Exp(-w);
        c = cPole / (1.0 + e);
        t = e / (1.0 + e);
    } else {
        const double e = Exp(w);
        c = Mul(cPole, e) / (1.0 + e);
        t = 1.0 / (1.0 + e);
    }
}

double IsoTotal(const SimState& s, const IsoPole& p, double c, double t, long i)
{
    const double x = Mul(c, Exp(s.m_SigmaA * Xi(s.m_R(i), s.m_R(0))));
    const double si = s.m_SigmaA * Xi(s.m_R(i), s.m_R(p.m));
    const double gap = -std::expm1(si) + t * std::exp(si);
    return Div(x, Mul(gap, gap));
}

double CavgIsoLogit(const SimState& s, const IsoPole& p, double w)
{
    double c = 0, t = 0;
    FromLogit(p.cPole, w, c, t);
    return CellAverage(s, [&](long i) { return IsoTotal(s, p, c, t, i); });
}

[[noreturn]] void RaiseIsoPole()
{
    Raise(err::InvalidCall,
          "The loading concentration can't be reached with K*c below 1 in the cell: the isodesmic "
          "profile would pile up at the cell end. Try a smaller K or loading concentration.");
}

}  // namespace

double CavgIsoD(const SimState& s, double c)
{
    const double r0 = s.m_R(0);
    return CellAverage(s, [&](long i) {
        const double x = Mul(c, Exp(s.m_SigmaA * Xi(s.m_R(i), r0)));
        const double gap = 1.0 - Mul(gSimK1, x);
        return Div(x, Mul(gap, gap));
    });
}

void SimIsoD(SimState& s, UniformSource& rng)
{
    FillGrid(s);
    const double load = s.m_LoadC;
    const IsoPole p = FindIsoPole(s);
    const auto cavg = [&](double w) { return CavgIsoLogit(s, p, w); };
    // Start at a hundredth of the loading concentration (mid-way to the pole
    // when that is already beyond it); steps of ln 2 in w halve or double c
    // far from the pole and halve the gap near it.
    const double y = load / 100.0 / p.cPole;
    const double w0 = y < 1.0 ? Log(y) - std::log1p(-y) : 0.0;
    const double ln2 = std::log(2.0);
    // The largest admissible w, where the gap at the cell end is minGap.
    const double wMax = std::log1p(-p.minGap) - Log(p.minGap);
    if (!(cavg(wMax) > load)) RaiseIsoPole();
    double wa = w0 < wMax ? w0 : wMax, wb = wa;
    if (cavg(wa) > load) {
        do {
            wb = wa;
            wa -= ln2;
        } while (!(cavg(wa) < load));
    } else {
        do {
            wa = wb;
            wb = wb + ln2 < wMax ? wb + ln2 : wMax;
        } while (!(cavg(wb) > load));
    }
    // Brent on the offset from wa, so its tolerance is absolute in w, that
    // is, relative in c (or in the gap near the pole).
    const double v = Zbrent([&](double dv) { return cavg(wa + dv) - load; }, 0.0, wb - wa, 1e-9);
    double c = 0, t = 0;
    FromLogit(p.cPole, wa + v, c, t);
    for (long i = 0; i < s.m_NumPts; ++i) s.m_Conc(i) = IsoTotal(s, p, c, t, i);
    AddConcentrationNoise(s, rng);
}

}  // namespace kv
