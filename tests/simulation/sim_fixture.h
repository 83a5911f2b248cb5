// Shared set-up of the simulation tests: the window's default entries with
// noise 0, an independent cell mean of a profile, and the nonideal profile
// solved on its own.
#pragma once

#include <cmath>
#include <functional>

#include "core/shared_state.h"
#include "simulation/hetero.h"
#include "simulation/sim_state.h"
#include "simulation/simulate.h"
#include "tests/support/kv_test.h"

namespace kvtest {

// u = ln c of the nonideal profile, u + k e^u = rhs (k >= 0), by bisection
// down to neighbouring doubles.
inline double NonIdealLogConc(double rhs, double k)
{
    double hi = rhs, lo = rhs - 1.0;
    while (lo + k * std::exp(lo) >= rhs) lo = rhs - 2.0 * (rhs - lo);
    for (int it = 0; it < 2000; ++it) {
        const double mid = (lo + hi) / 2.0;
        if (mid <= lo || mid >= hi) break;
        (mid + k * std::exp(mid) < rhs ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

class SimTest : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(12.0);
        s.m_RMS = 0;
        Derive();
    }
    // What the run derives from the entries: grid size and sigmas.
    void Derive()
    {
        s.m_NumPts = kv::SimGridPoints(s.m_Rmen, s.m_Rbase, s.m_Dr);
        s.m_SigmaA = kv::ReducedMolecularWeight(s, s.m_MW, s.m_Vbar);
        s.m_SigmaB = kv::ReducedMolecularWeight(s, s.m_MWB, s.m_VbarB);
    }
    // Mean of c(r) over the sector-shaped cell between the entered meniscus
    // and base, 2 int_rm^rb c(r) r dr / (rb^2 - rm^2), by adaptive Simpson
    // quadrature: a check that shares nothing with the closed forms of the
    // simulation. Each piece is refined until its error estimate is below
    // 1e-14 of the whole integral (not of the piece, so that rounding noise
    // in a steep integrand can't drive the refinement for ever); with some
    // thousands of pieces the sum is good to about 1e-11.
    double CellMean(const std::function<double(double)>& c) const
    {
        const auto f = [&](double r) { return c(r) * r; };
        const double a = s.m_Rmen, b = s.m_Rbase, m = (a + b) / 2.0;
        const double fa = f(a), fm = f(m), fb = f(b);
        const double whole = (b - a) / 6.0 * (fa + 4.0 * fm + fb);
        // The three-point estimate of a profile near its pole is far too large
        // a scale; a first pass gives the scale of the second.
        double integral = whole;
        for (int pass = 0; pass < 2; ++pass)
            integral = Simpson(f, a, b, fa, fm, fb, whole, 1e-14 * std::fabs(integral), 40);
        return 2.0 * integral / (b * b - a * a);
    }
    static double Simpson(const std::function<double(double)>& f, double a, double b, double fa, double fm,
                          double fb, double whole, double eps, int depth)
    {
        const double m = (a + b) / 2.0, lm = (a + m) / 2.0, rm = (m + b) / 2.0;
        const double flm = f(lm), frm = f(rm);
        const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm);
        const double right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
        const double diff = left + right - whole;
        // Every piece is split at least 8 times, so that no three-point
        // estimate can pass over the steep rise of a profile near its pole.
        if (depth <= 0 || (depth <= 32 && std::fabs(diff) <= 15.0 * eps)) return left + right + diff / 15.0;
        return Simpson(f, a, m, fa, flm, fm, left, eps, depth - 1) +
               Simpson(f, m, b, fm, frm, fb, right, eps, depth - 1);
    }
    kv::SimState s;
};

}  // namespace kvtest
