#include "engine/f_quantile.h"

#include <cmath>

#include "core/checked.h"
#include "core/hooks.h"
#include "core/shared_state.h"

namespace kv {

// Abramowitz and Stegun 26.2.23 (|error| < 4.5e-4), in nested form.
double NORMDEV(double t)
{
    const double num = Add(Mul(Add(Mul(0.010328, t), 0.802853), t), 2.515517);
    const double den = Add(Mul(Add(Mul(Add(Mul(0.001308, t), 0.189269), t), 1.432788), t), 1.0);
    return Sub(t, Div(num, den));
}

// Abramowitz and Stegun 26.6.16, with the literal constants 0.8333333333
// and 0.66666667 in place of 5/6 and 2/3:
//   F = exp(2w),  w = x·sqrt(h + l)/h − (l + 5/6 − 2/(3h))·(r1 − r2)
// where x is the normal deviate exceeded with probability 1 − P,
// l = (x² − 3)/6, r1 = 1/(n − 1), r2 = 1/(m − 1) and h = 2/(r1 + r2).
// For n = 1 or m = 1 the formula divides by zero: the exact quantile is
// returned instead.
double FSTAT(int n, int m, double P)
{
    if (!(P >= 0.5) || !(P < 1.0)) {
        PrintIt(" FSTAT-E P must be > 0.5 and < 1.0");
        return 0.0;
    }
    const double t = Sqrt(Mul(-2.0, Log(Sub(1.0, P))));
    const double x = NORMDEV(t);
    if (n < 1) {
        PrintIt(" FSTAT-F  n must be greater than zero");
        return 0.0;
    }
    if (m < 1) {
        PrintIt(" FSTAT-F m must be greater than zero");
        return 0.0;
    }
    if (n == 1 || m == 1) return ExactFQuantile(n, m, P);
    const double a = m * 0.5, b = n * 0.5;
    const double r2 = Div(1.0, Sub(Add(a, a), 1.0));
    const double r1 = Div(1.0, Sub(Add(b, b), 1.0));
    const double h = Div(2.0, Add(r1, r2));
    const double l = Div(Sub(Mul(x, x), 3.0), 6.0);
    const double w = Sub(Div(Mul(Sqrt(Add(l, h)), x), h),
                         Mul(Sub(Add(l, 0.8333333333), Div(0.66666667, h)), Sub(r1, r2)));
    return Exp(Add(w, w));
}

}  // namespace kv
