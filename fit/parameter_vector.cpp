#include "fit/parameter_vector.h"

#include "core/checked.h"
#include "core/fixed_text.h"
#include "core/model_table.h"
#include "core/shared_state.h"

namespace kv {
namespace {

// The global parameters of each model, in the vector's order.
std::vector<ModelParam> GlobalParams(int model)
{
    if (!IsModel(model)) Raise(err::Subscript);
    const ModelRow& row = ModelRowOf(model);
    return {row.params.begin(), row.params.begin() + static_cast<std::ptrdiff_t>(row.paramCount)};
}

// A global box frees its parameter for any non-zero value, except a box the
// model can grey (the K-ratio constraint holds K2 and K3 with value 2), which
// counts only when exactly 1.
bool GlobalBoxFrees(int model, ModelGlobal box, int value)
{
    const bool exact = (ModelRowOf(model).greyableBoxes & model_table::Bit(box)) != 0;
    return exact ? value == 1 : value != 0;
}

// Per-set constants and entries of fit position k (1-based, n positions).
void FillSet(const FitSetup& setup, const FitSetSetup& set, int k, int n, bool radii, FitResult& fit)
{
    FitProblem& p = fit.problem;
    const bool twoComponent = setup.twoComponent;
    fit.a(k) = set.offset;
    fit.a(n + k) = Log(set.refConc);
    if (twoComponent) fit.a(2 * n + k) = Log(set.refConc2);
    if (fit.named) {
        const std::string num = std::to_string(k);
        fit.names(k) = "Offset(" + num + ")";
        fit.names(n + k) = (twoComponent ? "RefCA(" : "RefC(") + num + ")";
        if (twoComponent) fit.names(2 * n + k) = "RefCB(" + num + ")";
    }
    p.refRadius(k) = set.refRadius;
    fit.setSpeed(k) = set.runSpeed;
    p.extA(k) = set.extA;
    p.extB(k) = set.extB;
    p.omegaFactor(k) = Div(fit.setSpeed(k) * kOmegaSqPerRpmSqOverR * fit.setSpeed(k), fit.tempK);
    if (radii) {
        p.rBase(k) = set.rBase;
        p.rMen(k) = set.rMen;
    }
    p.ia(k) = set.offsetBox != 0 ? 1 : 0;
    p.ia(n + k) = set.refCBox != 0 ? 1 : 0;
    if (twoComponent) {
        p.ia(2 * n + k) = set.refC2Box != 0 ? 1 : 0;
        // A linked row's concentrations come from the row it is linked to.
        if (set.link != set.row) {
            p.ia(n + k) = 0;
            p.ia(2 * n + k) = 0;
        }
    }
}

// Dimensions the per-set constants to 1..n.
void DimensionPerSet(FitResult& fit, int n)
{
    FitProblem& p = fit.problem;
    p.refRadius.ReDim(1, n);
    fit.setSpeed.ReDim(1, n);
    p.extA.ReDim(1, n);
    p.extB.ReDim(1, n);
    p.rBase.ReDim(1, n);
    p.rMen.ReDim(1, n);
    p.omegaFactor.ReDim(1, n);
}

// Appends the model's global parameters after the per-set entries 1..P.
void AppendGlobals(const FitSetup& setup, int P, FitResult& fit)
{
    const int model = setup.model;
    const auto& globals = GlobalParams(model);
    const int g = static_cast<int>(globals.size());
    fit.a.ReDimPreserve(P + g);
    fit.problem.ia.ReDimPreserve(P + g);
    if (fit.named) fit.names.ReDimPreserve(P + g);
    for (int j = 0; j < g; ++j) {
        fit.a(P + 1 + j) = setup.params.*FitParamsFieldOf(globals[static_cast<std::size_t>(j)].global);
        if (fit.named) fit.names(P + 1 + j) = globals[static_cast<std::size_t>(j)].name;
    }
    fit.problem.ma = P + g;
    for (int j = 0; j < g; ++j) {
        const ModelGlobal box = globals[static_cast<std::size_t>(j)].global;
        const int value = setup.globalBoxes[static_cast<std::size_t>(box)];
        fit.problem.ia(P + 1 + j) = GlobalBoxFrees(model, box, value) ? 1 : 0;
    }
}

bool AnyFree(const FitProblem& p)
{
    for (int m = 1; m <= p.ma; ++m)
        if (p.ia(m) != 0) return true;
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

bool SetupParameterArray(const FitSetup& setup, FitResult& fit)
{
    gCurProc = setup.singleRow ? "SetupSingleParameterArray" : "SetupParameterArray";
    const int n = static_cast<int>(setup.sets.size());
    FitProblem& p = fit.problem;
    p.parPerSet = setup.twoComponent ? 3 : 2;
    const int P = p.parPerSet * n;
    fit.a.ReDim(1, P);
    p.ia.ReDim(1, P);
    fit.named = !setup.singleRow;
    if (fit.named) fit.names.ReDim(1, P);
    DimensionPerSet(fit, n);
    // The temperature box holds degrees C; a text that is not a number is a
    // type mismatch.
    if (!setup.tempK) Raise(err::TypeMismatch);
    fit.tempK = *setup.tempK;
    const bool radii = ModelFlag(setup.model, &ModelRow::radii);
    for (int k = 1; k <= n; ++k) FillSet(setup, setup.sets[static_cast<std::size_t>(k - 1)], k, n, radii, fit);
    AppendGlobals(setup, P, fit);
    return AnyFree(p);
}

}  // namespace kv
