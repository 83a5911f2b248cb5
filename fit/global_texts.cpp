#include "fit/global_texts.h"

#include <cmath>

#include "core/checked.h"
#include "core/format.h"

namespace kv {
namespace {

// FormatForDisplay of a value that may fail to compute.
template <class F>
std::string Shown(F compute)
{
    try {
        return FormatForDisplay(compute());
    } catch (const RuntimeError&) {
        return "n/a";
    }
}

// A stored ln K in the K display format; empty for an unknown format.
std::string KText(double lnK, int kFormat)
{
    switch (kFormat) {
    case 0: return FormatForDisplay(lnK);
    case 1: return Shown([&] { return Div(lnK, std::log(10.0)); });
    case 2: return Shown([&] { return Exp(lnK); });
    default: return {};
    }
}

}  // namespace

std::array<std::string, kGlobalTextCount> GlobalDisplayTexts(const FitParamsRecord& p, const GlobalDisplay& d)
{
    std::array<std::string, kGlobalTextCount> t;
    auto at = [&](GlobalText g) -> std::string& { return t[static_cast<std::size_t>(g)]; };
    if (d.useBuoyantMW) {
        at(GlobalText::MWB) = FormatForDisplay(p.MWB);
        at(GlobalText::MWB2) = FormatForDisplay(p.MWB2);
    } else {
        at(GlobalText::MWB) = Shown([&] { return Div(p.MWB, 1.0 - d.vbar * d.density); });
        at(GlobalText::MWB2) = Shown([&] { return Div(p.MWB2, 1.0 - d.vbarB * d.density); });
    }
    at(GlobalText::N1mer) = FormatForDisplay(p.N1mer);
    at(GlobalText::N2mer) = FormatForDisplay(p.N2mer);
    at(GlobalText::LnK1) = KText(p.LnK1, d.kFormat);
    at(GlobalText::LnK2) = d.constrainKRatios ? FormatForDisplay(p.LnK2) : KText(p.LnK2, d.kFormat);
    at(GlobalText::LnK3) = d.constrainKRatios ? FormatForDisplay(p.LnK3) : KText(p.LnK3, d.kFormat);
    at(GlobalText::VirialC) = FormatForDisplay(p.VirialC);
    at(GlobalText::Alpha) = FormatForDisplay(p.Alpha);
    return t;
}

void ShowGlobalTexts(const std::array<std::string, kGlobalTextCount>& texts)
{
    for (int g = 0; g < kGlobalTextCount; ++g)
        if (!texts[static_cast<std::size_t>(g)].empty())
            fitWindow().SetGlobalText(static_cast<GlobalText>(g), texts[static_cast<std::size_t>(g)]);
}

}  // namespace kv
