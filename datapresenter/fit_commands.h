// The "Fit Control" page's commands over the fit: "Setup Fit" (the fit
// selection and the model choice), the setup that a fit, a preview or the
// reference-concentration tool starts from, "Start Fitting", and the checks
// they share.
//
// The presenter is the one writer of what the set-up decides: the selection
// (gNumSets, gFitSetIndex, gLinkTo, gCellType, gFitModel), the model's flags
// (gHeteroModel, gUseMassCons, gCalcLoadConc, gConstrainKRatios) and the run
// temperature gTempK. It reads the window through FitWindowServices
// (fit/fit_window_services.h) and hands the fit one FitSetup
// (fit/fit_setup.h); what the fit gives back reaches the shared records
// through the copy-back (fit/copy_back.h).
#pragma once

#include <array>
#include <string>

#include "core/shared_state.h"
#include "fit/fit_setup.h"
#include "fit/fit_window_services.h"

namespace kv {

// Texts of the refusal of a command whose set-up no longer holds.
inline constexpr const char* kSetupAgainText =
    "The model or the chosen datasets have changed since the fit was set up.\r\n"
    "Please press \"Setup Fit\" again.";
inline constexpr const char* kSetupAgainTitle = "Setup Fit Needed";

// The record of fit position k (1-based): gDataSets(gFitSetIndex(k - 1)).
inline DataSetRecord& FitSetRecord(int k) { return gDataSets(gFitSetIndex(k - 1)); }

// ---- "Setup Fit" ----

// The state side of choosing a model at set-up: soft mass conservation and
// loading concentrations off; for a model of the list, gHeteroModel for it
// and the K-ratio constraint off. The model panel shows and captions the
// boxes itself.
void ApplyModelChoice(int model);

// The set-up decisions, in the order the window needs them: records the model
// of the model list as the fit's model (gFitModel), applies the model choice,
// takes every data set whose use box is ticked, in data-set order, as fit
// positions 1..gNumSets (gFitSetIndex), links every row to itself (gLinkTo),
// gives every row the first cell geometry (gCellType), trims the names of the
// chosen sets in their records, shows the global parameters and disables the
// commands that need a finished fit. Returns false, after the message, when
// no set is ticked or more than 101 are (then gNumSets is 0), or while a fit
// is running (nothing changes).
bool SetupFitSelection();

// No fit selection: gNumSets 0 (the window clears its rows before it shows
// the chosen model's panel).
void ClearFitSelection();

// Text of the run-temperature box for a temperature in degrees C: at most 7
// significant digits, no trailing zeros (20 -> "20", 19.5 -> "19.5").
std::string TemperatureText(float celsius);

// Name display of a fit row: the trimmed name, or "..." and its last 14
// characters when it is longer than 16.
std::string FitRowNameText(const std::string& trimmedName);

// Texts of the global entry boxes from gFitParams by the display options now
// in force (fit/global_texts.h), and the boxes set from them.
std::array<std::string, kGlobalTextCount> GlobalDisplayTexts();
void ShowGlobalParameters();

// ---- The checks of a command ----

// The selection of the last "Setup Fit" still describes what the window
// shows: a model chosen since, or sets unloaded since, need a new set-up.
bool SelectionStillValid();

// Models 4 and 5 use the meniscus and base radii: asks when one of the sets of
// fit rows firstRow..lastRow (0-based) still holds the loaders' defaults (its
// first and last radius), refuses when a meniscus is not below its base.
// True when the command may go on.
bool RadiiAccepted(int firstRow, int lastRow);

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

// ---- The setup of a command ----

// The whole fit selection as the records, the options, gFitParams and the
// window's boxes hold it now. Records the run temperature of the
// temperature box in gTempK (when it is a number).
FitSetup FitSetupOfSelection();

// Fit row `row` (0-based) alone, as the reference-concentration tool
// evaluates it.
FitSetup FitSetupOfRow(int row);

// ---- "Start Fitting" ----

// The command behind the "Fit" button: checks the set-up and the meniscus and
// base radii (models 4 and 5), fills the setup, runs the fit (RunFit), copies
// the result back, writes the report to the log, draws the charts and enables
// the confidence-interval and cross-correlation commands when the covariance
// is valid. Busy (FitBusy) from start to end; its errors are reported by the
// fit's error report, naming the routine in gCurProc.
void cmdFitMe_Click();

}  // namespace kv
