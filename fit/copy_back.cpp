#include "fit/copy_back.h"

#include "core/checked.h"
#include "core/format.h"
#include "core/shared_state.h"
#include "fit/fit_selection.h"
#include "fit/fit_setup.h"
#include "fit/fit_window_services.h"
#include "fit/parameter_vector.h"

namespace kv {
namespace {

// The model's global parameters go to their gFitParams fields as they stand:
// buoyant molar masses, natural-log constants, or the K ratios themselves
// while the ratios are constrained. Other fields keep their values.
void CopyGlobals(int model, int K)
{
    const auto fields = GlobalParamFields(model);
    for (std::size_t j = 0; j < fields.size(); ++j) gFitParams.*fields[j] = gA(K + 1 + static_cast<long>(j));
}

}  // namespace

void UpdateParameters()
{
    gCurProc = "UpdateParameters";
    const int n = gNumSets;
    const int K = n * gParPerSet;
    const int model = ActiveFitModel();
    for (int k = 1; k <= n; ++k) {
        FitSetRecord(k).Offset = gA(k);
        FitSetRecord(k).RefConc = Exp(gA(n + k));
        if (gParPerSet == 3) FitSetRecord(k).RefConc2 = Exp(gA(2 * n + k));
    }
    CopyGlobals(model, K);
    // A linked set was fitted with the concentrations of the row it is linked
    // to; its entries and its record take those values.
    if (IsTwoComponentModel(model)) {
        for (int k = 1; k <= n; ++k) {
            const int L = gLinkTo(k - 1);
            if (L == k - 1) continue;
            gA(n + k) = gA(n + L + 1);
            gA(2 * n + k) = gA(2 * n + L + 1);
            FitSetRecord(k).RefConc = Exp(gA(n + k));
            FitSetRecord(k).RefConc2 = Exp(gA(2 * n + k));
        }
    }
    ShowGlobalParameters();
    for (int r = 0; r < n; ++r) {
        const DataSetRecord& rec = FitSetRecord(r + 1);
        fitWindow().SetRowTexts(r, FormatForDisplay(rec.Offset), FormatForDisplay(rec.RefConc),
                                FormatForDisplay(rec.RefConc2));
    }
    gCurProc = "Unknown";
}

}  // namespace kv
