// The parameter vector of a fit and the per-set constants of the model
// functions.
//
// a (1..ma), free flags ia (1 fitted, 0 held) and names: the baseline of
// every fit position, the natural logarithm of its reference concentration
// (of A, then of B for two-component models), then the model's global
// parameters, the first of which is always the buoyant molar mass of A.
// Per fit position: refRadius, set speed, extA, extB, rBase and rMen (models
// with radii), omegaFactor = rpm * kOmegaSqPerRpmSqOverR * rpm / tempK
// (omega^2/RT in cgs units, R = 8.314e7 erg/(mol K)).
#pragma once

#include <string>
#include <vector>

#include "core/model_table.h"
#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// Builds the vector of `setup` into fit.a, fit.problem.ia (and, for a whole
// fit, fit.names), the per-set constants into fit.problem and fit.setSpeed,
// and the run temperature into fit.tempK, from the setup's starting values
// and boxes. Records its name in gCurProc ("SetupParameterArray", or
// "SetupSingleParameterArray" for one row alone). A temperature that is not
// a number is a type mismatch (error 13). True when at least one entry is free.
bool SetupParameterArray(const FitSetup& setup, FitResult& fit);

// The model's global parameters in the vector's order: their names, and the
// gFitParams fields that seed them and receive the fitted values.
std::vector<std::string> GlobalParamNames(int model);
std::vector<FitParamsField> GlobalParamFields(int model);

}  // namespace kv
