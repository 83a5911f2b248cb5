// A double whose every operation is checked.
//
// The model equations are written with CDbl so that they read like the
// formulas above them while every step raises at once (core/checked.h):
// an overflow, 0/0 or an infinite intermediate is error 6, x/0 error 11, the
// log of a non-positive value or an invalid power error 5. Operators keep
// C++'s left-to-right order, so `a * b * c` is evaluated as (a·b)·c, the
// order the formula is written in.
#pragma once

#include "core/checked.h"

namespace kv {

struct CDbl {
    double v = 0.0;
    constexpr CDbl() = default;
    constexpr CDbl(double x) : v(x) {}  // implicit: constants mix freely
};

inline CDbl operator+(CDbl a, CDbl b) { return Add(a.v, b.v); }
inline CDbl operator-(CDbl a, CDbl b) { return Sub(a.v, b.v); }
inline CDbl operator*(CDbl a, CDbl b) { return Mul(a.v, b.v); }
inline CDbl operator/(CDbl a, CDbl b) { return Div(a.v, b.v); }
inline CDbl operator-(CDbl a) { return CDbl(-a.v); }

inline CDbl Exp(CDbl x) { return Exp(x.v); }
inline CDbl Log(CDbl x) { return Log(x.v); }
inline CDbl Pow(CDbl a, CDbl b) { return Pow(a.v, b.v); }
inline CDbl Sqrt(CDbl x) { return Sqrt(x.v); }

}  // namespace kv
