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

// One parameter set of the mass test; what it leaves out is the window's
// default.
struct MassCase {
    int model;
    double lnK = 12;
    double rmen = 6.35, rbase = 6.65;
    double speed = 16000;
    double density = 1.0;  // 1.5 with vbar 0.73 floats the solute (sigma < 0)
    double nonId = 0.01;
    int n = 2;
    double mwB = 60000;
};

// Defaults, strong association, wide cells at high speed, floating solutes,
// the isodesmic model up to its pole, and bases between grid points (the
// grid ends 0.4 of a step before the base, or 0.4 beyond it).
const MassCase kMassCases[] = {
    {.model = 0},
    {.model = 0, .rmen = 5.9, .rbase = 7.2, .speed = 24000},
    {.model = 0, .rbase = 6.6506},
    {.model = 1},
    {.model = 1, .nonId = 100},
    {.model = 1, .density = 1.5, .nonId = 1},
    {.model = 1, .rmen = 5.9, .rbase = 7.2, .speed = 24000, .nonId = 10},
    {.model = 1, .rbase = 6.6504},
    {.model = 2},
    {.model = 2, .lnK = 40, .rmen = 5.9, .rbase = 7.2, .speed = 24000, .n = 4},
    {.model = 2, .lnK = 25, .density = 1.5, .n = 4},
    {.model = 2, .lnK = 20, .rbase = 6.6506},
    {.model = 3},
    {.model = 3, .lnK = 30, .rmen = 5.9, .rbase = 7.2, .speed = 24000},
    {.model = 4},
    {.model = 4, .lnK = 20, .density = 1.5, .n = 3},
    {.model = 5},
    {.model = 5, .lnK = 20, .rmen = 5.9, .rbase = 7.2, .speed = 24000, .n = 3},
    {.model = 9},
    {.model = 9, .lnK = 16},
    {.model = 9, .lnK = 17},
    {.model = 9, .lnK = 18},
    {.model = 9, .lnK = 20},
    {.model = 9, .lnK = 25},
    {.model = 9, .lnK = 18, .density = 1.5},
    {.model = 9, .lnK = -5},
    {.model = 9, .lnK = 16, .rmen = 5.9, .rbase = 7.2, .speed = 24000},
    {.model = 9, .lnK = 16, .rbase = 6.6504},
    {.model = 9, .lnK = 12, .rbase = 6.6506},
    {.model = 6},
    {.model = 6, .lnK = 15, .rmen = 5.9, .rbase = 7.2, .mwB = 35000},
    {.model = 6, .lnK = 20, .density = 1.5},
    {.model = 6, .lnK = 15, .rbase = 6.6506, .mwB = 35000},
    {.model = 7, .lnK = 18},
    {.model = 8, .lnK = 16},
    {.model = 8, .lnK = 14, .rmen = 5.9, .rbase = 7.2, .speed = 24000},
    {.model = 10},
    {.model = 10, .lnK = 20, .n = 3},
    {.model = 10, .lnK = 30, .density = 1.5, .n = 4},
    // A one-point grid: the base less than half a step beyond the meniscus.
    // The cell is still the one between the entered radii.
    {.model = 0, .rbase = 6.3504},
    {.model = 1, .rbase = 6.3504},
    {.model = 2, .rbase = 6.3504},
    {.model = 9, .lnK = 16, .rbase = 6.3504},
    {.model = 6, .rbase = 6.3504},
};

class MassTest : public SimTest {
protected:
    // The noise-free profile of a one-component model at any radius in the
    // cell, rebuilt from the values written at one grid point: the species at
    // the meniscus (point 0), the meniscus total of the nonideal model, and
    // for the isodesmic model the total where it is largest.
    double Total(int model, double r) const
    {
        const double sig = s.m_SigmaA, n = s.m_N1mer, xi = (r * r - s.m_Rmen * s.m_Rmen) / 2.0;
        switch (model) {
        case 0: return s.m_Conc(0) * std::exp(sig * xi);
        case 1: {
            const double c0 = s.m_Conc(0), k = 2.0 * s.m_NonId * s.m_MW;
            return std::exp(NonIdealLogConc(std::log(c0) + k * c0 + sig * xi, k));
        }
        case 9: return Isodesmic(r);
        default: {
            // Slot 2: the M-mer (model 3) or the incompetent species, a
            // monomer (model 4) or an N-mer (model 5); q monomer units each.
            const double q = model == 3 ? s.m_N2mer : model == 4 ? 1.0 : model == 5 ? n : 0.0;
            return s.m_Species(0, 0) * std::exp(sig * xi) + n * s.m_Species(0, 1) * std::exp(n * sig * xi) +
                   (q == 0 ? 0.0 : q * s.m_Species(0, 2) * std::exp(q * sig * xi));
        }
        }
    }
    // x/(1 - K x)^2 from the total T at grid point j: with y = K x,
    // K T (1 - y)^2 = y, whose smaller root and its gap 1 - y are formed
    // without cancellation; y grows as e^(sigma xi) from there.
    double Isodesmic(double r) const
    {
        long j = 0;
        for (long i = 1; i < s.m_NumPts; ++i)
            if (s.m_Conc(i) > s.m_Conc(j)) j = i;
        const double k = kv::gSimK1, kt = k * s.m_Conc(j), root = std::sqrt(4.0 * kt + 1.0);
        const double yj = 2.0 * kt / (2.0 * kt + 1.0 + root), gapj = (1.0 + root) / (2.0 * kt + 1.0 + root);
        const double e = s.m_SigmaA * (r - s.m_R(j)) * (r + s.m_R(j)) / 2.0;
        const double gap = gapj * std::exp(e) - std::expm1(e);
        return yj * std::exp(e) / k / (gap * gap);
    }
    // Total A (which = 0) or B (which = 1) of a two-component model at any
    // radius, from the species written at the meniscus (point 0).
    double HeteroTotalAt(int model, int which, double r) const
    {
        const kv::HeteroModel hm(s, model);
        const double xi = (r * r - s.m_Rmen * s.m_Rmen) / 2.0;
        double t = 0;
        for (int j = 0; j < hm.count; ++j) {
            const auto& sp = hm.species[static_cast<std::size_t>(j)];
            const double conc0 = s.m_Species(0, j) / (sp.unitsA * s.m_ExtCoeff + sp.unitsB * s.m_ExtCoeffB);
            const double units = which == 0 ? sp.unitsA : sp.unitsB;
            t += units * conc0 * std::exp((sp.unitsA * s.m_SigmaA + sp.unitsB * s.m_SigmaB) * xi);
        }
        return t;
    }
    void Run(const MassCase& c)
    {
        s = kv::SimState();
        s.m_RMS = 0;
        s.m_Rmen = c.rmen;
        s.m_Rbase = c.rbase;
        s.m_Speed = c.speed;
        s.m_Density = c.density;
        s.m_NonId = c.nonId;
        s.m_N1mer = static_cast<std::int16_t>(c.n);
        s.m_N2mer = static_cast<std::int16_t>(c.n + 1);
        s.m_MWB = c.mwB;
        s.m_LoadCB = 2e-6;
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(c.lnK);
        Derive();
        kv::MersenneUniform rng(1);
        kv::RunProfileGenerator(s, c.model, rng);
    }
};

TEST_F(MassTest, ExactCellAverageOfTheNoiseFreeProfileIsTheLoadingConcentration)
{
    // The quadrature is good to about 1e-11 and the written values to a few
    // 1e-16 (times 1/(1 - K x) at the base for the isodesmic model, at most
    // 3e5 here); every case meets the loading concentration to 1e-11, so the
    // promised 1e-8 is a clear margin and any grid rule misses it by far.
    for (const MassCase& c : kMassCases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " lnK " + std::to_string(c.lnK) + " cell " +
                     std::to_string(c.rmen) + "-" + std::to_string(c.rbase) + " rpm " + std::to_string(c.speed) +
                     " density " + std::to_string(c.density));
        Run(c);
        if (kv::IsTwoComponentModel(c.model)) {
            EXPECT_NEAR(CellMean([&](double r) { return HeteroTotalAt(c.model, 0, r); }) / s.m_LoadC, 1.0, 1e-8);
            EXPECT_NEAR(CellMean([&](double r) { return HeteroTotalAt(c.model, 1, r); }) / s.m_LoadCB, 1.0, 1e-8);
        } else {
            EXPECT_NEAR(CellMean([&](double r) { return Total(c.model, r); }) / s.m_LoadC, 1.0, 1e-8);
        }
        // The rebuilt profile is the written one at every grid point.
        for (long i = 0; i < s.m_NumPts && !kv::IsTwoComponentModel(c.model); ++i)
            ASSERT_NEAR(Total(c.model, s.m_R(i)) / s.m_Conc(i), 1.0, 1e-9) << "point " << i;
    }
}

TEST_F(MassTest, MonomerNmerWithoutAssociationIsTheIdealProfile)
{
    // K = e^-60: the N-mer is 1e-38 of the monomer, so model 2 describes the
    // ideal profile of model 0, solved the other way round (root finding at
    // the two-thirds radius instead of the closed form at the meniscus).
    const MassCase cells[] = {{.model = 2, .lnK = -60},
                              {.model = 2, .lnK = -60, .rmen = 5.9, .rbase = 7.2, .speed = 24000, .n = 4},
                              {.model = 2, .lnK = -60, .rbase = 6.6506}};
    for (const MassCase& c : cells) {
        SCOPED_TRACE("cell " + std::to_string(c.rmen) + "-" + std::to_string(c.rbase));
        Run({.model = 0, .rmen = c.rmen, .rbase = c.rbase, .speed = c.speed});
        const kv::Array<double> ideal = s.m_Conc;
        Run(c);
        for (long i = 0; i < s.m_NumPts; ++i) ASSERT_NEAR(s.m_Conc(i) / ideal(i), 1.0, 1e-10) << "point " << i;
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
        // The exact averages leave nothing but the root finders' rounding.
        for (long i = 0; i < s.m_NumPts; ++i) ASSERT_NEAR(s.m_Conc(i) / 1e-6, 1.0, 1e-12);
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
        EXPECT_NEAR(kv::CavgNonIdeal(s, c0).ToDouble() / 1e-6, 1.0, 1e-12);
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

TEST_F(SimTest, IsodesmicProfileStaysBelowThePole)
{
    // ln K = 16: strongly associated; K x < 1 everywhere and the meniscus
    // total is x0/(1 - K x0)^2 of the meniscus monomer, which the total fixes:
    // x0 solves C0 (1 - K x)^2 = x.
    kv::gSimK1 = std::exp(16.0);
    kv::MersenneUniform rng(1);
    kv::SimIsoD(s, rng);
    const auto meniscusMonomer = [&] {
        // Smaller root of K^2 C0 x^2 - (2 K C0 + 1) x + C0 = 0, without cancellation.
        const double k = kv::gSimK1, kc = k * s.m_Conc(0);
        return 2.0 * s.m_Conc(0) / (2.0 * kc + 1.0 + std::sqrt(4.0 * kc + 1.0));
    };
    const double k = kv::gSimK1, x0 = meniscusMonomer();
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double r = s.m_R(i);
        const double x = x0 * std::exp(s.m_SigmaA * (r * r - 6.35 * 6.35) / 2.0);
        ASSERT_LT(k * x, 1.0);
        ASSERT_NEAR(s.m_Conc(i) / (x / ((1 - k * x) * (1 - k * x))), 1.0, 1e-9);
    }
    EXPECT_NEAR(kv::CavgIsoD(s, x0).ToDouble() / 1e-6, 1.0, 1e-9);

    // ln K = 18, where the loading concentration needs K x within half a
    // percent of 1 at the base, reached with an independent calculation:
    // x0 = 3.987e-10 M, K x = 0.99583 at the base.
    kv::gSimK1 = std::exp(18.0);
    kv::SimIsoD(s, rng);
    const double x18 = meniscusMonomer();
    EXPECT_NEAR(x18 / 3.987e-10, 1.0, 2e-4);
    EXPECT_NEAR(kv::gSimK1 * x18 * std::exp(s.m_SigmaA * (6.65 * 6.65 - 6.35 * 6.35) / 2.0), 0.99583, 1e-5);
}

TEST_F(SimTest, IsodesmicPoleAtAGridPointBeyondTheBaseSaysSo)
{
    // Base 6.6506: the grid's last point, 6.651, lies 0.0004 cm beyond it.
    // The profile there must stay below its pole, which caps the cell
    // average at about 8e-7 M for ln K = 18: 1e-6 M can't be reached.
    s.m_Rbase = 6.6506;
    Derive();
    kv::gSimK1 = std::exp(18.0);
    kv::MersenneUniform rng(1);
    try {
        kv::SimIsoD(s, rng);
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_STREQ(e.what(),
                     "The loading concentration can't be reached with K*c below 1 at every grid point: the last "
                     "grid point lies beyond the base radius, where the isodesmic profile would reach its pole. "
                     "Try a smaller K or loading concentration.");
    }
    // Half of it can.
    s.m_LoadC = 5e-7;
    kv::SimIsoD(s, rng);
    for (long i = 0; i < s.m_NumPts; ++i) ASSERT_GT(s.m_Conc(i), 0.0);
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

}  // namespace
}  // namespace kvtest
