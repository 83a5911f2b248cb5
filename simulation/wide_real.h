// A real number with a double's 53-bit significand and an exponent without
// practical bounds: value = m * 2^e, m = 0 or 0.5 <= |m| < 1.
//
// A simulated species is an amount times an exponential of the radius, and
// each factor may leave the double range long before their product does
// (e^800 times 1e-320 is an ordinary 1e27). Kept as WideReal, the factors are
// multiplied out first and the product is checked once, where it is written.
//
// Multiplication, division, addition and subtraction round exactly as the
// same double operation does whenever the double result is a normal number
// (scaling by a power of two is exact), and Exp, Expm1, Pow and Log are the
// library's functions wherever those stay in range; so a computation whose
// every step stays in the normal double range gives the same bits as plain
// doubles, and only the steps that would overflow or underflow differ.
#pragma once

#include <cstdint>

namespace kv {

class WideReal {
public:
    WideReal() = default;
    // Any finite double; infinity or NaN raises error 6 (Overflow).
    WideReal(double x);  // NOLINT(google-explicit-constructor): doubles mix freely

    // e^x, and e^x - 1 (std::exp and std::expm1 where their results are
    // normal doubles).
    static WideReal Exp(double x);
    static WideReal Expm1(double x);

    // this^n for this >= 0 (std::pow where this and the result are normal
    // doubles); 0 to a negative power raises error 5.
    WideReal Pow(double n) const;
    // Natural logarithm of this > 0 (std::log for a normal double); error 5
    // for 0 or a negative number.
    double Log() const;

    int Sign() const { return m_ > 0 ? 1 : m_ < 0 ? -1 : 0; }
    WideReal Abs() const;
    // 0, or a magnitude between the smallest and the largest normal double.
    bool IsNormalDouble() const;
    // The nearest double: +-DBL_MAX beyond the range, a subnormal or 0 below it.
    double ToDouble() const;
    // Decimal form m * 10^k with 1 <= |m| < 10 (m = 0, k = 0 for zero).
    void Decimal(double& mantissa, std::int64_t& exponent10) const;

    friend WideReal operator*(const WideReal& a, const WideReal& b);
    // Division by zero raises error 11 (0/0 error 6), as the checked Div.
    friend WideReal operator/(const WideReal& a, const WideReal& b);
    friend WideReal operator+(const WideReal& a, const WideReal& b);
    friend WideReal operator-(const WideReal& a, const WideReal& b);
    friend WideReal operator-(const WideReal& a);
    friend bool operator==(const WideReal& a, const WideReal& b);
    friend bool operator<(const WideReal& a, const WideReal& b);
    friend bool operator>(const WideReal& a, const WideReal& b) { return b < a; }
    friend bool operator<=(const WideReal& a, const WideReal& b) { return !(b < a); }
    friend bool operator>=(const WideReal& a, const WideReal& b) { return !(a < b); }

private:
    static WideReal Scaled(double m, std::int64_t e);
    double m_ = 0;
    std::int64_t e_ = 0;
};

}  // namespace kv
