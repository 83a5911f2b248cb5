// The wide-exponent number of the profiles: the same bits as double
// arithmetic wherever that stays in range, correct values beyond it, and
// the range check of the written values.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "simulation/profile_numerics.h"
#include "simulation/wide_real.h"

namespace kvtest {
namespace {

using kv::WideReal;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A finite double of full precision (0 may be an underflow, and is left out).
bool IsNormal(double x) { return std::isfinite(x) && std::fabs(x) >= DBL_MIN; }

// The profiles' computations are unchanged by the wide numbers only if each
// operation rounds as the double one does: checked on operands of every size
// and sign, wherever the double result is a normal number.
TEST(WideReal, RoundsAsDoubleArithmeticWithinTheRange)
{
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-1100, 1100);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        const double a = std::ldexp(mant(g), expo(g));
        // The second operand near the first in size half the time, to
        // exercise cancellation in sums and differences.
        const double b = i % 2 ? std::ldexp(mant(g), expo(g)) : a * (1.0 + std::ldexp(mant(g), -(i % 60)));
        if (!IsNormal(a) || !IsNormal(b)) continue;
        const struct {
            double d;
            WideReal w;
        } ops[] = {{a * b, WideReal(a) * b}, {a + b, WideReal(a) + b}, {a - b, WideReal(a) - b},
                   {b == 0 ? 0 : a / b, b == 0 ? WideReal() : WideReal(a) / b}};
        for (const auto& op : ops) {
            if (!IsNormal(op.d)) continue;
            ASSERT_TRUE(op.w.IsNormalDouble()) << a << " " << b;
            ASSERT_TRUE(SameBits(op.w.ToDouble(), op.d)) << a << " " << b;
            ++compared;
        }
    }
    EXPECT_GT(compared, 300000);
    // The functions are the library's where their values are normal.
    for (double x = -708.0; x <= 709.0; x += 0.37) {
        ASSERT_TRUE(SameBits(WideReal::Exp(x).ToDouble(), std::exp(x))) << x;
        ASSERT_TRUE(SameBits(WideReal::Expm1(x).ToDouble(), std::expm1(x))) << x;
        const double c = std::exp(x / 50.0);
        for (double n : {2.0, 3.0, 7.0, 0.5}) {
            if (IsNormal(std::pow(c, n))) {
                ASSERT_TRUE(SameBits(WideReal(c).Pow(n).ToDouble(), std::pow(c, n))) << x;
            }
        }
        ASSERT_TRUE(SameBits(WideReal(c).Log(), std::log(c))) << x;
    }
}

// Beyond the range, against known values: e^1000 = 1.97007111401704699e434,
// e^-1000 = 5.07595889754945677e-435.
TEST(WideReal, ValuesBeyondTheRange)
{
    double m = 0;
    std::int64_t k = 0;
    WideReal::Exp(1000.0).Decimal(m, k);
    EXPECT_EQ(k, 434);
    EXPECT_NEAR(m / 1.97007111401704699, 1.0, 1e-13);
    WideReal::Exp(-1000.0).Decimal(m, k);
    EXPECT_EQ(k, -435);
    EXPECT_NEAR(m / 5.07595889754945677, 1.0, 1e-13);
    EXPECT_NEAR(WideReal::Exp(1000.0).Log(), 1000.0, 1e-12);
    EXPECT_NEAR((WideReal::Exp(800.0) * WideReal::Exp(-800.0)).ToDouble(), 1.0, 1e-13);
    EXPECT_NEAR((WideReal::Exp(1000.0) / WideReal::Exp(999.0)).ToDouble(), std::exp(1.0), 1e-13);
    WideReal(1e-200).Pow(3.0).Decimal(m, k);
    EXPECT_EQ(k, -600);
    EXPECT_NEAR(m, 1.0, 1e-14);
    EXPECT_DOUBLE_EQ((WideReal(1e300) * 1e300 / 1e300).ToDouble(), 1e300);
    // A term below the other's last digit leaves it; equal terms cancel.
    EXPECT_EQ(WideReal::Exp(800.0) + 1.0, WideReal::Exp(800.0));
    EXPECT_EQ((WideReal::Exp(800.0) - WideReal::Exp(800.0)).Sign(), 0);
    EXPECT_TRUE(-WideReal::Exp(800.0) < -1.0);
    EXPECT_TRUE(WideReal::Exp(-800.0) < DBL_MIN);
    EXPECT_TRUE(WideReal(DBL_MAX) < WideReal::Exp(800.0));
    EXPECT_TRUE(WideReal() < WideReal::Exp(-800.0));
}

TEST(WideReal, NormalRangeAndNearestDouble)
{
    EXPECT_TRUE(WideReal(DBL_MIN).IsNormalDouble());
    EXPECT_FALSE((WideReal(DBL_MIN) / 2.0).IsNormalDouble());
    EXPECT_TRUE(WideReal(DBL_MAX).IsNormalDouble());
    EXPECT_FALSE((WideReal(DBL_MAX) * 2.0).IsNormalDouble());
    EXPECT_TRUE(WideReal().IsNormalDouble());
    EXPECT_EQ((WideReal(DBL_MAX) * 2.0).ToDouble(), DBL_MAX);
    EXPECT_EQ((-WideReal(DBL_MAX) * 2.0).ToDouble(), -DBL_MAX);
    EXPECT_EQ(WideReal::Exp(-2000.0).ToDouble(), 0.0);
}

TEST(WideReal, InvalidOperationsRaiseTheCheckedErrors)
{
    const auto number = [](auto f) {
        try {
            f();
        } catch (const kv::RuntimeError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([] { return WideReal(1.0) / 0.0; }), 11);
    EXPECT_EQ(number([] { return WideReal() / 0.0; }), 6);
    EXPECT_EQ(number([] { return WideReal(HUGE_VAL); }), 6);
    EXPECT_EQ(number([] { return WideReal().Pow(-1.0); }), 5);
    EXPECT_EQ(number([] { return WideReal().Log(); }), 5);
    EXPECT_EQ(number([] { return WideReal(-2.0).Log(); }), 5);
}

// A written value is the nearest double: every digit in the normal range,
// and below it the fewer-digit number (or 0) that double arithmetic rounds to,
// ties to even; only a magnitude above the largest double is refused.
TEST(ProfileValue, WritesTheNearestDoubleAndRefusesOnlyAnOverflow)
{
    const auto written = [](const WideReal& v) { return kv::ProfileValue(v, "total signal", "", 6.5); };
    EXPECT_EQ(written(WideReal(1.5e-300)), 1.5e-300);
    EXPECT_EQ(written(WideReal()), 0.0);
    EXPECT_EQ(written(WideReal(DBL_MAX)), DBL_MAX);
    EXPECT_EQ(written(-WideReal(DBL_MAX)), -DBL_MAX);
    // Fewer-digit doubles below the range, each formed by an exact scaling.
    const double tiny = 0x1p-1074;  // the smallest
    for (double x : {DBL_MIN / 4.0, -DBL_MIN / 3.0, 12345.0 * tiny, tiny})
        EXPECT_TRUE(SameBits(written(WideReal(x * 0x1p1000) * 0x1p-1000), x)) << x;
    // Rounding to the nearest multiple of 2^-1074, halves to the even one.
    const struct {
        double multiple, expected;
    } rounding[] = {{0.25, 0.0}, {0.5, 0.0}, {0.75, tiny}, {1.5, 2.0 * tiny}, {2.5, 2.0 * tiny}, {2.75, 3.0 * tiny}};
    for (const auto& c : rounding)
        EXPECT_TRUE(SameBits(written(WideReal(tiny) * c.multiple), c.expected)) << c.multiple;
    EXPECT_TRUE(SameBits(written(-WideReal(tiny) * 0.5), -0.0));
    EXPECT_EQ(written(WideReal::Exp(-1000.0)), 0.0);
    EXPECT_EQ(written(WideReal(9.99996e-200) * 1e-200), 0.0);

    const auto message = [](const WideReal& v, const char* unit) {
        try {
            kv::ProfileValue(v, "concentration of the n-mer", unit, 5.8);
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), 6);
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(WideReal(DBL_MAX) * 2.0, ""),
              "The concentration of the n-mer at 5.800 cm would be 3.595E+308, above the largest number of double "
              "precision (1.8E+308).");
    // 9.99996E+399 shows as 1.000E+400, not 10.000E+399.
    EXPECT_EQ(message(WideReal(9.99996e200) * 1e199, "M"),
              "The concentration of the n-mer at 5.800 cm would be 1.000E+400 M, above the largest number of double "
              "precision (1.8E+308).");
    EXPECT_EQ(message(-WideReal::Exp(1000.0), "M"),
              "The concentration of the n-mer at 5.800 cm would be -1.970E+434 M, below the most negative number of "
              "double precision (-1.8E+308).");
}

}  // namespace
}  // namespace kvtest
