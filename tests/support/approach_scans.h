// Scans of cell 1 approaching sedimentation equilibrium, for the matching
// window: the equilibrium gradient plus a linear disturbance that decays with a
// time constant of 3 h. Used by its scenario test and by the screenshot tool.
#pragma once

#include <cmath>
#include <string>

#include "core/format.h"

namespace kvtest {

// x right-aligned in `width` characters with `decimals` decimals, as "%*.*f"
// writes it in the "C" locale, whatever the locale in force.
inline std::string Column(double x, std::size_t width, int decimals)
{
    const std::string s = kv::FixedDecimals(x, decimals);
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// Scan k (1-based) of cell 1, taken k hours after the start, in the
// absorbance-scan layout (200 points from 6.8 cm).
inline std::string SimulatedScan(int k)
{
    std::string text = "Cell 1 simulated approach to equilibrium\r\n";
    text += "R 1 20.0 45000 " + Column(3600.0 * k, 7, 0) + " 0.114E+12 280 1\r\n";
    for (int j = 0; j < 200; ++j) {
        const double r = 6.8 + 0.002 * j;
        const double eq = 0.2 * std::exp(0.4 * (r * r - 6.8 * 6.8));
        const double c = eq + 0.3 * std::exp(-k / 3.0) * (0.5 - (r - 6.8) / 0.4);
        text += Column(r, 11, 4) + Column(c, 15, 5) + Column(0.005, 12, 5) + "\r\n";
    }
    return text;
}

}  // namespace kvtest
