#include "simulation/wide_real.h"

#include <cfloat>
#include <cmath>

#include "core/errors.h"

namespace kv {

namespace {

constexpr double kLn2 = 0.69314718055994530942;
// ln 2 in two parts (the first with 32 significant bits, so that n times it is
// exact for |n| < 2^21), for the reduction x - n ln 2 of Exp.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
// Exponents of 2 of the normal doubles, in the m * 2^e form: 0.5 <= m < 1.
constexpr std::int64_t kMinNormalExp = DBL_MIN_EXP;  // -1021
constexpr std::int64_t kMaxNormalExp = DBL_MAX_EXP;  // 1024

}  // namespace

WideReal WideReal::Scaled(double m, std::int64_t e)
{
    WideReal w;
    if (m == 0.0) return w;
    int k = 0;
    w.m_ = std::frexp(m, &k);
    w.e_ = e + k;
    return w;
}

WideReal::WideReal(double x)
{
    if (!std::isfinite(x)) Raise(err::Overflow);
    *this = Scaled(x, 0);
}

WideReal WideReal::Exp(double x)
{
    if (x >= -708.0 && x <= 709.0) return WideReal(std::exp(x));
    // e^x = e^r 2^n with r = x - n ln 2, |r| <= ln 2 / 2. Beyond 2^52 no
    // exponent is meaningful.
    if (!(std::fabs(x) < 4503599627370496.0)) Raise(err::Overflow);
    const double n = std::nearbyint(x / kLn2);
    const double r = (x - n * kLn2Hi) - n * kLn2Lo;
    const WideReal f(std::exp(r));
    return Scaled(f.m_, f.e_ + static_cast<std::int64_t>(n));
}

WideReal WideReal::Expm1(double x)
{
    if (x <= 709.0) return WideReal(std::expm1(x));
    return Exp(x) - WideReal(1.0);
}

WideReal WideReal::Pow(double n) const
{
    if (m_ == 0.0) {
        if (n < 0.0) Raise(err::InvalidCall);
        return n == 0.0 ? WideReal(1.0) : WideReal();
    }
    if (m_ < 0.0 || !std::isfinite(n)) Raise(err::InvalidCall);
    if (IsNormalDouble()) {
        const double p = std::pow(ToDouble(), n);
        if (std::isfinite(p) && p >= DBL_MIN) return WideReal(p);
    }
    // (m 2^e)^n = m^n 2^(e n) for a whole n, m^n as a normal double where it
    // is one; otherwise through the logarithm.
    if (n == std::floor(n) && std::fabs(n) < 1e9) {
        const double pm = std::pow(m_, n);
        const WideReal f = std::isfinite(pm) && pm >= DBL_MIN ? WideReal(pm) : Exp(n * std::log(m_));
        return Scaled(f.m_, f.e_ + e_ * static_cast<std::int64_t>(n));
    }
    return Exp(n * Log());
}

double WideReal::Log() const
{
    if (!(m_ > 0.0)) Raise(err::InvalidCall);
    if (IsNormalDouble()) return std::log(ToDouble());
    return std::log(m_) + static_cast<double>(e_) * kLn2;
}

WideReal WideReal::Abs() const
{
    WideReal w = *this;
    w.m_ = std::fabs(m_);
    return w;
}

bool WideReal::IsNormalDouble() const { return m_ == 0.0 || (e_ >= kMinNormalExp && e_ <= kMaxNormalExp); }

double WideReal::ToDouble() const
{
    if (m_ == 0.0) return 0.0;
    if (e_ > kMaxNormalExp) return m_ > 0 ? DBL_MAX : -DBL_MAX;
    if (e_ < kMinNormalExp - 60) return m_ > 0 ? 0.0 : -0.0;
    return std::ldexp(m_, static_cast<int>(e_));
}

void WideReal::Decimal(double& mantissa, std::int64_t& exponent10) const
{
    mantissa = 0;
    exponent10 = 0;
    if (m_ == 0.0) return;
    const double l10 = std::log10(std::fabs(m_)) + static_cast<double>(e_) * 0.30102999566398119521;
    double k = std::floor(l10);
    double mag = std::pow(10.0, l10 - k);
    if (mag >= 10.0) {
        mag /= 10.0;
        k += 1.0;
    }
    mantissa = m_ < 0 ? -mag : mag;
    exponent10 = static_cast<std::int64_t>(k);
}

WideReal operator*(const WideReal& a, const WideReal& b)
{
    if (a.m_ == 0.0 || b.m_ == 0.0) return WideReal();
    return WideReal::Scaled(a.m_ * b.m_, a.e_ + b.e_);
}

WideReal operator/(const WideReal& a, const WideReal& b)
{
    if (b.m_ == 0.0) Raise(a.m_ == 0.0 ? err::Overflow : err::DivisionByZero);
    if (a.m_ == 0.0) return WideReal();
    return WideReal::Scaled(a.m_ / b.m_, a.e_ - b.e_);
}

WideReal operator+(const WideReal& a, const WideReal& b)
{
    if (a.m_ == 0.0) return b;
    if (b.m_ == 0.0) return a;
    const WideReal& big = a.e_ >= b.e_ ? a : b;
    const WideReal& small = a.e_ >= b.e_ ? b : a;
    const std::int64_t d = small.e_ - big.e_;
    // Below 2^-1100 of the larger term the smaller one can't change its rounding.
    if (d < -1100) return big;
    return WideReal::Scaled(big.m_ + std::ldexp(small.m_, static_cast<int>(d)), big.e_);
}

WideReal operator-(const WideReal& a)
{
    WideReal w = a;
    w.m_ = -a.m_;
    return w;
}

WideReal operator-(const WideReal& a, const WideReal& b) { return a + (-b); }

bool operator==(const WideReal& a, const WideReal& b) { return a.m_ == b.m_ && a.e_ == b.e_; }

bool operator<(const WideReal& a, const WideReal& b)
{
    const int sa = a.Sign(), sb = b.Sign();
    if (sa != sb) return sa < sb;
    if (sa == 0) return false;
    if (a.e_ != b.e_) return sa > 0 ? a.e_ < b.e_ : a.e_ > b.e_;
    return a.m_ < b.m_;
}

}  // namespace kv
