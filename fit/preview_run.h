// The computing side of the fit preview and of the reference-concentration
// tool: the fit state built as the fit builds it, the model evaluated once at
// every entry, and the points of one chart.
#pragma once

#include <string>
#include <vector>

namespace kv {

// Why a preview or an evaluation of the tool may not start now, or empty:
// a fit or a confidence-interval search is running, or the fit selection no
// longer matches the model list and the loaded sets ("Setup Fit" again).
// The text goes to a message box titled by PreviewRefusalTitle().
std::string PreviewRefusal();
std::string PreviewRefusalTitle();

// The checks before a preview or a tool evaluation of fit rows
// firstRow..lastRow: refused (with a message) while a calculation runs or the
// set-up is stale, then the radius check of models 4 and 5. True: go on.
bool PreviewMayStart(int model, int firstRow, int lastRow);

// Model value of every entry 1..gNumPoints into gYFit, by the model
// dispatch on a problem built from the point arrays and parameter set-up just
// made; a model number outside 0..10 leaves gYFit as it is.
void ModelValuesAtAllPoints(int model);

// The whole fit selection: SetupDataArrays, SetupParameterArray (its result
// not consulted), then ModelValuesAtAllPoints. gCurProc names the routine at work.
void BuildPreviewState(int model);

// The one set of fit row `row` as fit position 1: SetupSingleDatasetArray,
// SetupSingleParameterArray, ModelValuesAtAllPoints.
void BuildSingleSetState(int row, int model);

// One point of a preview chart: radius, signal, model value.
struct PreviewPoint {
    double x = 0.0;
    double y = 0.0;
    double yFit = 0.0;
};

// The data entries of fit position k (gPointSet = k, gNoPlot = 0) in index
// order. The entry counter is 16-bit: more than 32,767 entries raise the
// overflow error.
std::vector<PreviewPoint> PreviewPoints(int k);

// "(  k) name : Data Plot" of the chart of fit position `position` showing
// the data set `dataSet`.
std::string PreviewTitle(int position, int dataSet);

}  // namespace kv
