// Checked floating-point arithmetic and integer conversion.
//
// No infinity or NaN is ever carried on: every step that could produce one
// raises a RuntimeError at once, with the classic numbers:
//   x / 0 (x != 0)             -> 11 Division by zero
//   0 / 0, overflow            -> 6  Overflow
//   log(x <= 0), sqrt(x < 0),
//   invalid pow arguments      -> 5  Invalid procedure call or argument
// Integer conversions round to the nearest whole number, a half to the even
// neighbour (banker's rounding), and raise 6 outside the target range.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/errors.h"

namespace kv {

// Whether e is one of the errors above (5, 6, 11): a value that cannot be
// computed, as opposed to a fault of the program.
inline bool IsArithmeticError(const RuntimeError& e)
{
    return e.number() == err::Overflow || e.number() == err::DivisionByZero || e.number() == err::InvalidCall;
}

// Raises 6 (Overflow) unless x is finite; returns x.
inline double Chk(double x)
{
    if (!std::isfinite(x)) Raise(err::Overflow);
    return x;
}

inline double Add(double a, double b) { return Chk(a + b); }
inline double Sub(double a, double b) { return Chk(a - b); }
inline double Mul(double a, double b) { return Chk(a * b); }

inline double Div(double a, double b)
{
    if (b == 0.0) Raise(a == 0.0 ? err::Overflow : err::DivisionByZero);
    return Chk(a / b);
}

inline double Exp(double x) { return Chk(std::exp(x)); }

inline double Log(double x)
{
    if (!(x > 0.0)) Raise(err::InvalidCall);
    return Chk(std::log(x));
}

inline double Sqrt(double x)
{
    if (x < 0.0) Raise(err::InvalidCall);
    return std::sqrt(x);
}

// a ^ b. A negative base with a non-integral exponent, and 0 to a negative
// power, are invalid calls; a result out of range overflows.
double Pow(double a, double b);

// The C library's pow(a, b), called where the optimiser cannot see the
// arguments. Inlined into a formula with a constant exponent, std::pow(t, 2)
// becomes t·t, which differs from the library's pow in the last bit for about
// one t in a thousand; so the value would depend on the optimisation level
// and on whether the call was inlined. Every pow of the engine (checked and
// unchecked) goes through here: the same value at -O0 and -O2.
double LibraryPow(double a, double b);

// Round half to even, then range-check.
std::int16_t CInt(double x);
std::int32_t CLng(double x);

// Single precision: a value outside the binary32 range overflows.
float CSng(double x);

}  // namespace kv
