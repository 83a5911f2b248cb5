// The root finder, the bracket search and the cell average on their own.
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
    const auto [a, b] = kv::BracketRoot(cavg, 1.0, 1.0);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    const auto [c, d] = kv::BracketRoot(cavg, 5.0, 1.0);
    EXPECT_EQ(c, 0.625);
    EXPECT_EQ(d, 1.25);
    // Nothing to bracket from 0 or towards 0 (a competent fraction of 0).
    EXPECT_THROW(kv::BracketRoot(cavg, 0.0, 1.0), kv::RuntimeError);
    EXPECT_THROW(kv::BracketRoot(cavg, 1.0, 0.0), kv::RuntimeError);
}

TEST_F(SimTest, CellAverageOfAConstantIsThatConstant)
{
    for (int n : {2, 301, 1401}) {
        s.m_NumPts = static_cast<std::int16_t>(n);
        kv::FillGrid(s);
        // Exact but for the rounding of r(i)^2 - r(i-1)^2 over one short step.
        EXPECT_NEAR(kv::CellAverage(s, [](long) { return 3e-6; }) / 3e-6, 1.0, 1e-12);
    }
}

TEST(IdealMeniscusFactor, LimitAndValues)
{
    EXPECT_EQ(kv::IdealMeniscusFactor(0.0), 1.0);
    EXPECT_NEAR(kv::IdealMeniscusFactor(1e-12), 1.0 - 0.5e-12, 1e-16);
    EXPECT_NEAR(kv::IdealMeniscusFactor(2.0), 2.0 / (std::exp(2.0) - 1.0), 1e-15);
    EXPECT_NEAR(kv::IdealMeniscusFactor(-2.0), -2.0 / (std::exp(-2.0) - 1.0), 1e-15);
}

}  // namespace
}  // namespace kvtest
