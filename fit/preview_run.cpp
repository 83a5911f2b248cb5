#include "fit/preview_run.h"

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/fit_checks.h"
#include "fit/fit_run.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"
#include "fit/problem_from_state.h"

namespace kv {

std::string PreviewRefusal()
{
    // Rebuilding the point arrays and the parameter vector under a running
    // fit or confidence search would change what it is working on.
    if (FitBusy() || gFitRunning) return kCalculationRunningText;
    if (!SelectionStillValid()) return kSetupAgainText;
    return {};
}

std::string PreviewRefusalTitle() { return FitBusy() || gFitRunning ? "Busy" : kSetupAgainTitle; }

bool PreviewMayStart(int model, int firstRow, int lastRow)
{
    const std::string refusal = PreviewRefusal();
    if (!refusal.empty()) {
        dialogs().MsgBox(refusal, mb::OKOnly | mb::Exclamation, PreviewRefusalTitle());
        return false;
    }
    return !ModelFlag(model, &ModelRow::radii) || RadiiAccepted(firstRow, lastRow);
}

void ModelValuesAtAllPoints(int model)
{
    if (!IsModel(model)) return;
    const FitProblem problem = FitProblemFromSharedState(model);
    for (int i = 1; i <= gNumPoints; ++i) gYFit(i) = ModelValue(problem, i, gA);
}

void BuildPreviewState(int model)
{
    SetupDataArrays();
    gCurProc = "cmdPreviewFit";
    bool ok = false;
    SetupParameterArray(ok);
    gCurProc = "cmdPreviewFit";
    gFitRunning = false;
    SetLogStatus(" ");
    ModelValuesAtAllPoints(model);
}

void BuildSingleSetState(int row, int model)
{
    SetupSingleDatasetArray(row);
    bool ok = false;
    SetupSingleParameterArray(row, ok);
    gFitRunning = false;
    SetLogStatus(" ");
    ModelValuesAtAllPoints(model);
}

std::vector<PreviewPoint> PreviewPoints(int k)
{
    // The entries are counted as the fit counts them (32-bit): a selection
    // of 17 sets of 2,000 points previews like any other.
    std::vector<PreviewPoint> points;
    for (int i = 1; i <= gNumPoints; ++i)
        if (gPointSet(i) == k && gNoPlot(i) == 0) points.push_back({gX(i), gY(i), gYFit(i)});
    return points;
}

std::string PreviewTitle(int position, int dataSet)
{
    return Format(position, "(###) ") + gDataSets(dataSet).FileName.trimmed() + " : Data Plot";
}

}  // namespace kv
