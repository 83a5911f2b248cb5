// F quantiles: the closed-form approximation for n, m >= 2 and the exact
// quantile where n or m is 1.
#include <cmath>
#include <numbers>

#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "tests/support/kv_test.h"

namespace {

class FQuantileTest : public kvtest::KvTest {};

TEST_F(FQuantileTest, ApproximationMatchesTheWorkedValues)
{
    // Worked values of the approximation, given to the digits shown.
    EXPECT_NEAR(kv::FSTAT(10, 10, 0.95), 2.9857, 0.5e-4);
    EXPECT_NEAR(kv::FSTAT(5, 20, 0.95), 2.7329, 0.5e-4);
    EXPECT_NEAR(kv::NORMDEV(std::sqrt(-2 * std::log(1 - 0.95))), 1.64521, 0.5e-5);
    EXPECT_NEAR(kv::FSTAT(10, 10, 0.5), 0.99999993, 0.5e-8);
    EXPECT_TRUE(log.empty());
}

TEST_F(FQuantileTest, EqualDegreesOfFreedomDropTheSecondTerm)
{
    // n = m: w = x·sqrt(h + l)/h with h = m − 1.
    const double t = std::sqrt(-2 * std::log(1 - 0.9546));
    const double x = kv::NORMDEV(t), h = 49.0, l = (x * x - 3) / 6;
    EXPECT_NEAR(kv::FSTAT(50, 50, 0.9546), std::exp(2 * (std::sqrt(h + l) * x / h)), 1e-14);
}

struct BadArgs {
    int n, m;
    double p;
    const char* line;
};

TEST_F(FQuantileTest, BadArgumentsWriteOneLineAndGiveZero)
{
    const BadArgs cases[] = {
        {5, 5, 1.0, " FSTAT-E P must be > 0.5 and < 1.0"},
        {5, 5, 0.4999, " FSTAT-E P must be > 0.5 and < 1.0"},
        {5, 5, 1.5, " FSTAT-E P must be > 0.5 and < 1.0"},
        {0, 0, 1.5, " FSTAT-E P must be > 0.5 and < 1.0"},
        {0, 5, 0.95, " FSTAT-F  n must be greater than zero"},
        {0, 0, 0.95, " FSTAT-F  n must be greater than zero"},
        {5, 0, 0.95, " FSTAT-F m must be greater than zero"},
    };
    for (const BadArgs& c : cases) {
        log.clear();
        EXPECT_EQ(kv::FSTAT(c.n, c.m, c.p), 0.0);
        EXPECT_EQ(log, std::vector<std::string>{c.line}) << c.n << " " << c.m << " " << c.p;
    }
}

TEST_F(FQuantileTest, OneDegreeOfFreedomGivesTheExactQuantile)
{
    const double pi = std::numbers::pi;
    struct Case {
        int n, m;
        double p, expected, tol;
    };
    const Case cases[] = {
        // Closed forms: F(1,1) is the square of a Cauchy quantile, tan²(πP/2);
        // F(1,2,P) = 2P²/(1 − P²); F(2,1,P) = 1/F(1,2,1 − P).
        {1, 1, 0.95, std::pow(std::tan(pi * 0.95 / 2), 2), 1e-12},
        {1, 1, 0.5, 1.0, 1e-13},
        {1, 1, 0.9546, std::pow(std::tan(pi * 0.9546 / 2), 2), 1e-12},
        {1, 2, 0.99, 2 * 0.99 * 0.99 / (1 - 0.99 * 0.99), 1e-12},
        {2, 1, 0.95, (1 - 0.05 * 0.05) / (2 * 0.05 * 0.05), 1e-12},
        // Tables: t(10, 0.975)² and F(10, 1, 0.95); the chi-square limit 1.959964².
        {1, 10, 0.95, 4.964603, 0.5e-6},
        {10, 1, 0.95, 241.8817, 0.5e-4},
        {1, 1000000, 0.95, 3.841459, 1e-5},
        {1, 30, 0.99, 7.562476, 0.5e-6},
    };
    for (const Case& c : cases) {
        const double f = kv::FSTAT(c.n, c.m, c.p);
        EXPECT_NEAR(f, c.expected, c.tol * std::max(1.0, std::fabs(c.expected))) << c.n << "," << c.m << "," << c.p;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(FQuantileTest, IncompleteBetaAndItsInverse)
{
    // I_x(1, b) = 1 − (1 − x)^b and I_x(a, 1) = x^a.
    EXPECT_NEAR(kv::IncompleteBeta(1, 3, 0.2), 1 - std::pow(0.8, 3), 1e-15);
    EXPECT_NEAR(kv::IncompleteBeta(2.5, 1, 0.7), std::pow(0.7, 2.5), 1e-15);
    EXPECT_NEAR(kv::InverseIncompleteBeta(2.5, 1, std::pow(0.7, 2.5)), 0.7, 1e-15);
    EXPECT_NEAR(kv::InverseIncompleteBeta(0.5, 50000, 0.3), 0.0,
                1e-4);  // mass near 0 for a large b
    const double u = kv::InverseIncompleteBeta(0.5, 50000, 0.3);
    EXPECT_NEAR(kv::IncompleteBeta(0.5, 50000, u), 0.3, 1e-13);
}

}  // namespace
