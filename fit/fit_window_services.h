// What the fit reads of the data window and what it drives there.
//
// The data window implements this interface and installs it; tests and the
// bench install their own, so a whole fit runs without a window. The data
// window's presenter (datapresenter/fit_commands.h) reads the boxes through it
// into the setup of a fit; the fit itself only drives: the copy-back
// (fit/copy_back.h) the entry boxes, the fit state the result commands, "Start
// Fitting" the charts.
#pragma once

#include <string>

#include "core/model_table.h"

namespace kv {

// Per-row fix/float boxes of the "Fit Control" rows.
enum class RowBox { Offset, RefC, RefC2 };  // chkOffset, chkRefC, chkRefC2

// Fix/float boxes of the global parameters, one per model parameter.
using GlobalBox = ModelGlobal;

// Entry boxes of the global parameters, one per model parameter.
using GlobalText = ModelGlobal;
inline constexpr int kGlobalTextCount = kModelGlobalCount;

class FitWindowServices {
public:
    virtual ~FitWindowServices() = default;

    // ---- Read ----
    // List index of the model list cmbModel (0..10).
    virtual int ModelIndex() = 0;
    // Text of the run-temperature box lblDegC, in degrees C.
    virtual std::string TemperatureText() = 0;
    // Value of a per-row fix/float box of fit row `row`: 0 unticked, 1 ticked, 2 greyed.
    virtual int RowBoxValue(RowBox box, int row) = 0;
    // Value of a global fix/float box: 0, 1 or 2.
    virtual int GlobalBoxValue(GlobalBox box) = 0;
    // The "Fit this dataset?" box chkUseData of data set i is ticked.
    virtual bool UseDataTicked(int dataSet) = 0;

    // ---- Drive ----
    // New text of a global entry box.
    virtual void SetGlobalText(GlobalText box, const std::string& text) = 0;
    // New texts of the per-set entry boxes txtOffset, txtRefConc, txtRefConc2 of fit row `row`.
    virtual void SetRowTexts(int row, const std::string& offset, const std::string& refConc,
                             const std::string& refConc2) = 0;
    // Enables or disables the "Calc. CI" and "CCCs" buttons (cmdCalcCI, cmdShowCCCs).
    virtual void SetResultCommandsEnabled(bool enabled) = 0;
    // Draws fit position k (1-based) on the fit chart.
    virtual void PlotFitData(int k) = 0;
    // Hands the chart now on the fit chart to the log and the saved-graph list.
    virtual void CopyChartToLog() = 0;
    // A fit or a confidence search starts (false) or has ended (true): the
    // commands that change a data set or the fit set-up are disabled while it
    // runs (it pumps events, and writes its results into the records it
    // started with).
    virtual void SetDataCommandsEnabled(bool enabled) { (void)enabled; }
};

// The installed services. Without an installed window a headless default is in
// place: the model index comes from the core hook, the temperature box reads
// "20", every box is unticked, every data set is ticked, and the drives do
// nothing.
FitWindowServices& fitWindow();
// Installs w (the caller keeps ownership); nullptr restores the default.
void InstallFitWindow(FitWindowServices* w);

}  // namespace kv
