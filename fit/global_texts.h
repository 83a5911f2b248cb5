// The texts of the global entry boxes: the stored global parameters in the
// units the display options ask for (buoyant or true molar masses, ln K,
// log10 K or K; K2 and K3 as the ratios themselves while the K ratios are
// constrained).
#pragma once

#include <array>
#include <string>

#include "core/records.h"
#include "fit/fit_window_services.h"

namespace kv {

struct GlobalDisplay {
    bool useBuoyantMW = false;
    double vbar = 0.0, vbarB = 0.0, density = 0.0;
    int kFormat = 0;  // 0 ln K, 1 log10 K, 2 K
    bool constrainKRatios = false;
};

// One text per entry box, by GlobalText. A value that cannot be shown
// (1 - vbar*density = 0, e^lnK beyond a Double) gives "n/a". An element is
// empty when the K format leaves its box unchanged.
std::array<std::string, kGlobalTextCount> GlobalDisplayTexts(const FitParamsRecord& p, const GlobalDisplay& d);

// Sets every global entry box from `texts` (empty ones untouched).
void ShowGlobalTexts(const std::array<std::string, kGlobalTextCount>& texts);

}  // namespace kv
