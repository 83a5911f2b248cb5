// Profiles of every model: cell averages against the loading concentration,
// closed forms where they exist, the flat limit and the failure messages.
#include <cmath>
#include <string>

#include "core/errors.h"
#include "simulation/profile_numerics.h"
#include "simulation/profiles.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

struct AverageCase {
    int model;
    double lnK;
    double density;  // 1.5 with vbar 0.73 floats the solute (sigma < 0)
    double nonId;
    int n;
    // Relative tolerance of the cell average: the root finders stop within
    // 1e-7 of the root (relative), which moves the average by up to N times
    // that; the two-component solver stops once chi-square settles.
    double tol;
};

// Defaults, strong association, and a floating solute for every model.
const AverageCase kAverageCases[] = {
    {1, 12, 1.0, 0.01, 2, 1e-6}, {1, 12, 1.0, 100, 2, 1e-6},  {1, 12, 1.5, 1, 2, 1e-6},
    {2, 12, 1.0, 0, 2, 1e-6},    {2, 20, 1.0, 0, 2, 1e-6},    {2, 25, 1.5, 0, 4, 1e-6},
    {3, 12, 1.0, 0, 2, 1e-6},    {3, 30, 1.0, 0, 2, 1e-6},    {4, 12, 1.0, 0, 2, 1e-6},
    {4, 20, 1.5, 0, 3, 1e-6},    {5, 12, 1.0, 0, 2, 1e-6},    {5, 20, 1.0, 0, 3, 1e-6},
    {9, 12, 1.0, 0, 2, 1e-6},    {9, 16, 1.0, 0, 2, 1e-6},    {9, 18, 1.5, 0, 2, 1e-6},
    {9, -5, 1.0, 0, 2, 1e-6},    {6, 12, 1.0, 0, 2, 1e-6},    {6, 20, 1.5, 0, 2, 1e-6},
    {7, 18, 1.0, 0, 2, 1e-6},    {8, 16, 1.0, 0, 2, 1e-6},    {10, 12, 1.0, 0, 2, 1e-6},
    {10, 20, 1.0, 0, 3, 1e-6},   {10, 30, 1.5, 0, 4, 1e-6},
};

TEST_F(SimTest, CellAverageOfTheNoiseFreeProfileIsTheLoadingConcentration)
{
    for (const AverageCase& c : kAverageCases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " lnK " + std::to_string(c.lnK) + " density " +
                     std::to_string(c.density));
        s = kv::SimState();
        s.m_RMS = 0;
        s.m_Density = c.density;
        s.m_NonId = c.nonId;
        s.m_N1mer = static_cast<std::int16_t>(c.n);
        s.m_N2mer = static_cast<std::int16_t>(c.n + 1);
        s.m_LoadCB = 2e-6;
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(c.lnK);
        Derive();
        kv::MersenneUniform rng(1);
        kv::RunProfileGenerator(s, c.model, rng);
        if (kv::IsTwoComponentModel(c.model)) {
            EXPECT_NEAR(SectorMean([&](long i) { return HeteroTotal(c.model, 0, i); }) / s.m_LoadC, 1.0, c.tol);
            EXPECT_NEAR(SectorMean([&](long i) { return HeteroTotal(c.model, 1, i); }) / s.m_LoadCB, 1.0, c.tol);
        } else if (c.model == 4 || c.model == 5) {
            // The competent part by the grid average; the incompetent part
            // exactly between the entered radii (the grid's trapezoids come
            // within 2e-5 of that).
            const double m = c.model == 4 ? 1.0 : c.n;
            const double competent = SectorMean([&](long i) { return s.m_Conc(i) - m * s.m_Species(i, 2); });
            EXPECT_NEAR(competent / ((1 - s.m_Alpha) * s.m_LoadC), 1.0, c.tol);
            const double y = m * s.m_SigmaA * (s.m_Rbase * s.m_Rbase - s.m_Rmen * s.m_Rmen) / 2.0;
            EXPECT_NEAR(m * s.m_C0 * std::expm1(y) / y / (s.m_Alpha * s.m_LoadC), 1.0, 1e-13);
            EXPECT_NEAR(SectorMean([&](long i) { return s.m_Conc(i); }) / s.m_LoadC, 1.0, 2e-5);
        } else {
            EXPECT_NEAR(SectorMean([&](long i) { return s.m_Conc(i); }) / s.m_LoadC, 1.0, c.tol);
        }
    }
}

TEST_F(SimTest, IdealProfileIsTheClosedForm)
{
    kv::MersenneUniform rng(1);
    kv::SimIdeal(s, rng);
    ASSERT_EQ(s.m_NumPts, 301);
    const double rm = 6.35, rb = 6.65, sig = s.m_SigmaA;
    const double y = sig * (rb * rb - rm * rm) / 2.0;
    // The sector average of c0 exp(sigma (r^2 - rm^2)/2) is c0 (e^y - 1)/y.
    EXPECT_NEAR(s.m_C0 * std::expm1(y) / y, 1e-6, 1e-20);
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = rm + i * 0.001;
        ASSERT_NEAR(s.m_R(i), r, 1e-12);
        ASSERT_NEAR(s.m_Conc(i) / (s.m_C0 * std::exp(sig * (r * r - rm * rm) / 2.0)), 1.0, 1e-12);
    }
    EXPECT_DOUBLE_EQ(s.m_R(300), 6.65);
    // The grid's trapezoids come within 2e-5 of the exact average.
    EXPECT_NEAR(SectorMean([&](long i) { return s.m_Conc(i); }) / 1e-6, 1.0, 2e-5);
}

TEST_F(SimTest, DensityTimesVbarOfOneGivesTheFlatProfile)
{
    // rho vbar = 1: sigma = 0, no sedimentation; the closed forms are 0/0 at
    // that point and give their limit.
    s.m_Density = 1.25;
    s.m_Vbar = 0.8;
    s.m_Alpha = 0.2;
    Derive();
    ASSERT_EQ(s.m_SigmaA, 0.0);
    kv::gSimK1 = 1e-30;  // no association: every model is one flat species
    for (int model : {0, 1, 2, 4, 5, 9}) {
        SCOPED_TRACE("model " + std::to_string(model));
        kv::MersenneUniform rng(1);
        kv::RunProfileGenerator(s, model, rng);
        for (long i = 0; i < s.m_NumPts; ++i) ASSERT_NEAR(s.m_Conc(i) / 1e-6, 1.0, 1e-6);
    }
    kv::MersenneUniform rng(1);
    kv::SimIdeal(s, rng);
    EXPECT_EQ(s.m_C0, 1e-6);
}

TEST_F(SimTest, NonidealProfileSolvesItsEquationAtEveryPoint)
{
    // c = c0 exp(sigma (r^2 - r0^2)/2 - 2 B M (c - c0)), for B*M up to 100
    // (where the term reaches the order of one).
    for (double bm : {0.0, 0.01, 10.0, 100.0}) {
        SCOPED_TRACE("B*M " + std::to_string(bm));
        s.m_NonId = bm;
        kv::MersenneUniform rng(1);
        kv::SimNonIdeal(s, rng);
        const double c0 = s.m_Conc(0), r0 = s.m_R(0), k = 2.0 * bm * s.m_MW;
        for (long i = 0; i < s.m_NumPts; ++i) {
            const double r = s.m_R(i), c = s.m_Conc(i);
            ASSERT_NEAR(c0 * std::exp(s.m_SigmaA * (r * r - r0 * r0) / 2.0 - k * (c - c0)) / c, 1.0, 1e-12);
        }
        EXPECT_NEAR(kv::CavgNonIdeal(s, c0) / 1e-6, 1.0, 1e-6);
    }
}

TEST_F(SimTest, MonomerNmerAgainstTheClosedForm)
{
    // With 301 points the reference radius is grid point 200, where the
    // monomer is c1; at every point the N-mer is K c^N of the monomer there,
    // and at the meniscus the total is a0 + N K a0^N with
    // a0 = c1 exp(sigma (r0^2 - rref^2)/2).
    for (int n : {2, 3}) {
        s.m_N1mer = static_cast<std::int16_t>(n);
        kv::MersenneUniform rng(1);
        kv::SimNmer(s, rng);
        const double k = kv::gSimK1;
        const double c1 = s.m_Species(200, 0);
        const double r0 = s.m_R(0), rref = s.m_R(200);
        const double a0 = c1 * std::exp(s.m_SigmaA * (r0 * r0 - rref * rref) / 2.0);
        EXPECT_NEAR(s.m_Species(0, 0) / a0, 1.0, 1e-12);
        EXPECT_NEAR(s.m_Conc(0) / (a0 + n * k * std::pow(a0, n)), 1.0, 1e-12);
        for (long i = 0; i < s.m_NumPts; ++i) {
            ASSERT_NEAR(s.m_Species(i, 1) / (k * std::pow(s.m_Species(i, 0), n)), 1.0, 1e-11);
            ASSERT_NEAR(s.m_Conc(i) / (s.m_Species(i, 0) + n * s.m_Species(i, 1)), 1.0, 1e-14);
        }
    }
}

TEST_F(SimTest, IncompetentSpeciesLeavesTheEntriesAsTheyWere)
{
    s.m_N1mer = 3;
    kv::MersenneUniform rng(1);
    kv::SimIncomp(s, 5, rng);
    EXPECT_EQ(s.m_LoadC, 1e-6);
    EXPECT_EQ(s.m_N2mer, 3);
    // Model 5, N = 3: C = 3 inc + monomer + 3 N-mer; the incompetent N-mer
    // grows from the meniscus as exp(3 sigma (r^2 - rm^2)/2).
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        ASSERT_NEAR(s.m_Conc(i) / (3 * s.m_Species(i, 2) + s.m_Species(i, 0) + 3 * s.m_Species(i, 1)), 1.0, 1e-14);
        ASSERT_NEAR(s.m_Species(i, 2) / (s.m_C0 * std::exp(3 * s.m_SigmaA * (r * r - 6.35 * 6.35) / 2.0)), 1.0,
                    1e-12);
    }
}

TEST_F(SimTest, IsodesmicProfileStaysBelowThePoleOrSaysWhy)
{
    // ln K = 16: strongly associated but resolved by the grid; K x < 1
    // everywhere and the meniscus total is x0/(1 - K x0)^2 of the meniscus
    // monomer, which the total fixes: x0 solves C0 (1 - K x)^2 = x.
    kv::gSimK1 = std::exp(16.0);
    kv::MersenneUniform rng(1);
    kv::SimIsoD(s, rng);
    const double k = kv::gSimK1, c0 = s.m_Conc(0);
    // Smaller root of K^2 C0 x^2 - (2 K C0 + 1) x + C0 = 0.
    const double b = 2 * k * c0 + 1;
    const double x0 = (b - std::sqrt(b * b - 4 * k * k * c0 * c0)) / (2 * k * k * c0);
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        const double x = x0 * std::exp(s.m_SigmaA * (r * r - 6.35 * 6.35) / 2.0);
        ASSERT_LT(k * x, 1.0);
        ASSERT_NEAR(s.m_Conc(i) / (x / ((1 - k * x) * (1 - k * x))), 1.0, 1e-6);
    }
    EXPECT_NEAR(kv::CavgIsoD(s, x0) / 1e-6, 1.0, 2e-6);

    // ln K = 18: the loading concentration would need K x within one grid
    // step's change of 1 at the base; the run stops with a message.
    kv::gSimK1 = std::exp(18.0);
    try {
        kv::SimIsoD(s, rng);
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_STREQ(e.what(),
                     "The loading concentration can't be reached with K*c below 1 in the cell: the isodesmic "
                     "profile would pile up at the cell end. Try a smaller K or loading concentration.");
    }
    // A hundredth of the loading concentration brings it back in range.
    s.m_LoadC = 1e-8;
    kv::SimIsoD(s, rng);
    EXPECT_NEAR(SectorMean([&](long i) { return s.m_Conc(i); }) / 1e-8, 1.0, 1e-6);
}

TEST_F(SimTest, IsodesmicWithSmallKIsTheIdealExponential)
{
    kv::gSimK1 = std::exp(-20.0);
    kv::MersenneUniform rng(1);
    kv::SimIsoD(s, rng);
    for (long i = 1; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        ASSERT_NEAR(s.m_Conc(i) / (s.m_Conc(0) * std::exp(s.m_SigmaA * (r * r - 6.35 * 6.35) / 2.0)), 1.0, 1e-12);
    }
}

TEST(SimGrid, PointsFromTheRadii)
{
    EXPECT_EQ(kv::SimGridPoints(6.35, 6.65, 0.001), 301);
    EXPECT_EQ(kv::SimGridPoints(5.8, 7.2, 0.001), 1401);
}

TEST_F(SimTest, OnePointGridEndsTheRunWithAnError)
{
    s.m_NumPts = 1;
    kv::MersenneUniform rng(1);
    for (int model : {1, 2, 9}) EXPECT_THROW(kv::RunProfileGenerator(s, model, rng), kv::RuntimeError);
}

}  // namespace
}  // namespace kvtest
