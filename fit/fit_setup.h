// "Setup Fit": what the set-up decides and stores.
//
// The data window's cmdSetFit_Click clears its old Fit Control rows, shows the
// chosen model's panel, calls SetupFitSelection and, when it returns true,
// shows TemperatureText of the first fit set in lblDegC and builds one row per
// fit position from the records (names through FitRowNameText, numbers
// through FormatForDisplay), then brings the "Fit Control" tab forward.
#pragma once

#include <array>
#include <string>

#include "fit/fit_window_services.h"

namespace kv {

// The state side of choosing a model at set-up: gHeteroModel for the model,
// the K-ratio constraint, soft mass conservation and loading concentrations
// off. The model panel shows and captions the boxes itself.
void ApplyModelChoice(int model);

// The set-up decisions, in the order the window needs them: records the model
// of the model list as the fit's model (gFitModel), applies the model choice,
// takes every data set whose use box is ticked, in data-set order, as fit
// positions 1..gNumSets (gFitSetIndex), links every row to itself (gLinkTo),
// gives every row the first cell geometry (gCellType), trims the names of the
// chosen sets in their records and disables the commands that need a finished
// fit. Returns false, after the message, when no set is ticked or more than
// 101 are (then gNumSets is 0), or while a fit is running (nothing changes).
bool SetupFitSelection();

// Text of the run-temperature box for a temperature in degrees C: at most 7
// significant digits, no trailing zeros (20 -> "20", 19.5 -> "19.5").
std::string TemperatureText(float celsius);

// Name display of a fit row: the trimmed name, or "..." and its last 14
// characters when it is longer than 16.
std::string FitRowNameText(const std::string& trimmedName);

// Texts of the global entry boxes from gFitParams by the display options
// (buoyant or true molar mass, K format); K2 and K3 are shown as stored while
// the K ratios are constrained (they hold the ratios then). A value that
// cannot be shown (1 - vbar*density = 0, e^lnK beyond a Double) gives "n/a".
// An element is empty when the K format leaves its box unchanged.
std::array<std::string, kGlobalTextCount> GlobalDisplayTexts();

// Sets every global entry box from GlobalDisplayTexts() (empty ones untouched).
void ShowGlobalParameters();

}  // namespace kv
