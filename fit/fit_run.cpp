#include "fit/fit_run.h"

#include <chrono>
#include <exception>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/fit_selection.h"
#include "fit/copy_back.h"
#include "fit/fit_deps.h"
#include "fit/fit_loop.h"
#include "fit/fit_report.h"
#include "fit/fit_state.h"
#include "fit/fit_window.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"

namespace kv {
namespace {

constexpr const char* kHaltHint = "Click anywhere in log window to halt fitting.";

// The selection of the last "Setup Fit" still describes what the window
// shows: a model chosen since, or sets unloaded since, need a new set-up.
bool SelectionStillValid()
{
    if (gNumSets < 1 || gFitModel < 0 || gFitModel != fitWindow().ModelIndex()) return false;
    for (int r = 0; r < gNumSets; ++r)
        if (gFitSetIndex(r) >= gDataSetCount) return false;
    return true;
}

// Models 4 and 5 use the meniscus and base radii: ask when they still hold
// the loaders' defaults (the first and last radius), refuse when a meniscus
// is not below its base. True when the fit may go on.
bool RadiiAccepted()
{
    bool unchanged = false;
    for (int i = 1; i <= gNumSets; ++i) {
        const DataSetRecord& r = FitSetRecord(i);
        if (r.NumPoints < 1) continue;
        if (r.Rmen == r.Radius(0) || r.Rbase == r.Radius(r.NumPoints - 1)) unchanged = true;
    }
    if (unchanged &&
        dialogs().MsgBox("One or more of the R(Meniscus) and R(Base)\r\nvalues have not been changed from the "
                         "default values!\r\nDo you want to change any of these values?",
                         mb::YesNo, "Possible Parameter Value Error") == mb::Yes)
        return false;
    for (int i = 1; i <= gNumSets; ++i) {
        if (!(FitSetRecord(i).Rmen < FitSetRecord(i).Rbase)) {
            dialogs().MsgBox("The values of R(Meniscus) must be < R(Base)\r\nfor each data set!",
                             mb::OKOnly | mb::Exclamation, "Parameter Value Error");
            return false;
        }
    }
    return true;
}

void ComputeModelValues(int model)
{
    for (int i = 1; i <= gNumPoints; ++i) gYFit(i) = fitdeps::ModelValue(model, i, gA);
}

void ReportError(const std::string& description)
{
    dialogs().MsgBox("Error while Fitting Data!  Error in " + gCurProc + ".  " + description, mb::Critical);
    SetLogStatus(" ");
    PrintIt("\r\nFitting Error in " + gCurProc + ".  \r\n" + description);
    PrintIt(" ");
    PrintIt(std::string(40, '='));
}

// The run after the checks; the caller handles its errors.
void Run(int model)
{
    gCurProc = "cmdFit_Me";
    const auto start = std::chrono::steady_clock::now();
    BusyPointer hourglass;
    DoEvents();
    DoEvents();
    SetupDataArrays();
    gCurProc = "cmdFit_Me";
    bool ok = false;
    SetupParameterArray(ok);
    gCurProc = "cmdFit_Me";
    if (!ok) {
        dialogs().MsgBox("No Parameters Chosen for Fitting!", mb::OKOnly | mb::Exclamation, "Parameter Choice Error");
        return;
    }
    SetLogStatus(kHaltHint);
    gFitRunning = true;
    WriteReportHeader(model);
    DoEvents();
    DoEvents();

    int iterations = 0;
    FitData(iterations);
    gFitRunning = false;
    SetLogStatus(" ");
    if (iterations == 0) {
        WriteHaltLines();
        return;
    }
    ComputeModelValues(model);
    UpdateParameters();
    const FitStatistics stats = ComputeFitStatistics(iterations);
    WriteReportBody(model, stats);
    if (gLogGraphs || gSaveGraphs) {
        for (int k = 1; k <= gNumSets; ++k) {
            fitWindow().PlotFitData(k);
            fitWindow().CopyChartToLog();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    WriteClosingLines(elapsed.count());
    SetFitResultAvailable(!gCovarSingular);
    SetLastFitRun({true, iterations, elapsed.count()});
}

}  // namespace

void cmdFitMe_Click()
{
    if (FitBusy()) return;
    if (!SelectionStillValid()) {
        dialogs().MsgBox(kSetupAgainText, mb::OKOnly | mb::Exclamation, kSetupAgainTitle);
        return;
    }
    const int model = gFitModel;
    if ((model == 4 || model == 5) && !RadiiAccepted()) return;

    FitBusyScope busy;
    SetFitResultAvailable(false);
    SetLastFitRun({});
    try {
        Run(model);
    } catch (const RuntimeError& e) {
        gFitRunning = false;
        ReportError(e.description());
    } catch (const std::exception& e) {
        gFitRunning = false;
        ReportError(e.what());
    }
}

}  // namespace kv
