// The copy-back: the one writer of the shared records after a fit, a preview
// or an evaluation of the reference-concentration tool, as ApplyExperiment is
// after opening a file.
//
// What it writes, from the command's FitResult (fit/fit_result.h):
// - the fit state: the point arrays (gNumPoints, gX, gY, gYFit, gPointSet,
//   gXi, gCellFactor, gNoPlot, gSetPoints), the per-set constants
//   (gRefRadius, gSetSpeed, gSetExtA, gSetExtB, gSetRBase, gSetRMen,
//   gOmegaFactor, gLoadConcCalc zeroed), the parameter vector (gParPerSet,
//   gMA, gA, gIA, and gParamNames after a whole fit's build);
// - after a completed fit (UpdateParameters) the fitted values: Offset,
//   RefConc and RefConc2 of each fitted set's record, the model's fields of
//   gFitParams, the linked sets' concentrations, and the entry boxes;
// - the report's numbers: gLoadConcCalc and gFRatio.
// The selection, the options and the run temperature are the set-up's
// (datapresenter/fit_commands.h) and are read here, never written.
//
// The records are written for the windows and the files that show them; no
// command reads a fit back from them. What the fit's readers need is the
// last fit, kept whole (fit/last_fit.h): the iteration's chi-square and
// covariance are kept there alone.
#pragma once

#include <optional>
#include <vector>

#include "engine/fit_problem.h"
#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// What a command leaves in the shared records: the fit state, and after a
// completed fit the fitted values (UpdateParameters).
void CopyBack(const FitSetup& setup, const FitResult& fit);

// The fit state alone (a preview, an evaluation of the tool, a halted or
// failed fit). A one-row evaluation keeps gParamNames.
void CopyBackFitState(const FitResult& fit);

// The fitted values of a completed fit into the records of the fitted sets,
// gFitParams (as they stand in the vector: buoyant molar masses, natural-log
// constants, or the K ratios themselves while they are constrained; other
// fields keep their values), the linked sets' entries of gA and their
// records (a linked set was fitted with the concentrations of the row it is
// linked to), then into the entry boxes. gCurProc is "UpdateParameters"
// while it works, "Unknown" after.
void UpdateParameters(const FitSetup& setup, const FitResult& fit);

// The parameter vector of a completed fit as UpdateParameters leaves it in
// gA: in a two-component fit a linked set's concentration entries are those
// of the row it is linked to (they were held while the model used those).
Array<double> FittedVector(const FitSetup& setup, const FitResult& fit);

// The loading concentrations of the report, by fit position (empty: not
// computable, left 0), into gLoadConcCalc.
void CopyBackLoadingConcs(const std::vector<std::optional<double>>& values);

// The report's variance ratios F(NDF,NDF,P) and 1 + (Nparm/NDF)F(Nparm,NDF,P)
// into gFRatio(0) and gFRatio(1).
void CopyBackVarianceRatios(double sameDegrees, double parameters);

}  // namespace kv
