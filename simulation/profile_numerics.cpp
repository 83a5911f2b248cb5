#include "simulation/profile_numerics.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/checked.h"
#include "core/errors.h"
#include "core/format.h"

namespace kv {

void FillGrid(SimState& s)
{
    for (long i = 0; i < s.m_NumPts; ++i) s.m_R(i) = static_cast<double>(i) * s.m_Dr + s.m_Rmen;
}

double TwoThirdsRadius(const SimState& s)
{
    const double r0 = s.m_R(0);
    return r0 + 2.0 * (s.m_R(s.m_NumPts - 1) - r0) / 3.0;
}

double GasDev(UniformSource& rng)
{
    double y1 = 0, y2 = 0, sq = 2;
    while (sq >= 1.0 || sq == 0.0) {
        y1 = 2.0 * static_cast<double>(rng.Next()) - 1.0;
        y2 = 2.0 * static_cast<double>(rng.Next()) - 1.0;
        sq = y1 * y1 + y2 * y2;
    }
    return y1 * std::sqrt(-2.0 * std::log(sq) / sq);
}

// As (r - rref)(r + rref)/2: the difference of two nearby radii is exact,
// where r^2 - rref^2 would keep only the rounding of the squares.
double Xi(double r, double rref) { return (r - rref) * (r + rref) / 2.0; }

double CellHalfSpan(const SimState& s) { return (s.m_Rbase * s.m_Rbase - s.m_Rmen * s.m_Rmen) / 2.0; }

WideReal ExpMeanFactor(double y)
{
    if (y == 0.0) return 1.0;
    return WideReal::Expm1(y) / y;
}

WideReal ExpCellMean(const SimState& s, double k, double rref)
{
    const double xm = Xi(s.m_Rmen, rref);
    const double y = k * CellHalfSpan(s);
    // expm1 keeps the small-y form exact; for |y| >= 1 the difference of the
    // two exponentials loses nothing.
    if (std::fabs(y) < 1.0) return WideReal::Exp(k * xm) * ExpMeanFactor(y);
    return (WideReal::Exp(k * Xi(s.m_Rbase, rref)) - WideReal::Exp(k * xm)) / y;
}

double Zbrent(const std::function<double(double)>& F, double x1, double x2, double tol)
{
    constexpr int kItMax = 100;
    constexpr double kEps = 2.2e-16;  // double precision
    double a = x1, b = x2, c = 0, d = 0, e = 0;
    double fa = F(a), fb = F(b);
    if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) return 0;
    double fc = fb;
    for (int iter = 1; iter <= kItMax; ++iter) {
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * kEps * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double sr = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * xm * sr;
                q = 1.0 - sr;
            } else {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = sr * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (sr - 1.0);
            }
            if (p > 0) q = -q;
            p = std::fabs(p);
            const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
            const double min2 = std::fabs(e * q);
            if (2.0 * p < (min1 < min2 ? min1 : min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > tol1)
            b += d;
        else
            b += (xm >= 0 ? std::fabs(tol1) : -std::fabs(tol1));
        fb = F(b);
    }
    return b;
}

namespace {

// "1.234E-418": the program's exponent form, for any exponent.
std::string WideText(const WideReal& v)
{
    double m = 0;
    std::int64_t k = 0;
    v.Decimal(m, k);
    std::string mantissa = FixedDecimals(m, 3);
    // A mantissa that rounds up to 10.000 moves to the next power of ten.
    if (mantissa.compare(m < 0 ? 1 : 0, 6, "10.000") == 0) {
        mantissa = FixedDecimals(m < 0 ? -1.0 : 1.0, 3);
        ++k;
    }
    std::string digits = std::to_string(k < 0 ? -k : k);
    if (digits.size() < 2) digits.insert(0, "0");
    return mantissa + (k < 0 ? "E-" : "E+") + digits;
}

// "The <what> at <r> cm would be <value>, <why>."
[[noreturn]] void RaiseOutOfRange(std::string_view what, double r, const std::string& value, std::string_view why)
{
    Raise(err::Overflow, "The " + std::string(what) + " at " + FixedDecimals(r, 3) + " cm would be " + value + ", " +
                             std::string(why) + ".");
}

}  // namespace

std::pair<double, double> BracketRoot(const std::function<WideReal(double)>& cavg, double x0, double target,
                                      const std::string& what, double r)
{
    // A start or target of 0 would double 0 for ever.
    if (!(x0 > 0.0) || !(target > 0.0)) Raise(err::InvalidCall);
    double a = x0, b = x0;
    if (cavg(a) > target) {
        do {
            b = a;
            // cavg(b) >= target: the root lies at or below b.
            // Below the normal range the root would lose digits, and the
            // profile formed from it would lose them too.
            if (b < DBL_MIN) RaiseOutOfRange(what, r, "below 2.2E-308 M", "where double precision loses digits");
            a = a / 2.0;
        } while (!(cavg(a) < target));
    } else {
        do {
            a = b;
            if (b == DBL_MAX) RaiseOutOfRange(what, r, "above 1.8E+308 M", "the largest number of double precision");
            b = b > DBL_MAX / 2.0 ? DBL_MAX : 2.0 * b;
        } while (!(cavg(b) > target));
    }
    return {a, b};
}

double SolveCellAverage(const std::function<WideReal(double)>& cavg, double start, double target,
                        const std::string& what, double r)
{
    const auto [a, b] = BracketRoot(cavg, start, target, what, r);
    return Zbrent([&](double x) { return (cavg(x) - target).ToDouble(); }, a, b, 1e-13 * a);
}

double ProfileValue(const WideReal& v, std::string_view what, const char* unit, double r)
{
    if (!(WideReal(DBL_MAX) < v.Abs())) return v.ToDouble();
    RaiseOutOfRange(what, r, WideText(v) + (*unit ? " " : "") + unit,
                    v.Sign() > 0 ? "above the largest number of double precision (1.8E+308)"
                                 : "below the most negative number of double precision (-1.8E+308)");
}

void AddConcentrationNoise(SimState& s, UniformSource& rng)
{
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double g = GasDev(rng);
        const double r = s.m_R(i);
        s.m_Conc(i) = ProfileValue(WideReal(s.m_Conc(i)) + WideReal(g * s.m_RMS) / s.m_ExtCoeff,
                                   "total concentration with noise", "M", r);
        s.m_Signal(i) = ProfileValue(WideReal(s.m_Conc(i)) * s.m_ExtCoeff, "total signal", "", r);
    }
}

WideReal IdealMeniscusFactor(double y)
{
    if (y == 0.0) return 1.0;
    return WideReal(y) / WideReal::Expm1(y);
}

}  // namespace kv
