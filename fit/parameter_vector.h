// The parameter vector of a fit and the per-set constants of the model
// functions.
//
// gA (1..gMA), free flags gIA (1 fitted, 0 held) and names gParamNames: the
// baseline of every fit position, the natural logarithm of its reference
// concentration (of A, then of B for two-component models), then the model's
// global parameters, the first of which is always the buoyant molar mass of A.
// Per fit position: gRefRadius, gSetSpeed, gSetExtA, gSetExtB, gSetRBase and
// gSetRMen (models with radii), gOmegaFactor = rpm * kOmegaSqPerRpmSqOverR * rpm
// / gTempK (omega^2/RT in cgs units, R = 8.314e7 erg/(mol K)), gLoadConcCalc (zero).
#pragma once

#include <string>
#include <vector>

#include "core/model_table.h"

namespace kv {

// Builds the vector for fit positions 1..gNumSets from the records, gFitParams,
// the temperature box and the fix/float boxes; ok = at least one free entry.
void SetupParameterArray(bool& ok);

// The same for fit row `row` alone as fit position 1; gParamNames is kept.
void SetupSingleParameterArray(int row, bool& ok);

// The model's global parameters in gA order: their gParamNames entries, and
// the gFitParams fields that seed them and receive the fitted values.
std::vector<std::string> GlobalParamNames(int model);
std::vector<FitParamsField> GlobalParamFields(int model);

}  // namespace kv
