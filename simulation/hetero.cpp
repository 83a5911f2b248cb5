#include "simulation/hetero.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/checked.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/gauss_jordan.h"
#include "simulation/profile_numerics.h"

namespace kv {

HeteroModel::HeteroModel(const SimState& s, int m) : model(m)
{
    if (!IsTwoComponentModel(m)) Raise(err::InvalidCall);
    const double constants[] = {gSimK1, gSimK2, gSimK3};
    for (const SimSpecies& sp : ModelRowOf(m).simSpecies) {
        // The equilibrium product K1 K2 ..., multiplied in that order.
        double k = 1;
        for (int j = 0; j < sp.constants; ++j) k = j == 0 ? constants[0] : Mul(k, constants[j]);
        species[static_cast<std::size_t>(count++)] = {SpeciesUnits(sp.unitsA, s), static_cast<double>(sp.unitsB), k};
    }
}

double HeteroModel::Amount(int j, double cA0, double cB0) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return Mul(Mul(sp.k, Pow(cA0, sp.unitsA)), Pow(cB0, sp.unitsB));
}

double HeteroModel::Exponent(const SimState& s, int j) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return sp.unitsA * s.m_SigmaA + sp.unitsB * s.m_SigmaB;
}

double HeteroModel::Conc(const SimState& s, int j, double cA0, double cB0, double xi) const
{
    return Mul(Amount(j, cA0, cB0), Exp(Exponent(s, j) * xi));
}

double HeteroModel::SignalCoeff(const SimState& s, int j) const
{
    const HeteroSpecies& sp = species[static_cast<std::size_t>(j)];
    return sp.unitsA * s.m_ExtCoeff + sp.unitsB * s.m_ExtCoeffB;
}

LoadConcSolver::LoadConcSolver(SimState& s, int model, int maxSteps)
    : s_(s), model_(s, model), r0_(TwoThirdsRadius(s)), maxSteps_(maxSteps)
{
}

std::array<double, 5> LoadConcSolver::SpeciesMeans(const std::array<double, 2>& a) const
{
    const double cA0 = Exp(a[0]);
    const double cB0 = Exp(a[1]);
    std::array<double, 5> means{};
    for (int j = 0; j < model_.count; ++j)
        means[static_cast<std::size_t>(j)] =
            Mul(model_.Amount(j, cA0, cB0), ExpCellMean(s_, model_.Exponent(s_, j), r0_));
    return means;
}

double LoadConcSolver::Total(int point, const std::array<double, 2>& a) const
{
    const std::array<double, 5> means = SpeciesMeans(a);
    double t = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(model_.count); ++j) {
        const double units = point == 1 ? model_.species[j].unitsA : model_.species[j].unitsB;
        if (units != 0) t = Add(t, Mul(units, means[j]));
    }
    return t;
}

std::array<double, 2> LoadConcSolver::Misses(const std::array<double, 2>& a) const
{
    return {Div(Total(1, a), s_.m_LoadC) - 1.0, Div(Total(2, a), s_.m_LoadCB) - 1.0};
}

// Newton's method on the two totals. With M_j the cell mean of species j
// (A units uA_j, B units uB_j), Total A = sum uA_j M_j and d M_j / d ln cA0 =
// uA_j M_j, so the Jacobian is sum_j M_j u_j u_j^T: positive definite, and
// the totals are the gradient of the convex sum_j M_j. A step that does not
// lower the larger relative miss is halved; the polish ends at rounding.
void LoadConcSolver::Polish(std::array<double, 2>& a) const
{
    const auto worst = [](const std::array<double, 2>& m) { return std::max(std::fabs(m[0]), std::fabs(m[1])); };
    std::array<double, 2> miss = Misses(a);
    for (int it = 0; it < 50 && worst(miss) > 1e-15; ++it) {
        const std::array<double, 5> means = SpeciesMeans(a);
        double jaa = 0, jab = 0, jbb = 0, ta = 0, tb = 0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(model_.count); ++j) {
            const double ua = model_.species[j].unitsA, ub = model_.species[j].unitsB, m = means[j];
            jaa = Add(jaa, Mul(ua * ua, m));
            jab = Add(jab, Mul(ua * ub, m));
            jbb = Add(jbb, Mul(ub * ub, m));
            ta = Add(ta, Mul(ua, m));
            tb = Add(tb, Mul(ub, m));
        }
        const double ra = s_.m_LoadC - ta, rb = s_.m_LoadCB - tb;
        // Underflowing species (loading concentrations near the smallest
        // doubles) leave no system to solve.
        const double det = Sub(Mul(jaa, jbb), Mul(jab, jab));
        if (!(det > 0)) return;
        const std::array<double, 2> da = {Div(Sub(Mul(jbb, ra), Mul(jab, rb)), det),
                                          Div(Sub(Mul(jaa, rb), Mul(jab, ra)), det)};
        double f = 1.0;
        for (; f > 1e-9; f /= 2.0) {
            const std::array<double, 2> trial = {Add(a[0], f * da[0]), Add(a[1], f * da[1])};
            const std::array<double, 2> m = Misses(trial);
            if (worst(m) < worst(miss)) {
                a = trial;
                miss = m;
                break;
            }
        }
        if (!(f > 1e-9)) return;
    }
}

// Central differences with a step chosen so that the ratio of the shifted
// value to the value lies between 0.0003 and 0.03 where it can.
void LoadConcSolver::Partials(int point, const std::array<double, 2>& a, std::array<double, 2>& dyda) const
{
    const double y0 = Total(point, a);
    for (std::size_t j = 0; j < 2; ++j) {
        std::array<double, 2> at = a;
        double h = 0.01 * a[j];
        if (h == 0) h = 0.001;
        at[j] = a[j] + h;
        double y1 = Total(point, at);
        const double rel = y0 == 0 ? std::fabs(y1) : std::fabs(Div(y1, y0));
        if (!(rel > 0.0003 && rel < 0.03)) {
            if (rel <= 1e-5 && a[j] != 0) {
                h = 0.1 * a[j];
            } else {
                h = Div(h * 0.01, rel);
                if (a[j] != 0) {
                    if (0.1 * a[j] < h) h = 0.1 * a[j];
                    if (0.001 * a[j] > h) h = 0.001 * a[j];
                }
            }
            at[j] = a[j] + h;
            y1 = Total(point, at);
        }
        at[j] = a[j] - h;
        const double y2 = Total(point, at);
        dyda[j] = Div((y1 - y2) / 2.0, h);
    }
}

void LoadConcSolver::NormalEquations(const std::array<double, 2>& a, double alpha[2][2], double g[2],
                                     double& chisq) const
{
    gCurProc = "MRQCOFCT";
    alpha[0][0] = alpha[0][1] = alpha[1][0] = alpha[1][1] = 0;
    g[0] = g[1] = 0;
    chisq = 0;
    const double y[2] = {s_.m_LoadC, s_.m_LoadCB};
    for (int point = 1; point <= 2; ++point) {
        const double dy = y[point - 1] - Total(point, a);
        std::array<double, 2> dyda{};
        Partials(point, a, dyda);
        for (int l = 0; l < 2; ++l) {
            for (int m = 0; m <= l; ++m) alpha[l][m] = Add(alpha[l][m], Mul(dyda[l], dyda[m]));
            g[l] = Add(g[l], Mul(dy, dyda[l]));
        }
        chisq = Add(chisq, Mul(dy, dy));
    }
    alpha[0][1] = alpha[1][0];
}

// One Levenberg-Marquardt step (lambda < 0 initialises; lambda = 0 is the
// final call, which only inverts the curvature matrix).
void LoadConcSolver::Step()
{
    gCurProc = "MRQMINCT";
    std::array<double, 2> a = {s_.m_ParamCT(1), s_.m_ParamCT(2)};
    if (CSng(lambda_) < 0) {
        lambda_ = 0.001;
        NormalEquations(a, alpha_, beta_, s_.m_ChiSqCT);
        ochisq_ = s_.m_ChiSqCT;
        atry_ = a;
    }
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k) covar_[j][k] = alpha_[j][k];
        covar_[j][j] = Mul(alpha_[j][j], 1.0 + lambda_);
        da_[j] = beta_[j];
    }
    // The 2 x 2 system by the fitter's Gauss-Jordan elimination; a singular
    // matrix (reported in the log there) gives no increment.
    Array2<double> aa(1, 2, 1, 2), b(1, 2, 1, 1);
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k) aa(j + 1, k + 1) = covar_[j][k];
        b(j + 1, 1) = da_[j];
    }
    const bool solved = GAUSSJ(aa, 2, 2, b, 1, 1);
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k) covar_[j][k] = aa(j + 1, k + 1);
        da_[j] = solved ? b(j + 1, 1) : 0.0;
    }
    if (CSng(lambda_) == 0) return;
    for (std::size_t j = 0; j < 2; ++j) atry_[j] = Add(a[j], da_[j]);
    NormalEquations(atry_, covar_, da_, s_.m_ChiSqCT);
    if (s_.m_ChiSqCT < ochisq_) {
        lambda_ = lambda_ / 10.0;
        ochisq_ = s_.m_ChiSqCT;
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) alpha_[j][k] = covar_[j][k];
            beta_[j] = da_[j];
        }
        s_.m_ParamCT(1) = atry_[0];
        s_.m_ParamCT(2) = atry_[1];
    } else {
        lambda_ = Mul(lambda_, 10.0);
    }
}

std::array<double, 2> LoadConcSolver::Solve()
{
    gCurProc = ModelRowOf(model_.model).simSolver;
    s_.m_ParamCT(1) = Log(s_.m_LoadC / 3.0);
    s_.m_ParamCT(2) = Log(s_.m_LoadCB / 3.0);
    lambda_ = -1;
    steps_ = 1;
    Step();
    // Done once three steps, not necessarily in a row, have each lowered or
    // kept chi-square by less than 1e-4 of LoadC*LoadCB; a rise restarts the count.
    int count = 0;
    while (count < 3) {
        if (steps_ >= maxSteps_)
            Raise(err::InvalidCall, "The loading concentrations of A and B could not be matched in " +
                                        std::to_string(maxSteps_) + " solver steps.");
        const double prev = s_.m_ChiSqCT;
        Step();
        ++steps_;
        if (s_.m_ChiSqCT <= prev) {
            if (std::fabs(prev - s_.m_ChiSqCT) / s_.m_LoadC / s_.m_LoadCB < 0.0001) ++count;
        } else {
            count = 0;
        }
    }
    lambda_ = 0;
    Step();
    // The stop rule above settles chi-square only to 1e-4 of LoadC*LoadCB;
    // Newton's steps take the match to rounding.
    std::array<double, 2> a = {s_.m_ParamCT(1), s_.m_ParamCT(2)};
    Polish(a);
    s_.m_ParamCT(1) = a[0];
    s_.m_ParamCT(2) = a[1];
    // A solve that stopped short (a singular curvature matrix leaves the
    // parameters where they were) must not pass for a solution.
    const std::array<double, 2> miss = Misses(a);
    if (std::fabs(miss[0]) > kMatchTolerance || std::fabs(miss[1]) > kMatchTolerance)
        Raise(err::InvalidCall, "The loading concentrations of A and B could not be matched by the solver.");
    return {Exp(a[0]), Exp(a[1])};
}

void SimHetero(SimState& s, int model, UniformSource& rng)
{
    FillGrid(s);
    const auto [cA0, cB0] = LoadConcSolver(s, model).Solve();
    const HeteroModel hm(s, model);
    const double r0 = TwoThirdsRadius(s);
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double xi = Xi(s.m_R(i), r0);
        double total = 0;
        for (int j = 0; j < hm.count; ++j) {
            s.m_Species(i, j) = Mul(hm.Conc(s, j, cA0, cB0, xi), hm.SignalCoeff(s, j));
            total = Add(total, s.m_Species(i, j));
        }
        const double noise = GasDev(rng) * s.m_RMS;
        s.m_Signal(i) = Add(total, noise);
    }
}

}  // namespace kv
