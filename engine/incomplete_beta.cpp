// The regularised incomplete beta function and its inverse, for the exact
// quantiles of the F distribution:
//   X ~ F(n, m)  <=>  n·X/(n·X + m) ~ Beta(n/2, m/2),
// so the P-quantile is F = (m/n)·u/(1 − u) with I_u(n/2, m/2) = P.
#include <cmath>

#include "core/checked.h"
#include "engine/f_quantile.h"

namespace kv {

namespace {

// Continued fraction of I_x(a, b) (modified Lentz), converging fast for
// x < (a + 1)/(a + b + 2); the number of terms grows like sqrt(max(a, b)).
double BetaContinuedFraction(double a, double b, double x)
{
    constexpr double kTiny = 1e-300, kEps = 1e-16;
    constexpr int kMaxTerms = 200000;
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0, d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxTerms; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kEps) return h;
    }
    Raise(err::InvalidCall, "Invalid procedure call or argument: incomplete beta did not converge");
}

}  // namespace

double IncompleteBeta(double a, double b, double x)
{
    if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(x <= 1.0)) Raise(err::InvalidCall);
    if (x == 0.0) return 0.0;
    if (x == 1.0) return 1.0;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                                  b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0)) return Chk(front * BetaContinuedFraction(a, b, x) / a);
    return Chk(1.0 - front * BetaContinuedFraction(b, a, 1.0 - x) / b);
}

// Bisection down to adjacent doubles: I_x(a, b) is increasing in x, and the
// bisection needs nothing but that.
double InverseIncompleteBeta(double a, double b, double p)
{
    if (!(p >= 0.0) || !(p <= 1.0)) Raise(err::InvalidCall);
    double lo = 0.0, hi = 1.0;
    if (p == 0.0) return 0.0;
    if (p == 1.0) return 1.0;
    for (int k = 0; k < 4000; ++k) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi) break;
        if (IncompleteBeta(a, b, mid) < p)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2.0;
}

// u = I⁻¹_P(n/2, m/2); when u is above 1/2, 1 − u is found directly from the
// other tail, I_v(m/2, n/2) = 1 − P, so F = (m/n)·(1 − v)/v keeps its digits.
double ExactFQuantile(int n, int m, double P)
{
    if (n < 1 || m < 1 || !(P > 0.0) || !(P < 1.0)) Raise(err::InvalidCall);
    const double a = n / 2.0, b = m / 2.0;
    const double u = InverseIncompleteBeta(a, b, P);
    if (u <= 0.5) return Div(Mul(m, u), Mul(n, Sub(1.0, u)));
    const double v = InverseIncompleteBeta(b, a, 1.0 - P);
    return Div(Mul(m, Sub(1.0, v)), Mul(n, v));
}

}  // namespace kv
