// The computing side of the fit preview and of the reference-concentration
// tool: the fit state built from a setup as the fit builds it, the model
// evaluated once at every entry, and the points of one chart.
#pragma once

#include <vector>

#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// The setup built as the fit builds it (SetupDataArrays, then
// SetupParameterArray, its free flags not consulted), the keep-running flag
// gFitRunning cleared and the log window's status text blank, then the model
// value of every entry at the starting values into yFit (End::Evaluated).
// gCurProc names the routine at work: after each build step it is `label`
// again when one is given (the preview's "cmdPreviewFit"); the model
// functions record their own names.
FitResult EvaluateAtStart(const FitSetup& setup, const char* label);

// One point of a preview chart: radius, signal, model value.
struct PreviewPoint {
    double x = 0.0;
    double y = 0.0;
    double yFit = 0.0;
};

// The data entries of fit position k (pointSet = k, noPlot = 0) in index
// order.
std::vector<PreviewPoint> PreviewPoints(const FitResult& fit, int k);

}  // namespace kv
