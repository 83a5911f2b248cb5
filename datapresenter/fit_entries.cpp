#include "datapresenter/fit_entries.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/common.h"
#include "core/format.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datapresenter/fit_commands.h"
#include "fit/fit_state.h"

namespace kv {
namespace {

const char* const kIllegal = "Illegal Value Entered";
const char* const kEntryTitle = "Parameter Entry Error";

void Refuse(const std::string& text, const std::string& typed)
{
    dialogs().MsgBox(EntryRefusal(text, typed), mb::OKOnly | mb::Exclamation, kEntryTitle);
}

// A fit row whose data set is still loaded: a box's check that runs as the
// focus leaves it while the sets are being unloaded or replaced finds none.
bool InFit(int row)
{
    return row >= 0 && row < gNumSets && gFitSetIndex(row) >= 0 && gFitSetIndex(row) < gDataSetCount;
}

struct RowRule {
    double DataSetRecord::*field;
    enum Kind { Any, Positive, NonNegative } kind;
    bool keepRefusedText;
};

RowRule RuleOf(RowEntry box)
{
    switch (box) {
    case RowEntry::Offset: return {&DataSetRecord::Offset, RowRule::Any, false};
    case RowEntry::RefConc: return {&DataSetRecord::RefConc, RowRule::Positive, false};
    case RowEntry::RefConc2: return {&DataSetRecord::RefConc2, RowRule::Positive, false};
    case RowEntry::ExtCoeff: return {&DataSetRecord::ExtCoeff, RowRule::Any, false};
    case RowEntry::ExtCoeff2: return {&DataSetRecord::ExtCoeff2, RowRule::Any, false};
    case RowEntry::ALoad: return {&DataSetRecord::ALoad, RowRule::NonNegative, false};
    case RowEntry::BLoad: return {&DataSetRecord::BLoad, RowRule::NonNegative, false};
    case RowEntry::Rmen: return {&DataSetRecord::Rmen, RowRule::Any, true};
    case RowEntry::Rbase: return {&DataSetRecord::Rbase, RowRule::Any, true};
    }
    return {&DataSetRecord::Offset, RowRule::Any, false};
}

}  // namespace

// ---------------------------------------------------------------- entries

EntryResult EnterRowValue(RowEntry box, int row, const std::string& typed)
{
    if (!InFit(row)) return {};
    const RowRule rule = RuleOf(box);
    DataSetRecord& d = FitSetRecord(row + 1);
    const std::optional<double> x = ToNumber(typed);
    const bool ok = x && (rule.kind == RowRule::Any || (rule.kind == RowRule::Positive && *x > 0) ||
                          (rule.kind == RowRule::NonNegative && *x >= 0));
    if (!ok) {
        Refuse(kIllegal, typed);
        if (rule.keepRefusedText) return {true, std::nullopt};
        return {true, FormatForDisplay(d.*rule.field)};
    }
    d.*rule.field = *x;
    return {false, FormatForDisplay(d.*rule.field)};
}

void FillDownRowValue(RowEntry box, int row, int lastRow)
{
    double DataSetRecord::*const field = RuleOf(box).field;
    const double v = FitSetRecord(row + 1).*field;
    for (int k = row; k <= lastRow; ++k) FitSetRecord(k + 1).*field = v;
}

EntryResult EnterRunSpeed(int row, const std::string& typed)
{
    if (!InFit(row)) return {};
    DataSetRecord& d = FitSetRecord(row + 1);
    const std::optional<double> x = ToNumber(typed);
    // A speed beyond the 32-bit field is refused like any illegal value.
    if (!x || *x <= 0 || std::nearbyint(*x) > std::numeric_limits<std::int32_t>::max()) {
        Refuse(kIllegal, typed);
        return {true, Format(d.RunSpeed, "#####")};
    }
    d.RunSpeed = static_cast<std::int32_t>(std::nearbyint(*x));
    return {false, Format(d.RunSpeed, "#####")};
}

std::optional<double> EnterTemperature(const std::string& typed)
{
    const std::optional<double> x = ToNumber(typed);
    // At or below absolute zero there is no run temperature (and the
    // factor omega^2/(RT) of the fit would be infinite or of the wrong sign).
    if (!x || *x <= -273.15) {
        Refuse(kIllegal, typed);
        return std::nullopt;
    }
    gTempK = *x + 273.15;
    // Shown as kelvin with at most three decimals, back in degrees C.
    return Val(Format(gTempK, "##.0##")) - 273.15;
}

EntryResult EnterGlobal(ModelGlobal which, const std::string& typed, bool ratiosConstrained)
{
    const std::size_t i = static_cast<std::size_t>(which);
    auto stored = [&](bool refused) -> EntryResult {
        const std::string t = GlobalDisplayTexts()[i];
        if (t.empty()) return {refused, std::nullopt};
        return {refused, t};
    };
    const std::optional<double> x = ToNumber(typed);
    if (!x) {
        Refuse(kIllegal, typed);
        return stored(true);
    }
    const double ln10 = std::log(10.0);
    auto kValue = [&](double& value, const char* message) -> EntryResult {
        if (gKFormat == 2 && *x <= 0) {
            Refuse(message, typed);
            return stored(true);
        }
        if (gKFormat == 0) value = *x;
        else if (gKFormat == 1) value = ln10 * *x;
        else if (gKFormat == 2) value = std::log(*x);
        else return {};  // an unknown format neither stores nor rewrites
        return stored(false);
    };
    auto ratio = [&](double& value, const char* message) -> EntryResult {
        if (*x <= 0) {
            Refuse(message, typed);
            return {true, FormatForDisplay(value)};
        }
        value = *x;
        return {false, FormatForDisplay(value)};
    };
    FitParamsRecord& p = gFitParams;
    switch (which) {
    case ModelGlobal::MWB: p.MWB = gUseBuoyantMW ? *x : *x * (1 - gDensity * gVbar); break;
    case ModelGlobal::MWB2: p.MWB2 = gUseBuoyantMW ? *x : *x * (1 - gDensity * gVbarB); break;
    case ModelGlobal::VirialC: p.VirialC = *x; break;
    case ModelGlobal::N1mer: p.N1mer = *x; break;
    case ModelGlobal::N2mer: p.N2mer = *x; break;
    case ModelGlobal::Alpha: p.Alpha = *x; break;
    case ModelGlobal::LnK1: return kValue(p.LnK1, "K must be >0 !");
    case ModelGlobal::LnK2:
        return ratiosConstrained ? ratio(p.LnK2, "K2/K1 must be greater than 0!")
                                 : kValue(p.LnK2, "K2 must be greater than 0!");
    case ModelGlobal::LnK3:
        return ratiosConstrained ? ratio(p.LnK3, "K3/K1 must be greater than 0!")
                                 : kValue(p.LnK3, "K3 must be greater than 0!");
    }
    return stored(false);
}

// ---------------------------------------------------------------- option boxes

void SetCalcLoadConc(bool on) { gCalcLoadConc = on; }
void SetUseMassCons(bool on) { gUseMassCons = on; }
void SetConstrainKRatios(bool on) { gConstrainKRatios = on; }

std::optional<std::string> ConvertKRatio(ModelGlobal which, bool toRatio, const std::string& kText,
                                         const std::string& k1Text)
{
    const std::optional<double> t = ToNumber(kText);
    const std::optional<double> t1 = ToNumber(k1Text);
    const int format = gKFormat;
    // A box that shows no number (or a quotient beyond a Double) leaves the
    // stored value as it is rather than storing an undefined one.
    if (!t || !t1 || format < 0 || format > 2) return std::nullopt;
    double v = 0.0;
    if (toRatio)
        v = format == 0 ? std::exp(*t) / std::exp(*t1) : format == 1 ? Pow10(*t) / Pow10(*t1) : *t / *t1;
    else
        v = format == 0 ? std::log(*t) + *t1 : format == 1 ? std::log(*t * Pow10(*t1)) : std::log(*t * *t1);
    if (!std::isfinite(v)) return std::nullopt;
    (which == ModelGlobal::LnK3 ? gFitParams.LnK3 : gFitParams.LnK2) = v;
    if (toRatio) return FormatForDisplay(v);
    const double shown = format == 0 ? v : format == 1 ? v / std::log(10.0) : std::exp(v);
    return FormatForDisplay(shown);
}

// ---------------------------------------------------------------- links, cell geometries

std::optional<std::vector<bool>> BeginLink(int row)
{
    gLinkToIndex = row;
    const int n = gNumSets;
    for (int i = 1; i < n; ++i)
        if (i != row && gLinkTo(i) == row) {
            dialogs().MsgBox("This set is currently being used as a link", mb::OKOnly, "Kestrevan");
            gLinkToIndex = 0;
            return std::nullopt;
        }
    // One item per row; a row linked to another row cannot be chosen (item 0
    // always can).
    std::vector<bool> offered;
    for (int i = 0; i < n; ++i) offered.push_back(i == 0 || i == row || gLinkTo(i) == i);
    return offered;
}

void EndLink(int row, int target)
{
    gLinkToIndex = 0;
    gLinkTo(row) = target;
}

int LinkingRow() { return gLinkToIndex; }

bool CellGeometryChoosable() { return gUseMassCons || gCalcLoadConc; }

std::vector<PopupItem> CellGeometryItems(int row)
{
    std::vector<PopupItem> items;
    for (int g = 0; g < std::max(1, gCellGeomCount); ++g)
        items.push_back({gCellGeomCount == 0 ? "default" : gCellGeomName(g).trimmed(), true, g == gCellType(row)});
    return items;
}

void SetCellGeometry(int row, int geometry, bool laterRowsToo)
{
    const int count = std::max(1, gCellGeomCount);
    const int g = geometry >= 0 && geometry < count ? geometry : gCellType(row);
    if (!laterRowsToo) gCellType(row) = g;
    else
        for (int k = row; k < gNumSets; ++k) gCellType(k) = g;
}

// ---------------------------------------------------------------- display formats

void SetKFormatOption(int format) { gKFormat = format; }
void SetBuoyantMWOption(bool buoyant) { gUseBuoyantMW = buoyant; }

}  // namespace kv
