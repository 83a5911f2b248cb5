// The two-component models: the loading-concentration solver and the profile.
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "simulation/hetero.h"
#include "simulation/profile_numerics.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

struct SolverCase {
    int model;
    double lnK;
    int n;
    double loadA, loadB;
};

const SolverCase kSolverCases[] = {
    {6, 12, 2, 1e-6, 1e-6},  {6, 20, 2, 1e-6, 3e-6},  {7, 12, 2, 1e-6, 1e-6},  {7, 18, 2, 2e-6, 1e-6},
    {8, 12, 2, 1e-6, 1e-6},  {8, 16, 2, 1e-6, 3e-6},  {10, 12, 2, 1e-6, 1e-6}, {10, 20, 3, 1e-6, 1e-6},
    {10, 30, 4, 1e-7, 1e-6}, {10, 25, 2, 1e-5, 1e-8},
};

TEST_F(SimTest, SolverMatchesBothLoadingConcentrations)
{
    int pumped = 0;
    kv::hooks().doEvents = [&] { ++pumped; };
    for (const SolverCase& c : kSolverCases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " lnK " + std::to_string(c.lnK));
        s = kv::SimState();
        s.m_N1mer = static_cast<std::int16_t>(c.n);
        s.m_LoadC = c.loadA;
        s.m_LoadCB = c.loadB;
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(c.lnK);
        Derive();
        kv::FillGrid(s);
        kv::LoadConcSolver solver(s, c.model);
        const auto [cA0, cB0] = solver.Solve();
        // The parameters are the logarithms, for model 10 too: the free
        // concentrations can't turn negative.
        EXPECT_DOUBLE_EQ(std::exp(s.m_ParamCT(1)), cA0);
        EXPECT_DOUBLE_EQ(std::exp(s.m_ParamCT(2)), cB0);
        const std::array<double, 2> a = {s.m_ParamCT(1), s.m_ParamCT(2)};
        // Newton's last steps take both cell averages to rounding.
        EXPECT_NEAR(solver.Total(1, a) / c.loadA, 1.0, 1e-12);
        EXPECT_NEAR(solver.Total(2, a) / c.loadB, 1.0, 1e-12);
    }
    EXPECT_EQ(pumped, 0);
}

// A + B <> AB has a closed form: with E_j the cell mean of species j's
// exponential (by the fixture's quadrature), x = cA0 and y = cB0 solve
//   x E_A + K x y E_AB = LA,   y E_B + K x y E_AB = LB,
// so x E_A - y E_B = LA - LB, and each is the positive root of a quadratic.
// With K large and LA close to LB nearly all of A and B is in AB; the free
// concentrations are then fixed by the difference of the loads, far below
// the rounding of either total, and must still come out right.
TEST_F(SimTest, FreeConcentrationsOfAPlusBAgreeWithTheClosedFormForAnyK)
{
    kv::FillGrid(s);
    const double r0 = kv::TwoThirdsRadius(s);
    const auto mean = [&](double k) { return CellMean([&](double r) { return std::exp(k * (r - r0) * (r + r0) / 2.0); }); };
    const double ea = mean(s.m_SigmaA), eb = mean(s.m_SigmaB), eab = mean(s.m_SigmaA + s.m_SigmaB);
    // Positive root of a z^2 + b z - c = 0 without cancellation.
    const auto root = [](double a, double b, double c) {
        const double d = std::sqrt(b * b + 4.0 * a * c);
        return b >= 0 ? 2.0 * c / (b + d) : (d - b) / (2.0 * a);
    };
    for (double lnK : {12.0, 40.0, 120.0}) {
        for (double ratio : {1.0, 1.0 + 1e-9, 3.0, 1.0 / 3.0}) {
            SCOPED_TRACE("ln K " + std::to_string(lnK) + " LB/LA " + std::to_string(ratio));
            const double k = std::exp(lnK), la = 1e-6, lb = 1e-6 * ratio, delta = la - lb;
            s.m_LoadC = la;
            s.m_LoadCB = lb;
            kv::gSimK1 = k;
            kv::LoadConcSolver(s, 6).Solve();
            const double x = root(k * eab * ea / eb, ea - k * eab * delta / eb, la);
            const double y = root(k * eab * eb / ea, eb + k * eab * delta / ea, lb);
            EXPECT_NEAR(std::exp(s.m_ParamCT(1)) / x, 1.0, 1e-8);
            EXPECT_NEAR(std::exp(s.m_ParamCT(2)) / y, 1.0, 1e-8);
        }
    }
}

// Each model's species as its row lists them; the constants of species the
// model does not have are never multiplied (a huge K2 entered under another
// model must not stop a simulation of A+B<>AB).
TEST_F(SimTest, SpeciesOfEachModelAndOnlyTheirConstants)
{
    s.m_N1mer = 3;
    kv::gSimK1 = 1e10;
    kv::gSimK2 = 1e300;
    kv::gSimK3 = 1e300;
    const kv::HeteroModel ab(s, 6);
    ASSERT_EQ(ab.count, 3);
    const double units[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(ab.species[static_cast<std::size_t>(j)].unitsA, units[j][0]) << j;
        EXPECT_EQ(ab.species[static_cast<std::size_t>(j)].unitsB, units[j][1]) << j;
    }
    EXPECT_EQ(ab.species[2].k, 1e10);
    kv::gSimK2 = 2.0;
    kv::gSimK3 = 5.0;
    const kv::HeteroModel ab3(s, 8);
    ASSERT_EQ(ab3.count, 5);
    EXPECT_EQ(ab3.species[3].unitsB, 2.0);
    EXPECT_EQ(ab3.species[3].k, 2e10);
    EXPECT_EQ(ab3.species[4].unitsB, 3.0);
    EXPECT_EQ(ab3.species[4].k, 1e11);
    const kv::HeteroModel anb(s, 10);
    ASSERT_EQ(anb.count, 4);
    EXPECT_EQ(anb.species[2].unitsA, 3.0);  // An: N units of A
    EXPECT_EQ(anb.species[2].k, 1e10);
    EXPECT_EQ(anb.species[3].unitsA, 3.0);  // AnB
    EXPECT_EQ(anb.species[3].unitsB, 1.0);
    EXPECT_EQ(anb.species[3].k, 2e10);
}

TEST_F(SimTest, HeteroSpeciesSitAtTheirReferenceValues)
{
    // 301 points: grid point 200 is the reference radius.
    s.m_ExtCoeffB = 100000;
    for (int model : {6, 7, 8, 10}) {
        SCOPED_TRACE("model " + std::to_string(model));
        kv::MersenneUniform rng(1);
        kv::SimHetero(s, model, rng);
        const double cA0 = std::exp(s.m_ParamCT(1)), cB0 = std::exp(s.m_ParamCT(2));
        const double eA = s.m_ExtCoeff, eB = s.m_ExtCoeffB, k1 = kv::gSimK1, k2 = kv::gSimK2;
        EXPECT_NEAR(s.m_Species(200, 0) / (eA * cA0), 1.0, 1e-12);
        EXPECT_NEAR(s.m_Species(200, 1) / (eB * cB0), 1.0, 1e-12);
        if (model == 10) {
            EXPECT_NEAR(s.m_Species(200, 2) / (2 * eA * k1 * cA0 * cA0), 1.0, 1e-12);
            EXPECT_NEAR(s.m_Species(200, 3) / ((2 * eA + eB) * k1 * k2 * cA0 * cA0 * cB0), 1.0, 1e-12);
        } else {
            EXPECT_NEAR(s.m_Species(200, 2) / ((eA + eB) * k1 * cA0 * cB0), 1.0, 1e-12);
        }
        if (model == 8) {
            EXPECT_NEAR(s.m_Species(200, 4) / ((eA + 3 * eB) * k1 * k2 * kv::gSimK3 * cA0 * cB0 * cB0 * cB0), 1.0,
                        1e-12);
        }
        // Noise 0: the signal is the sum of the used slots.
        const int used = model == 6 ? 3 : model == 8 ? 5 : 4;
        for (long i = 0; i < s.m_NumPts; ++i) {
            double sum = 0;
            for (int j = 0; j < used; ++j) sum += s.m_Species(i, j);
            ASSERT_NEAR(s.m_Signal(i) / sum, 1.0, 1e-14);
        }
    }
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(SimTest, TinyLoadingConcentrationsAreMatched)
{
    // At 1e-25 M every cell average is far below the scale of the start
    // values; the bracketing works on logarithms and matches both loads
    // without a singular step.
    s.m_LoadC = s.m_LoadCB = 1e-25;
    kv::FillGrid(s);
    kv::LoadConcSolver solver(s, 6);
    solver.Solve();
    EXPECT_TRUE(log.empty());
    const std::array<double, 2> a = {s.m_ParamCT(1), s.m_ParamCT(2)};
    EXPECT_NEAR(solver.Total(1, a) / 1e-25, 1.0, 1e-12);
    EXPECT_NEAR(solver.Total(2, a) / 1e-25, 1.0, 1e-12);
}

TEST_F(SimTest, ProductBelowTheDoubleRangeIsWrittenAsItsNearestDouble)
{
    // At 1e-300 M the free concentrations are matched, and the complex AB,
    // 1e-297 of A and B, lies far below the doubles: A and B are therefore
    // ideal profiles, c(r) = load y / (e^y - 1) e^(sigma xi), y = sigma D,
    // xi from the meniscus, and AB's signal (epsA + epsB) K cA cB is below
    // 1E-580 across the cell. Its nearest double, 0, is written, and the
    // total is the signal of A and B.
    s.m_LoadC = s.m_LoadCB = 1e-300;
    kv::FillGrid(s);
    kv::LoadConcSolver solver(s, 6);
    solver.Solve();
    const std::array<double, 2> a = {s.m_ParamCT(1), s.m_ParamCT(2)};
    EXPECT_NEAR(solver.Total(1, a) / 1e-300, 1.0, 1e-12);
    EXPECT_NEAR(solver.Total(2, a) / 1e-300, 1.0, 1e-12);
    const double d = (6.65 * 6.65 - 6.35 * 6.35) / 2.0;
    const auto ideal = [&](double sigma, double r) {
        const double y = sigma * d;
        return 1e-300 * y / std::expm1(y) * std::exp(sigma * (r * r - 6.35 * 6.35) / 2.0);
    };
    const auto log10AB = [&](double r) {
        return std::log10((s.m_ExtCoeff + s.m_ExtCoeffB) * kv::gSimK1) + std::log10(ideal(s.m_SigmaA, r)) +
               std::log10(ideal(s.m_SigmaB, r));
    };
    ASSERT_LT(log10AB(6.65), -580.0);
    kv::MersenneUniform rng(1);
    kv::SimHetero(s, 6, rng);
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        ASSERT_NEAR(s.m_Species(i, 0) / (s.m_ExtCoeff * ideal(s.m_SigmaA, r)), 1.0, 1e-12) << r;
        ASSERT_NEAR(s.m_Species(i, 1) / (s.m_ExtCoeffB * ideal(s.m_SigmaB, r)), 1.0, 1e-12) << r;
        ASSERT_EQ(s.m_Species(i, 2), 0.0) << r;
        ASSERT_EQ(s.m_Signal(i), s.m_Species(i, 0) + s.m_Species(i, 1)) << r;
    }
}

}  // namespace
}  // namespace kvtest
