// Scans of cell 1 approaching sedimentation equilibrium, for the matching
// window: the equilibrium gradient plus a linear disturbance that decays with a
// time constant of 3 h. Used by its scenario test and by the screenshot tool.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace kvtest {

// Scan k (1-based) of cell 1, taken k hours after the start, in the
// absorbance-scan layout (200 points from 6.8 cm).
inline std::string SimulatedScan(int k)
{
    char line[128];
    std::snprintf(line, sizeof line, "R 1 20.0 45000 %7d 0.114E+12 280 1\r\n", 3600 * k);
    std::string text = std::string("Cell 1 simulated approach to equilibrium\r\n") + line;
    for (int j = 0; j < 200; ++j) {
        const double r = 6.8 + 0.002 * j;
        const double eq = 0.2 * std::exp(0.4 * (r * r - 6.8 * 6.8));
        const double c = eq + 0.3 * std::exp(-k / 3.0) * (0.5 - (r - 6.8) / 0.4);
        std::snprintf(line, sizeof line, "%11.4f%15.5f%12.5f\r\n", r, c, 0.005);
        text += line;
    }
    return text;
}

}  // namespace kvtest
