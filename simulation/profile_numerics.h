// The numerical scheme that every one-component profile generator shares:
// the radial grid, the Gaussian deviate, the noise rule, the exact cell mean
// of an exponential species, the bracket search and Brent's root finder.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"
#include "simulation/wide_real.h"

namespace kv {

// m_R(i) = i * m_Dr + m_Rmen for i = 0 .. m_NumPts - 1.
void FillGrid(SimState& s);

// The reference radius of the models solved two thirds of the way into the
// cell: r0 + 2 (r(n-1) - r0) / 3 on the filled grid.
double TwoThirdsRadius(const SimState& s);

// One standard normal deviate by the polar method. Pairs of uniform values
// are drawn until s = y1^2 + y2^2 lies strictly between 0 and 1 (s = 0 would
// take the logarithm of 0); the second deviate of the pair is discarded.
double GasDev(UniformSource& rng);

// (r^2 - rref^2) / 2, the radial variable of every exponential profile.
double Xi(double r, double rref);

// Half the squared-radius span of the cell, (rb^2 - rm^2)/2, between the
// entered meniscus and base radii: the cell's volume per unit angle and height.
double CellHalfSpan(const SimState& s);

// (e^y - 1)/y, with its limit 1 at y = 0.
WideReal ExpMeanFactor(double y);

// Mean of e^(k xi), xi = Xi(r, rref), over a sector-shaped cell bounded by the
// entered meniscus rm and base rb, exactly: since d xi = r dr,
//   2/(rb^2 - rm^2) * integral_rm^rb e^(k xi) r dr = (e^(k xi_b) - e^(k xi_m)) / (k D)
//   = e^(k xi_m) (e^(k D) - 1)/(k D),   D = CellHalfSpan.
// The cell average of any sum of exponential species is that sum with each
// e^(k xi) replaced by this mean.
WideReal ExpCellMean(const SimState& s, double k, double rref);

// Brent's method (inverse quadratic interpolation with bisection) for a root
// of F between x1 and x2 to the absolute tolerance tol, at most 100
// iterations; the tolerance is never finer than 4.4e-16 |x| (double
// precision). Returns 0 when F(x1) and F(x2) have the same strict sign, and
// the last estimate after 100 iterations.
double Zbrent(const std::function<double(double)>& F, double x1, double x2, double tol);

// Brackets the root of cavg(x) = target from the start value x0 > 0: halves
// downward while the cell average lies above the target, else doubles upward
// until it lies above. Returns (a, b) with cavg(a) <= target <= cavg(b). The
// root is the concentration what at radius r, from which the whole profile
// is formed: where the search finds it below the smallest normal double
// (where a double keeps fewer digits) or above the largest double, the run
// ends with error 6 and "The <what> at <r> cm would be below 2.2E-308 M,
// where double precision loses digits." or "... would be above 1.8E+308 M,
// the largest number of double precision."
std::pair<double, double> BracketRoot(const std::function<WideReal(double)>& cavg, double x0, double target,
                                      const std::string& what, double r);

// The root of cavg(x) = target: bracketed from the start value, then Brent's
// method to 1e-13 of the bracket's lower end, relative to the root itself (a
// strongly associating system has a reference monomer concentration far below
// the loading concentration). Brent sees cavg(x) - target as the nearest
// double, which far from the root only its sign matters for.
double SolveCellAverage(const std::function<WideReal(double)>& cavg, double start, double target,
                        const std::string& what, double r);

// What the written profile holds for v, a value of the simulated profile at
// radius r (a concentration in M when unit is "M", else a signal): the
// nearest double, which is v with all its digits in the normal range, and a
// fewer-digit number or 0 below 2.2E-308, as double arithmetic rounds there
// (off by less than 5E-324 in absolute terms). A magnitude above the largest
// double has no number to write, and the run ends with error 6 and the
// message "The <what> at <r> cm would be <v> <unit>, above the largest number
// of double precision (1.8E+308)." (for a negative v: "below the most
// negative number of double precision (-1.8E+308).").
double ProfileValue(const WideReal& v, std::string_view what, const char* unit, double r);

// Adds one deviate per grid point, in index order, to the noise-free total
// concentrations already in m_Conc: m_Conc(i) += g * m_RMS / m_ExtCoeff, and
// m_Signal(i) = m_Conc(i) * m_ExtCoeff, both through ProfileValue. (A noise
// level of 0 still draws.)
void AddConcentrationNoise(SimState& s, UniformSource& rng);

// y / (e^y - 1), with its limit 1 at y = 0: the factor that turns a loading
// concentration into the meniscus concentration of an ideal exponential
// profile (y = sigma (rb^2 - rm^2) / 2). A flat profile (sigma = 0) gives 1.
WideReal IdealMeniscusFactor(double y);

}  // namespace kv
