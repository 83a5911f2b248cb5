// A hand-made covariance of four parameters for the cross-correlation tests
// of the plain calculation (tests/fit) and of its window (tests/fitwindows).
#pragma once

#include <string>
#include <vector>

#include "core/shared_state.h"
#include "tests/support/shared_fit.h"

namespace kvtest {

// Covariance of three parameters, coefficients worked by hand:
//   r12 = 3 / sqrt(4 * 9) = 0.5,  r13 = -1.6 / sqrt(4 * 1) = -0.8,  r23 = 0.
// A fourth parameter with variance 0 has r = 0 everywhere, its diagonal too.
// Parameter names "MW", "LnK1", "Offset 1", "Alpha"; all free; critical value 0.6.
inline void SetKnownCovariance()
{
    const std::vector<std::vector<double>> c = {
        {4.0, 3.0, -1.6, 0.0}, {3.0, 9.0, 0.0, 0.0}, {-1.6, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
    const std::vector<std::string> names = {"MW", "LnK1", "Offset 1", "Alpha"};
    kv::gMA = 4;
    kv::gCovar.ReDim(1, 4, 1, 4);
    kv::gIA.ReDim(1, 4);
    kv::gParamNames.ReDim(1, 4);
    for (int i = 1; i <= 4; ++i) {
        kv::gIA(i) = 1;
        kv::gParamNames(i) = names[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= 4; ++j) kv::gCovar(i, j) = c[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
    kv::gCriticalCCC = 0.6;
    kv::gDataWindowProp = 0x00FFF0E0;  // a light blue
    kv::gCovarSingular = false;
    kv::KeepSharedFitAsLast();
}

}  // namespace kvtest
