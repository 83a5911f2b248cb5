// Quantiles of the F distribution.
#pragma once

namespace kv {

// The P-quantile of F(n, m): n numerator and m denominator degrees of
// freedom. For n, m >= 2 the closed-form approximation of Abramowitz and
// Stegun 26.6.16 with the normal deviate of NORMDEV; for n = 1 or m = 1 (where
// that formula divides by zero) the exact quantile. Bad arguments write one
// log line and give 0.
double FSTAT(int n, int m, double P);

// Upper normal deviate for the tail area Q, from t = sqrt(-2 ln Q)
// (Abramowitz and Stegun 26.2.23).
double NORMDEV(double t);

// The exact P-quantile of F(n, m) for any n, m >= 1 and 0 < P < 1, through the
// inverse of the regularised incomplete beta function.
double ExactFQuantile(int n, int m, double P);

// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1, a, b > 0.
double IncompleteBeta(double a, double b, double x);

// The x in [0, 1] with I_x(a, b) = p, 0 <= p <= 1.
double InverseIncompleteBeta(double a, double b, double p);

}  // namespace kv
