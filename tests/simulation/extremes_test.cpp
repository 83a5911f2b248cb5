// Simulations at the edges of the entries: the highest speed in the widest
// cell, equilibrium constants at both ends, the isodesmic profile next to its
// pole. Each either holds its loading concentrations, by an integral the test
// forms itself from the written values, with every value written as the
// nearest double of its exact value (a fewer-digit number or 0 below the
// normal range); or it is refused because a value it would write lies above
// the largest double, or the concentration it solves for has no normal
// double, and the refusal says which.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "simulation/profile_numerics.h"
#include "simulation/profiles.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

// One draw; what it leaves out is the window's default. refusal: the
// expected message, or only its start "The <value> at <r> cm would be " where
// the value it names must lie above the largest double.
struct Extreme {
    int model;
    double speed = 60000, rmen = 5.8, rbase = 7.2;
    double mw = 60000, mwB = 60000;
    double lnK1 = 12, lnK2 = 12, lnK3 = 12;
    int n = 2;
    double load = 1e-6, loadB = 1e-6;
    double nonId = 0.01;
    double ext = 0, extB = 0;  // extinction coefficients where not 0
    double kxBase = 0;  // isodesmic: the load that puts K x at the base here
    const char* refusal = nullptr;
};

const Extreme kExtremes[] = {
    // Ideal: 60000 rpm, 5.8 - 7.2 cm: sigma D = 239; M 175000: sigma D = 696,
    // the meniscus at 2E-306 M; M 183000: 728, the meniscus at 6E-320 M, a
    // double of 14 bits (the profile must not be formed from it); M 200000:
    // 795, the meniscus written as 0.
    {.model = 0},
    {.model = 0, .mw = 175000},
    {.model = 0, .mw = 183000},
    {.model = 0, .mw = 200000},
    // A signal beyond the largest double: 10 M with an extinction coefficient
    // of 1E+308 at 3000 rpm.
    {.model = 0, .speed = 3000, .load = 10, .ext = 1e308, .refusal = "The total signal at 5.800 cm would be "},
    // Nonideal: the meniscus lies at 5E-108 M, and the search's first trial
    // (the loading concentration there) starts Newton's method about e^225
    // above the profile at the base; B*M = 100; M 1E6 with B*M = 10, where
    // the nonideality term holds the profile far below its ideal form.
    {.model = 1},
    {.model = 1, .nonId = 100},
    {.model = 1, .mw = 1e6, .load = 1e-4, .nonId = 10},
    // Monomer - N-mer: constants at both ends; a tetramer spans e^955, far
    // below the range at the meniscus. A monomer of M 500000 hardly
    // associating lies at e^-718 M at the reference radius, two thirds into
    // the cell, where the search for it stops.
    {.model = 2, .lnK1 = -40},
    {.model = 2, .lnK1 = 120},
    {.model = 2, .n = 4},
    {.model = 2, .mw = 500000, .lnK1 = -40,
     .refusal = "The concentration of the monomer at 6.733 cm would be below 2.2E-308 M, where double precision loses "
                "digits."},
    // Monomer - N-mer - M-mer: the trimer spans e^715 at 60000 rpm.
    {.model = 3, .lnK1 = -40, .lnK2 = -40},
    {.model = 3, .speed = 50000, .lnK1 = -40, .lnK2 = -40},
    {.model = 3, .speed = 50000, .lnK1 = 120, .lnK2 = 120},
    {.model = 4, .lnK1 = -40},
    {.model = 4, .lnK1 = 120},
    {.model = 5, .lnK1 = -40},
    {.model = 5, .lnK1 = 120},
    // 4 sigma D = 1268: the incompetent tetramer at the meniscus is about
    // e^-1268 of its value at the base, and written as 0 there.
    {.model = 5, .speed = 50676, .rmen = 5.9, .rbase = 6.81, .mw = 175867, .n = 4},
    // A + B <> AB in 5.9 - 7.2 cm, M(B) 35000: from 46000 rpm e^(sigma_AB D)
    // passes 1e100 and the solver's trial steps overflowed, for any K.
    {.model = 6, .speed = 46000, .rmen = 5.9, .mwB = 35000, .lnK1 = -5},
    {.model = 6, .speed = 46000, .rmen = 5.9, .mwB = 35000},
    {.model = 6, .speed = 50000, .rmen = 5.9, .mwB = 35000, .lnK1 = -40},
    {.model = 6, .rmen = 5.9, .mwB = 35000, .lnK1 = 120},
    {.model = 6, .lnK1 = 120, .loadB = 3e-6},
    // B nearly ideal at 10 M with an extinction coefficient of 1E+308.
    {.model = 6, .speed = 3000, .lnK1 = -40, .load = 10, .loadB = 10, .extB = 1e308,
     .refusal = "The signal of B at 5.800 cm would be "},
    {.model = 7, .speed = 45000, .lnK1 = -40, .lnK2 = -40},
    {.model = 7, .speed = 45000, .lnK1 = 120, .lnK2 = 120},
    {.model = 7, .lnK1 = 120, .lnK2 = 120},
    {.model = 8, .mw = 30000, .mwB = 30000, .lnK1 = -40, .lnK2 = -40, .lnK3 = -40},
    {.model = 8, .mw = 30000, .mwB = 30000, .lnK1 = 120, .lnK2 = 120, .lnK3 = 120},
    {.model = 8, .lnK1 = 120, .lnK2 = 120, .lnK3 = 120},
    // nA <> An, An + B <> AnB: n = 4, ln K1 55, 5010 rpm, 6.094 - 6.682 cm
    // was "could not be matched"; and both ends at 60000 rpm.
    {.model = 10, .speed = 5010, .rmen = 6.094, .rbase = 6.682, .lnK1 = 55, .lnK2 = 8, .n = 4},
    {.model = 10, .mw = 30000, .mwB = 30000, .lnK1 = -40, .lnK2 = -40, .n = 4},
    {.model = 10, .mw = 30000, .mwB = 30000, .lnK1 = 120, .lnK2 = 120, .n = 4},
    {.model = 10, .lnK1 = 120, .lnK2 = 120},
    // Isodesmic: both ends of K at 60000 rpm (ln K 120: K x within 1e-40 of
    // 1 at the base), and K x = 0.99995 at the base.
    {.model = 9, .lnK1 = -40},
    {.model = 9, .lnK1 = 120},
    {.model = 9, .kxBase = 0.99995},
    {.model = 9, .speed = 16000, .rmen = 6.35, .rbase = 6.65, .kxBase = 0.99995},
};

std::string Describe(const Extreme& e)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, "model %d, %.0f rpm, %.3f-%.3f cm, M %.0f/%.0f, ln K %g %g %g, N %d", e.model,
                  e.speed, e.rmen, e.rbase, e.mw, e.mwB, e.lnK1, e.lnK2, e.lnK3, e.n);
    return buf;
}

class ExtremeTest : public SimTest {
protected:
    // An exponential species as written: its values at the grid points, per
    // molar of them (1 for a concentration, else the signal of a molar), and
    // its exponent k, rebuilt at any radius from the grid point where it is
    // largest, so that the exponential is never above 1.
    struct Written {
        std::vector<double> at;
        double per;
        double k;
        double weightA, weightB;  // in total A (or the one total) and total B
    };
    // Its value at r, in long double, whose exponent reaches far below the
    // doubles.
    long double Rebuilt(const Written& w, double r) const
    {
        std::size_t p = 0;
        for (std::size_t i = 1; i < w.at.size(); ++i)
            if (w.at[i] > w.at[p]) p = i;
        const double rp = s.m_R(static_cast<long>(p));
        return w.at[p] * std::exp(static_cast<long double>(w.k) * (r - rp) * (r + rp) / 2.0L);
    }
    std::vector<double> Column(int slot) const
    {
        std::vector<double> v;
        for (long i = 0; i < s.m_NumPts; ++i) v.push_back(slot < 0 ? s.m_Conc(i) : s.m_Species(i, slot));
        return v;
    }
    // The species of the written profile of an exponential model (all but 1 and 9).
    std::vector<Written> Species(int model) const
    {
        const double sa = s.m_SigmaA, sb = s.m_SigmaB, n = s.m_N1mer, m = s.m_N2mer;
        const double ea = s.m_ExtCoeff, eb = s.m_ExtCoeffB;
        switch (model) {
        case 0: return {{Column(-1), 1, sa, 1, 0}};
        case 2: return {{Column(0), 1, sa, 1, 0}, {Column(1), 1, n * sa, n, 0}};
        case 3: return {{Column(0), 1, sa, 1, 0}, {Column(1), 1, n * sa, n, 0}, {Column(2), 1, m * sa, m, 0}};
        case 4: return {{Column(0), 1, sa, 1, 0}, {Column(1), 1, n * sa, n, 0}, {Column(2), 1, sa, 1, 0}};
        case 5: return {{Column(0), 1, sa, 1, 0}, {Column(1), 1, n * sa, n, 0}, {Column(2), 1, n * sa, n, 0}};
        default: break;
        }
        // Two components: the slots hold signals.
        std::vector<Written> w = {{Column(0), ea, sa, 1, 0}, {Column(1), eb, sb, 0, 1}};
        if (model == 10) {
            w.push_back({Column(2), n * ea, n * sa, n, 0});
            w.push_back({Column(3), n * ea + eb, n * sa + sb, n, 1});
            return w;
        }
        for (int j = 1; j <= model - 5; ++j)
            w.push_back({Column(1 + j), ea + j * eb, sa + j * sb, 1, static_cast<double>(j)});
        return w;
    }
    // Each written value is the nearest double of the rebuilt one, to the
    // rounding of the exponents: below the normal range too, where it has
    // fewer digits or is 0.
    void ExpectNearestDoubles(const std::vector<Written>& species) const
    {
        for (std::size_t j = 0; j < species.size(); ++j) {
            const Written& w = species[j];
            for (long i = 0; i < s.m_NumPts; ++i) {
                const long double exact = Rebuilt(w, s.m_R(i));
                const double nearest = static_cast<double>(exact);
                ASSERT_NEAR(w.at[static_cast<std::size_t>(i)], nearest,
                            1e-11 * std::fabs(nearest) + 0x1p-1074)
                    << "species " << j << " at " << s.m_R(i) << " cm, " << static_cast<double>(exact / 0x1p-1074)
                    << " times the smallest double";
            }
        }
    }
    double Total(const std::vector<Written>& species, bool ofB, double r) const
    {
        double t = 0;
        for (const Written& w : species)
            t += (ofB ? w.weightB : w.weightA) * static_cast<double>(Rebuilt(w, r) / w.per);
        return t;
    }
    // Isodesmic, from the total T at the grid point j where it is largest:
    // K T (1 - y)^2 = y gives y = K x there, as its smaller root, and its
    // gap 1 - y, both without cancellation; x grows as e^(sigma xi).
    struct IsoPoint {
        double x, gap;
    };
    IsoPoint Iso(double r) const
    {
        long j = 0;
        for (long i = 1; i < s.m_NumPts; ++i)
            if (s.m_Conc(i) > s.m_Conc(j)) j = i;
        const double kt = kv::gSimK1 * s.m_Conc(j), root = std::sqrt(4.0 * kt + 1.0);
        const double xj = 2.0 * s.m_Conc(j) / (2.0 * kt + 1.0 + root), gapj = (1.0 + root) / (2.0 * kt + 1.0 + root);
        const double e = s.m_SigmaA * (r - s.m_R(j)) * (r + s.m_R(j)) / 2.0;
        return {xj * std::exp(e), gapj * std::exp(e) - std::expm1(e)};
    }
    // Its cell mean: next to the pole exactly, (1/t_b - 1/t_m)/(sigma K D)
    // with the gaps t at the entered base and meniscus; elsewhere, where
    // that difference would cancel, by quadrature of x/(1 - K x)^2.
    double IsoMean(const Extreme& e) const
    {
        const double d = (e.rbase * e.rbase - e.rmen * e.rmen) / 2.0;
        if (Iso(e.rbase).gap < 0.5)
            return (1.0 / Iso(e.rbase).gap - 1.0 / Iso(e.rmen).gap) / (s.m_SigmaA * kv::gSimK1 * d);
        return CellMean([&](double r) {
            const IsoPoint p = Iso(r);
            return p.x / (p.gap * p.gap);
        });
    }
    void Set(const Extreme& e)
    {
        s = kv::SimState();
        s.m_RMS = 0;
        s.m_Speed = e.speed;
        s.m_Rmen = e.rmen;
        s.m_Rbase = e.rbase;
        s.m_MW = e.mw;
        s.m_MWB = e.mwB;
        s.m_N1mer = static_cast<std::int16_t>(e.n);
        s.m_N2mer = static_cast<std::int16_t>(e.n + 1);
        s.m_LoadC = e.load;
        s.m_LoadCB = e.loadB;
        s.m_NonId = e.nonId;
        if (e.ext > 0) s.m_ExtCoeff = e.ext;
        if (e.extB > 0) s.m_ExtCoeffB = e.extB;
        kv::gSimK1 = std::exp(e.lnK1);
        kv::gSimK2 = std::exp(e.lnK2);
        kv::gSimK3 = std::exp(e.lnK3);
        Derive();
        if (e.kxBase > 0) {
            // The mean of x/(1 - K x)^2 for K x = kxBase at the base.
            const double d = (e.rbase * e.rbase - e.rmen * e.rmen) / 2.0, k = kv::gSimK1;
            const double tb = 1.0 - e.kxBase, tm = 1.0 - e.kxBase * std::exp(-s.m_SigmaA * d);
            s.m_LoadC = (1.0 / tb - 1.0 / tm) / (s.m_SigmaA * k * d);
        }
    }
};

TEST_F(ExtremeTest, EachDrawHoldsItsLoadingConcentrationsOrSaysWhatLeavesTheRange)
{
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(Describe(e));
        Set(e);
        kv::MersenneUniform rng(1);
        try {
            kv::RunProfileGenerator(s, e.model, rng);
        } catch (const kv::RuntimeError& err) {
            ASSERT_NE(e.refusal, nullptr) << err.what();
            EXPECT_EQ(err.number(), 6);
            const std::string text = err.what(), start = e.refusal;
            if (start.back() == '.') {
                EXPECT_EQ(text, start);
                continue;
            }
            const std::string tail = ", above the largest number of double precision (1.8E+308).";
            ASSERT_EQ(text.rfind(start, 0), 0u) << text;
            ASSERT_GT(text.size(), start.size() + tail.size()) << text;
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
            // The value it names lies above the largest double, 1.797693E+308.
            const std::string value = text.substr(start.size(), text.size() - tail.size() - start.size());
            const std::size_t at = value.find('E');
            ASSERT_NE(at, std::string::npos) << text;
            const double mantissa = std::stod(value.substr(0, at));
            const long long exponent = std::stoll(value.substr(at + 1));
            EXPECT_TRUE(exponent > 308 || (exponent == 308 && mantissa >= 1.798)) << text;
            continue;
        }
        ASSERT_EQ(e.refusal, nullptr) << "runs, where a refusal was expected";
        if (e.model == 9) {
            EXPECT_NEAR(IsoMean(e) / s.m_LoadC, 1.0, 1e-8);
            if (e.kxBase > 0) {
                EXPECT_NEAR(1.0 - Iso(e.rbase).gap, e.kxBase, 1e-9);
            }
        } else if (e.model == 1) {
            const double c0 = s.m_Conc(0), k = 2.0 * s.m_NonId * s.m_MW, rm = e.rmen;
            const double mean = CellMean([&](double r) {
                return std::exp(NonIdealLogConc(std::log(c0) + k * c0 + s.m_SigmaA * (r * r - rm * rm) / 2.0, k));
            });
            EXPECT_NEAR(mean / s.m_LoadC, 1.0, 1e-8);
        } else {
            const std::vector<Written> species = Species(e.model);
            ExpectNearestDoubles(species);
            EXPECT_NEAR(CellMean([&](double r) { return Total(species, false, r); }) / s.m_LoadC, 1.0, 1e-8);
            if (kv::IsTwoComponentModel(e.model)) {
                EXPECT_NEAR(CellMean([&](double r) { return Total(species, true, r); }) / s.m_LoadCB, 1.0, 1e-8);
            }
        }
    }
}

// The overflowing signal of the ideal profile, by its own closed form:
// epsilon load y / (e^y - 1) at the meniscus, y = sigma D, as a decimal
// exponent.
TEST_F(ExtremeTest, OverflowNamesTheValueItCannotWrite)
{
    const Extreme e = {.model = 0, .speed = 3000, .load = 10, .ext = 1e308};
    Set(e);
    const double y = s.m_SigmaA * (e.rbase * e.rbase - e.rmen * e.rmen) / 2.0;
    const double log10Value = 308.0 + std::log10(10.0 * y / std::expm1(y));
    ASSERT_GT(log10Value, std::log10(DBL_MAX));
    const double exponent = std::floor(log10Value);
    char expected[160];
    std::snprintf(expected, sizeof expected, "The total signal at 5.800 cm would be %.3fE+%.0f",
                  std::pow(10.0, log10Value - exponent), exponent);
    kv::MersenneUniform rng(1);
    try {
        kv::RunProfileGenerator(s, 0, rng);
        FAIL() << "no error";
    } catch (const kv::RuntimeError& err) {
        EXPECT_EQ(std::string(err.what()),
                  std::string(expected) + ", above the largest number of double precision (1.8E+308).");
    }
}

}  // namespace
}  // namespace kvtest
