#include "fit/copy_back.h"

#include "core/checked.h"
#include "core/format.h"
#include "core/shared_state.h"
#include "fit/copy_back_fields.h"
#include "fit/fit_window_services.h"
#include "fit/global_texts.h"
#include "fit/parameter_vector.h"

namespace kv {
namespace {

using namespace fields;

// The records of the fitted sets, by fit position (1-based).
DataSetRecord& SetRecord(const FitSetup& setup, int k)
{
    return gDataSets(setup.sets.at(static_cast<std::size_t>(k - 1)).dataSet);
}

}  // namespace

void CopyBackFitState(const FitResult& fit)
{
    PointArrays(fit, kWrite);
    VectorArrays(fit, kWrite);
    gLoadConcCalc.ReDim(1, fit.problem.numSets);
    if (fit.named) gParamNames = fit.names;
}

Array<double> FittedVector(const FitSetup& setup, const FitResult& fit)
{
    Array<double> a = fit.a;
    if (!IsTwoComponentModel(setup.model)) return a;
    const int n = fit.problem.numSets;
    for (int k = 1; k <= n; ++k) {
        const int L = setup.sets[static_cast<std::size_t>(k - 1)].link;
        if (L == k - 1) continue;
        a(n + k) = a(n + L + 1);
        a(2 * n + k) = a(2 * n + L + 1);
    }
    return a;
}

void UpdateParameters(const FitSetup& setup, const FitResult& fit)
{
    gCurProc = "UpdateParameters";
    const Array<double>& a = fit.a;
    const int n = fit.problem.numSets;
    const int K = n * fit.problem.parPerSet;
    for (int k = 1; k <= n; ++k) {
        SetRecord(setup, k).Offset = a(k);
        SetRecord(setup, k).RefConc = Exp(a(n + k));
        if (fit.problem.parPerSet == 3) SetRecord(setup, k).RefConc2 = Exp(a(2 * n + k));
    }
    const auto fields = GlobalParamFields(setup.model);
    for (std::size_t j = 0; j < fields.size(); ++j) gFitParams.*fields[j] = a(K + 1 + static_cast<long>(j));
    gA = FittedVector(setup, fit);
    if (IsTwoComponentModel(setup.model)) {
        for (int k = 1; k <= n; ++k) {
            if (setup.sets[static_cast<std::size_t>(k - 1)].link == k - 1) continue;
            SetRecord(setup, k).RefConc = Exp(gA(n + k));
            SetRecord(setup, k).RefConc2 = Exp(gA(2 * n + k));
        }
    }
    ShowGlobalTexts(GlobalDisplayTexts(
        gFitParams, {gUseBuoyantMW, gVbar, gVbarB, gDensity, gKFormat, gConstrainKRatios}));
    for (int r = 0; r < n; ++r) {
        const DataSetRecord& rec = SetRecord(setup, r + 1);
        fitWindow().SetRowTexts(r, FormatForDisplay(rec.Offset), FormatForDisplay(rec.RefConc),
                                FormatForDisplay(rec.RefConc2));
    }
    gCurProc = "Unknown";
}

void CopyBack(const FitSetup& setup, const FitResult& fit)
{
    CopyBackFitState(fit);
    if (fit.end == FitResult::End::Completed) UpdateParameters(setup, fit);
}

void CopyBackLoadingConcs(const std::vector<std::optional<double>>& values)
{
    for (std::size_t k = 0; k < values.size(); ++k)
        if (values[k]) gLoadConcCalc(static_cast<long>(k + 1)) = *values[k];
}

void CopyBackVarianceRatios(double sameDegrees, double parameters)
{
    gFRatio(1) = parameters;
    gFRatio(0) = sameDegrees;
}

}  // namespace kv
