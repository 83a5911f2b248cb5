#include "fit/fit_setup.h"

#include <cmath>
#include <optional>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/format.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "fit/fit_state.h"

namespace kv {

void ApplyModelChoice(int model)
{
    gHeteroModel = IsTwoComponentModel(model);
    gConstrainKRatios = false;
    gUseMassCons = false;
    gCalcLoadConc = false;
}

bool SetupFitSelection()
{
    if (FitBusy()) return false;
    const int model = fitWindow().ModelIndex();
    gNumSets = 0;
    gFitModel = model;
    ApplyModelChoice(model);

    int ticked = 0;
    for (int i = 0; i < gDataSetCount; ++i)
        if (fitWindow().UseDataTicked(i)) ++ticked;
    if (ticked == 0) {
        dialogs().MsgBox("No datasets were chosen to be fitted!", mb::OKOnly, "No Sets Chosen");
        return false;
    }
    // gFitSetIndex has room for 101 fit positions: refuse more before storing any.
    if (ticked > kMaxFitSets) {
        dialogs().MsgBox("No more than 101 datasets can be fitted together!", mb::OKOnly | mb::Exclamation,
                         "Too Many Sets Chosen");
        return false;
    }
    for (int i = 0; i < gDataSetCount; ++i) {
        if (!fitWindow().UseDataTicked(i)) continue;
        gFitSetIndex(gNumSets) = i;
        ++gNumSets;
    }
    gLinkTo.ReDim(0, gNumSets - 1);
    gCellType.ReDim(0, gNumSets - 1);
    for (int r = 0; r < gNumSets; ++r) {
        gLinkTo(r) = r;
        gCellType(r) = 0;
        DataSetRecord& rec = gDataSets(gFitSetIndex(r));
        rec.FileName = rec.FileName.trimmed();
    }
    ShowGlobalParameters();
    SetFitResultAvailable(false);
    return true;
}

std::string TemperatureText(float celsius) { return GeneralDigits(celsius, 7); }

std::string FitRowNameText(const std::string& trimmedName)
{
    if (TextLength(trimmedName) <= 16) return trimmedName;
    return "..." + TextRight(trimmedName, 14);
}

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
std::string KText(double lnK)
{
    switch (gKFormat) {
    case 0: return FormatForDisplay(lnK);
    case 1: return Shown([&] { return Div(lnK, std::log(10.0)); });
    case 2: return Shown([&] { return Exp(lnK); });
    default: return {};
    }
}

}  // namespace

std::array<std::string, kGlobalTextCount> GlobalDisplayTexts()
{
    const FitParamsRecord& p = gFitParams;
    std::array<std::string, kGlobalTextCount> t;
    auto at = [&](GlobalText g) -> std::string& { return t[static_cast<std::size_t>(g)]; };
    if (gUseBuoyantMW) {
        at(GlobalText::MWB) = FormatForDisplay(p.MWB);
        at(GlobalText::MWB2) = FormatForDisplay(p.MWB2);
    } else {
        at(GlobalText::MWB) = Shown([&] { return Div(p.MWB, 1.0 - gVbar * gDensity); });
        at(GlobalText::MWB2) = Shown([&] { return Div(p.MWB2, 1.0 - gVbarB * gDensity); });
    }
    at(GlobalText::N1mer) = FormatForDisplay(p.N1mer);
    at(GlobalText::N2mer) = FormatForDisplay(p.N2mer);
    at(GlobalText::LnK1) = KText(p.LnK1);
    at(GlobalText::LnK2) = gConstrainKRatios ? FormatForDisplay(p.LnK2) : KText(p.LnK2);
    at(GlobalText::LnK3) = gConstrainKRatios ? FormatForDisplay(p.LnK3) : KText(p.LnK3);
    at(GlobalText::VirialC) = FormatForDisplay(p.VirialC);
    at(GlobalText::Alpha) = FormatForDisplay(p.Alpha);
    return t;
}

void ShowGlobalParameters()
{
    const auto texts = GlobalDisplayTexts();
    for (int g = 0; g < kGlobalTextCount; ++g)
        if (!texts[static_cast<std::size_t>(g)].empty())
            fitWindow().SetGlobalText(static_cast<GlobalText>(g), texts[static_cast<std::size_t>(g)]);
}

}  // namespace kv
