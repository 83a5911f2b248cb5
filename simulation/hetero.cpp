#include "simulation/hetero.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/checked.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "simulation/profile_numerics.h"

namespace kv {

HeteroModel::HeteroModel(const SimState& s, int m) : model(m)
{
    if (!IsTwoComponentModel(m)) Raise(err::InvalidCall);
    const double constants[] = {gSimK1, gSimK2, gSimK3};
    for (const SimSpecies& sp : ModelRowOf(m).simSpecies) {
        // The equilibrium product K1 K2 ..., multiplied in that order.
        WideReal k = 1.0;
        for (int j = 0; j < sp.constants; ++j) k = j == 0 ? WideReal(constants[0]) : k * constants[j];
        species[static_cast<std::size_t>(count++)] = {SpeciesUnits(sp.unitsA, s), static_cast<double>(sp.unitsB), k};
    }
}

WideReal HeteroModel::Amount(int j, double lnA, double lnB) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return sp.k * WideReal::Exp(lnA).Pow(sp.unitsA) * WideReal::Exp(lnB).Pow(sp.unitsB);
}

double HeteroModel::Exponent(const SimState& s, int j) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return sp.unitsA * s.m_SigmaA + sp.unitsB * s.m_SigmaB;
}

WideReal HeteroModel::Conc(const SimState& s, int j, double lnA, double lnB, double xi) const
{
    return Amount(j, lnA, lnB) * WideReal::Exp(Exponent(s, j) * xi);
}

double HeteroModel::SignalCoeff(const SimState& s, int j) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return sp.unitsA * s.m_ExtCoeff + sp.unitsB * s.m_ExtCoeffB;
}

LoadConcSolver::LoadConcSolver(SimState& s, int model) : s_(s), model_(s, model), r0_(TwoThirdsRadius(s))
{
    for (int j = 0; j < model_.count; ++j) {
        const std::size_t i = static_cast<std::size_t>(j);
        expMeans_[i] = ExpCellMean(s_, model_.Exponent(s_, j), r0_);
        const double ua = model_.species[i].unitsA;
        if (ua == 0) continue;
        minUnitsA_ = minUnitsA_ == 0 ? ua : std::min(minUnitsA_, ua);
    }
}

LoadConcSolver::Means LoadConcSolver::SpeciesMeans(const std::array<double, 2>& a) const
{
    Means means{};
    for (int j = 0; j < model_.count; ++j) {
        const std::size_t i = static_cast<std::size_t>(j);
        means[i] = model_.Amount(j, a[0], a[1]) * expMeans_[i];
    }
    return means;
}

WideReal LoadConcSolver::TotalOf(int point, const Means& m) const
{
    WideReal t;
    for (std::size_t j = 0; j < static_cast<std::size_t>(model_.count); ++j) {
        const double units = point == 1 ? model_.species[j].unitsA : model_.species[j].unitsB;
        if (units != 0) t = t + units * m[j];
    }
    return t;
}

double LoadConcSolver::Total(int point, const std::array<double, 2>& a) const
{
    return TotalOf(point, SpeciesMeans(a)).ToDouble();
}

namespace {

// wA x + wB y with a single rounding when one of the weights is 0 or +-1, as
// those of the balance are (the complexes hold one A or one B).
double ExactCombination(double wA, double x, double wB, double y)
{
    if (wA == 0 || std::fabs(wA) == 1) return std::fma(wB, y, wA * x);
    return std::fma(wA, x, wB * y);
}

}  // namespace

LoadConcSolver::Balance LoadConcSolver::BalanceWith(const Means& m, double wA, double wB) const
{
    Balance b{wA, wB, {}, {}};
    const double target = ExactCombination(wA, s_.m_LoadC, wB, s_.m_LoadCB);
    b.value = -target;
    b.scale = std::fabs(target);
    for (std::size_t j = 0; j < static_cast<std::size_t>(model_.count); ++j) {
        const double c = wA * model_.species[j].unitsA + wB * model_.species[j].unitsB;
        b.value = b.value + c * m[j];
        b.scale = b.scale + std::fabs(c) * m[j];
    }
    return b;
}

// Where one complex d holds nearly all of A and of B (a large K with loads
// of matching stoichiometry), total B - m_LoadCB is a difference of nearly
// equal numbers whose rounding hides the free species; the combination
// uA_d (total B - m_LoadCB) - uB_d (total A - m_LoadC), summed species by
// species, has d's term exactly 0 and keeps them. On the curve where total
// A matches, both are multiples of total B - m_LoadCB (by uA_d and by 1), so
// the one with the smaller rounding for the same slope is taken.
LoadConcSolver::Balance LoadConcSolver::BalanceOf(const Means& m) const
{
    const Balance plain = BalanceWith(m, 0.0, 1.0);
    int d = -1;
    for (int j = 0; j < model_.count; ++j) {
        const HeteroSpecies& sp = model_.species[static_cast<std::size_t>(j)];
        if (sp.unitsA > 0 && sp.unitsB > 0 && (d < 0 || m[static_cast<std::size_t>(j)] > m[static_cast<std::size_t>(d)]))
            d = j;
    }
    const HeteroSpecies& sd = model_.species[static_cast<std::size_t>(d)];
    const Balance rotated = BalanceWith(m, -sd.unitsB, sd.unitsA);
    return rotated.scale / sd.unitsA < plain.scale ? rotated : plain;
}

// d ln(total A) / du is the mean number of A units of the species weighted by
// their share of total A: between the smallest and the largest. From the
// guess g with f = ln(total A / m_LoadC), the root therefore lies between
// g and g - f / min units; twice that distance makes sure of the sign change.
double LoadConcSolver::SolveA(double lnB, double guess) const
{
    const double target = Log(s_.m_LoadC);
    const auto f = [&](double u) { return TotalOf(1, SpeciesMeans({u, lnB})).Log() - target; };
    const double f0 = f(guess);
    if (f0 == 0) return guess;
    double step = -2.0 * f0 / minUnitsA_;
    for (int i = 0; i < 60; ++i, step *= 2.0) {
        const double far = guess + step;
        // A step below the spacing of doubles at the guess: it is the root.
        if (far == guess) return guess;
        const double ff = f(far);
        if (ff == 0) return far;
        if ((ff > 0) != (f0 > 0)) return Zbrent(f, std::min(guess, far), std::max(guess, far), 1e-15);
    }
    Raise(err::InvalidCall, "The loading concentrations of A and B could not be matched by the solver.");
}

double LoadConcSolver::Worst(const std::array<double, 2>& a) const
{
    const Means m = SpeciesMeans(a);
    const double missA = ((TotalOf(1, m) - s_.m_LoadC) / s_.m_LoadC).ToDouble();
    const Balance b = BalanceOf(m);
    const double missB = b.scale.Sign() == 0 ? 0.0 : (b.value / b.scale).ToDouble();
    return std::max(std::fabs(missA), std::fabs(missB));
}

// Newton's method on total A and the balance. With M_j the cell mean of
// species j (units uA_j, uB_j), d M_j / d ln cA0 = uA_j M_j, so the
// Jacobian rows are sum_j uA_j M_j (uA_j, uB_j) and sum_j c_j M_j (uA_j,
// uB_j), c_j the balance's weight of species j. A step that does not lower
// the larger relative miss is halved; the polish ends at rounding.
void LoadConcSolver::Polish(std::array<double, 2>& a) const
{
    double worst = Worst(a);
    for (int it = 0; it < 50 && worst > 1e-15; ++it) {
        const Means m = SpeciesMeans(a);
        const Balance b = BalanceOf(m);
        WideReal j11, j12, j21, j22;
        for (std::size_t j = 0; j < static_cast<std::size_t>(model_.count); ++j) {
            const double ua = model_.species[j].unitsA, ub = model_.species[j].unitsB;
            const double c = b.wA * ua + b.wB * ub;
            j11 = j11 + ua * ua * m[j];
            j12 = j12 + ua * ub * m[j];
            j21 = j21 + c * ua * m[j];
            j22 = j22 + c * ub * m[j];
        }
        const WideReal det = j11 * j22 - j12 * j21;
        if (det.Sign() == 0) return;
        const WideReal ra = s_.m_LoadC - TotalOf(1, m), rb = -b.value;
        const std::array<double, 2> da = {((ra * j22 - j12 * rb) / det).ToDouble(),
                                          ((j11 * rb - j21 * ra) / det).ToDouble()};
        double f = 1.0;
        for (; f > 1e-9; f /= 2.0) {
            const std::array<double, 2> trial = {a[0] + f * da[0], a[1] + f * da[1]};
            const double w = Worst(trial);
            if (w < worst) {
                a = trial;
                worst = w;
                break;
            }
        }
        if (!(f > 1e-9)) return;
    }
}

std::array<double, 2> LoadConcSolver::Solve()
{
    gCurProc = ModelRowOf(model_.model).simSolver;
    // ln cB0 from its start value a third of the loading concentration, by
    // steps of 1, 2, 4 ... until the balance changes sign, then Brent; each
    // balance is taken where total A matches, starting at the last such ln cA0.
    double lastA = Log(s_.m_LoadC) - std::log(3.0);
    const auto balance = [&](double v) {
        lastA = SolveA(v, lastA);
        const Balance b = BalanceOf(SpeciesMeans({lastA, v}));
        return b.scale.Sign() == 0 ? 0.0 : (b.value / b.scale).ToDouble();
    };
    const double v0 = Log(s_.m_LoadCB) - std::log(3.0);
    const double f0 = balance(v0);
    double lo = v0, hi = v0;
    for (double step = 1.0; f0 != 0; step *= 2.0) {
        if (step > 1e5)
            Raise(err::InvalidCall, "The loading concentrations of A and B could not be matched by the solver.");
        const double v = f0 > 0 ? v0 - step : v0 + step;
        const double f = balance(v);
        (f0 > 0 ? lo : hi) = v;
        if (f == 0 || (f > 0) != (f0 > 0)) break;
        (f0 > 0 ? hi : lo) = v;
    }
    std::array<double, 2> a{};
    a[1] = lo == hi ? lo : Zbrent(balance, lo, hi, 1e-15);
    a[0] = SolveA(a[1], lastA);
    Polish(a);
    s_.m_ParamCT(1) = a[0];
    s_.m_ParamCT(2) = a[1];
    const Means m = SpeciesMeans(a);
    const WideReal missA = TotalOf(1, m) - s_.m_LoadC, missB = TotalOf(2, m) - s_.m_LoadCB;
    s_.m_ChiSqCT = (missA * missA + missB * missB).ToDouble();
    // A solve that stopped short must not pass for a solution.
    if (std::fabs((missA / s_.m_LoadC).ToDouble()) > kMatchTolerance ||
        std::fabs((missB / s_.m_LoadCB).ToDouble()) > kMatchTolerance)
        Raise(err::InvalidCall, "The loading concentrations of A and B could not be matched by the solver.");
    return {WideReal::Exp(a[0]).ToDouble(), WideReal::Exp(a[1]).ToDouble()};
}

void SimHetero(SimState& s, int model, UniformSource& rng)
{
    FillGrid(s);
    LoadConcSolver(s, model).Solve();
    const double lnA = s.m_ParamCT(1), lnB = s.m_ParamCT(2);
    const HeteroModel hm(s, model);
    const ModelRow& row = ModelRowOf(model);
    const double r0 = TwoThirdsRadius(s);
    std::array<std::string, 5> what;
    for (int j = 0; j < hm.count; ++j)
        what[static_cast<std::size_t>(j)] = std::string("signal of ") + row.simSpecies[static_cast<std::size_t>(j)].title;
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        const double xi = Xi(r, r0);
        WideReal total;
        for (int j = 0; j < hm.count; ++j) {
            s.m_Species(i, j) = ProfileValue(hm.Conc(s, j, lnA, lnB, xi) * hm.SignalCoeff(s, j),
                                             what[static_cast<std::size_t>(j)], "", r);
            total = total + s.m_Species(i, j);
        }
        const double noise = GasDev(rng) * s.m_RMS;
        s.m_Signal(i) = ProfileValue(total + noise, "total signal", "", r);
    }
}

}  // namespace kv
