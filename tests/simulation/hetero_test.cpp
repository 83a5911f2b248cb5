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
        EXPECT_LT(solver.steps(), kv::LoadConcSolver::kMaxSteps);
    }
    EXPECT_EQ(pumped, 0);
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

TEST_F(SimTest, SolverThatDoesNotSettleStopsWithAMessage)
{
    kv::FillGrid(s);
    try {
        kv::LoadConcSolver(s, 7, 2).Solve();
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "The loading concentrations of A and B could not be matched in 2 solver steps.");
    }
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

TEST_F(SimTest, SingularStepsAreLoggedAndNewtonStillMatchesTheLoads)
{
    // Loading concentrations of 1e-25 M make the curvature matrix vanish in
    // single precision: the elimination reports it and the Levenberg-Marquardt
    // steps leave the parameters at their start values; Newton's steps on the
    // exact cell averages then reach both loading concentrations.
    s.m_LoadC = s.m_LoadCB = 1e-25;
    kv::FillGrid(s);
    kv::LoadConcSolver solver(s, 6);
    solver.Solve();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "GAUSSJ - aa(2,2)=0 :: Singular matrix.");
    const std::array<double, 2> a = {s.m_ParamCT(1), s.m_ParamCT(2)};
    EXPECT_NEAR(solver.Total(1, a) / 1e-25, 1.0, 1e-10);
    EXPECT_NEAR(solver.Total(2, a) / 1e-25, 1.0, 1e-10);
}

TEST_F(SimTest, SolveThatCantMatchIsNotPassedOffAsASolution)
{
    // At 1e-300 M the product species and the Newton system underflow: no
    // step can be taken, and the solve ends with an error.
    s.m_LoadC = s.m_LoadCB = 1e-300;
    kv::FillGrid(s);
    try {
        kv::LoadConcSolver(s, 6).Solve();
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "The loading concentrations of A and B could not be matched by the solver.");
    }
}

}  // namespace
}  // namespace kvtest
