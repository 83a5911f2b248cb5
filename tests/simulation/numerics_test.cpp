// The root finder, the bracket search and the cell mean on their own.
#include <cmath>

#include "core/errors.h"
#include "simulation/profile_numerics.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

TEST(Zbrent, EdgeCases)
{
    const auto f = [](double x) { return x * x - 2.0; };
    // Same strict sign at both ends: 0, with no message.
    EXPECT_EQ(kv::Zbrent(f, 3.0, 3.0, 1e-12), 0.0);
    // A root at the second end is returned at the first test.
    EXPECT_EQ(kv::Zbrent([](double x) { return x - 1.5; }, 0.0, 1.5, 1e-12), 1.5);
    EXPECT_NEAR(kv::Zbrent(f, 0.0, 2.0, 1e-12), std::sqrt(2.0), 1e-9);
}

TEST(BracketRoot, StartOnTheTargetTakesTheDoublingBranch)
{
    int calls = 0;
    const auto cavg = [&](double x) {
        ++calls;
        return x;
    };
    const auto [a, b] = kv::BracketRoot(cavg, 1.0, 1.0, "x", 6.5);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    const auto [c, d] = kv::BracketRoot(cavg, 5.0, 1.0, "x", 6.5);
    EXPECT_EQ(c, 0.625);
    EXPECT_EQ(d, 1.25);
    // Nothing to bracket from 0 or towards 0 (a competent fraction of 0).
    EXPECT_THROW(kv::BracketRoot(cavg, 0.0, 1.0, "x", 6.5), kv::RuntimeError);
    EXPECT_THROW(kv::BracketRoot(cavg, 1.0, 0.0, "x", 6.5), kv::RuntimeError);
}

TEST_F(SimTest, ExpCellMeanIsTheSectorMeanOfTheExponential)
{
    // Against the quadrature of the fixture, on both sides of the switch of
    // forms at |k D| = 1 and far out, for a cell on the grid and one not.
    for (double rb : {6.65, 6.6506}) {
        s.m_Rbase = rb;
        const double d = (rb * rb - 6.35 * 6.35) / 2.0;
        for (double kd : {0.0, 1e-9, 0.999999, 1.000001, -1.000001, 3.6, -3.6, 40.0}) {
            SCOPED_TRACE("base " + std::to_string(rb) + " kD " + std::to_string(kd));
            const double k = kd / d, rref = 6.55;
            const double mean = CellMean([&](double r) { return std::exp(k * (r * r - rref * rref) / 2.0); });
            EXPECT_NEAR(kv::ExpCellMean(s, k, rref).ToDouble() / mean, 1.0, 1e-12);
        }
    }
    EXPECT_EQ(kv::ExpCellMean(s, 0.0, 6.5), 1.0);
}

TEST(IdealMeniscusFactor, LimitAndValues)
{
    EXPECT_EQ(kv::IdealMeniscusFactor(0.0), 1.0);
    EXPECT_NEAR(kv::IdealMeniscusFactor(1e-12).ToDouble(), 1.0 - 0.5e-12, 1e-16);
    EXPECT_NEAR(kv::IdealMeniscusFactor(2.0).ToDouble(), 2.0 / (std::exp(2.0) - 1.0), 1e-15);
    EXPECT_NEAR(kv::IdealMeniscusFactor(-2.0).ToDouble(), -2.0 / (std::exp(-2.0) - 1.0), 1e-15);
}

}  // namespace
}  // namespace kvtest
