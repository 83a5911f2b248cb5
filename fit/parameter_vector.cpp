#include "fit/parameter_vector.h"

#include <array>
#include <charconv>

#include "core/checked.h"
#include "core/fixed_text.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "fit/fit_window_services.h"

namespace kv {
namespace {

// The global parameters of each model, in gA order.
std::vector<ModelParam> GlobalParams(int model)
{
    if (!IsModel(model)) Raise(err::Subscript);
    const ModelRow& row = ModelRowOf(model);
    return {row.params.begin(), row.params.begin() + static_cast<std::ptrdiff_t>(row.paramCount)};
}

// A global box frees its parameter for any non-zero value, except a box the
// model can grey (the K-ratio constraint holds K2 and K3 with value 2), which
// counts only when exactly 1.
bool GlobalBoxFrees(int model, GlobalBox box, int value)
{
    const bool exact = (ModelRowOf(model).greyableBoxes & model_table::Bit(box)) != 0;
    return exact ? value == 1 : value != 0;
}

// The temperature box holds degrees C; a text that is not a number is a type
// mismatch (error 13).
double RunTemperatureK()
{
    const std::string text = Trim(fitWindow().TemperatureText());
    double c = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, c);
    if (text.empty() || ec != std::errc{} || ptr != end) Raise(err::TypeMismatch);
    return Add(c, 273.15);
}

// Per-set constants and entries of fit position k (1-based, n positions) from
// fit row `row`.
void FillSet(int k, int n, int row, bool twoComponent, bool radii, bool names)
{
    const DataSetRecord& rec = gDataSets(gFitSetIndex(row));
    gA(k) = rec.Offset;
    gA(n + k) = Log(rec.RefConc);
    if (twoComponent) gA(2 * n + k) = Log(rec.RefConc2);
    if (names) {
        const std::string num = std::to_string(k);
        gParamNames(k) = "Offset(" + num + ")";
        gParamNames(n + k) = (twoComponent ? "RefCA(" : "RefC(") + num + ")";
        if (twoComponent) gParamNames(2 * n + k) = "RefCB(" + num + ")";
    }
    gRefRadius(k) = rec.RefRadius;
    gSetSpeed(k) = rec.RunSpeed;
    gSetExtA(k) = rec.ExtCoeff;
    gSetExtB(k) = rec.ExtCoeff2;
    gOmegaFactor(k) = Div(gSetSpeed(k) * kOmegaSqPerRpmSqOverR * gSetSpeed(k), gTempK);
    if (radii) {
        gSetRBase(k) = rec.Rbase;
        gSetRMen(k) = rec.Rmen;
    }
    FitWindowServices& w = fitWindow();
    gIA(k) = w.RowBoxValue(RowBox::Offset, row) != 0 ? 1 : 0;
    gIA(n + k) = w.RowBoxValue(RowBox::RefC, row) != 0 ? 1 : 0;
    if (twoComponent) {
        gIA(2 * n + k) = w.RowBoxValue(RowBox::RefC2, row) != 0 ? 1 : 0;
        // A linked row's concentrations come from the row it is linked to.
        if (gLinkTo(row) != row) {
            gIA(n + k) = 0;
            gIA(2 * n + k) = 0;
        }
    }
}

// Dimensions the per-set constants to 1..n.
void DimensionPerSet(int n)
{
    gRefRadius.ReDim(1, n);
    gSetSpeed.ReDim(1, n);
    gSetExtA.ReDim(1, n);
    gSetExtB.ReDim(1, n);
    gLoadConcCalc.ReDim(1, n);
    gSetRBase.ReDim(1, n);
    gSetRMen.ReDim(1, n);
    gOmegaFactor.ReDim(1, n);
}

// Appends the model's global parameters after the per-set entries 1..P.
void AppendGlobals(int model, int P, bool names)
{
    const auto& globals = GlobalParams(model);
    const int g = static_cast<int>(globals.size());
    gA.ReDimPreserve(P + g);
    gIA.ReDimPreserve(P + g);
    if (names) gParamNames.ReDimPreserve(P + g);
    for (int j = 0; j < g; ++j) {
        gA(P + 1 + j) = gFitParams.*FitParamsFieldOf(globals[static_cast<std::size_t>(j)].global);
        if (names) gParamNames(P + 1 + j) = globals[static_cast<std::size_t>(j)].name;
    }
    gMA = P + g;
    for (int j = 0; j < g; ++j) {
        const GlobalBox box = globals[static_cast<std::size_t>(j)].global;
        gIA(P + 1 + j) = GlobalBoxFrees(model, box, fitWindow().GlobalBoxValue(box)) ? 1 : 0;
    }
}

bool AnyFree()
{
    for (int m = 1; m <= gMA; ++m)
        if (gIA(m) != 0) return true;
    return false;
}

}  // namespace

std::vector<std::string> GlobalParamNames(int model)
{
    std::vector<std::string> names;
    for (const ModelParam& p : GlobalParams(model)) names.emplace_back(p.name);
    return names;
}

std::vector<FitParamsField> GlobalParamFields(int model)
{
    std::vector<FitParamsField> fields;
    for (const ModelParam& p : GlobalParams(model)) fields.push_back(FitParamsFieldOf(p.global));
    return fields;
}

void SetupParameterArray(bool& ok)
{
    gCurProc = "SetupParameterArray";
    const int model = ActiveFitModel();
    const int n = gNumSets;
    gParPerSet = gHeteroModel ? 3 : 2;
    const int P = gParPerSet * n;
    gA.ReDim(1, P);
    gIA.ReDim(1, P);
    gParamNames.ReDim(1, P);
    DimensionPerSet(n);
    gTempK = RunTemperatureK();
    const bool radii = ModelFlag(model, &ModelRow::radii);
    for (int k = 1; k <= n; ++k) FillSet(k, n, k - 1, gHeteroModel, radii, true);
    AppendGlobals(model, P, true);
    ok = AnyFree();
}

void SetupSingleParameterArray(int row, bool& ok)
{
    gCurProc = "SetupSingleParameterArray";
    const int model = ActiveFitModel();
    gParPerSet = gHeteroModel ? 3 : 2;
    const int P = gParPerSet;
    gA.ReDim(1, P);
    gIA.ReDim(1, P);
    DimensionPerSet(1);
    gTempK = RunTemperatureK();
    FillSet(1, 1, row, gHeteroModel, ModelFlag(model, &ModelRow::radii), false);
    AppendGlobals(model, P, false);
    ok = AnyFree();
}

}  // namespace kv
