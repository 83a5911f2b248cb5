#include "fit/fit_run.h"

#include <chrono>
#include <exception>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "engine/worker_pool.h"
#include "fit/copy_back.h"
#include "fit/fit_checks.h"
#include "fit/fit_loop.h"
#include "fit/fit_report.h"
#include "fit/fit_state.h"
#include "fit/fit_window_services.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"
#include "fit/problem_from_state.h"

namespace kv {
namespace {

constexpr const char* kHaltHint = "Click anywhere in log window to halt fitting.";

void ComputeModelValues(const FitProblem& problem)
{
    for (int i = 1; i <= gNumPoints; ++i) gYFit(i) = ModelValue(problem, i, gA);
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
    {
        LogBlock header;
        WriteReportHeader(model);
    }
    DoEvents();
    DoEvents();

    const FitProblem problem = FitProblemFromSharedState(model);
    MrqState lm;
    lm.threads = MachineThreads();  // every core for the points of a large fit; the same results
    int iterations = 0;
    FitData(problem, lm, iterations);
    gFitRunning = false;
    SetLogStatus(" ");
    LogBlock report;  // one insertion, or two around the charts
    if (iterations == 0) {
        WriteHaltLines();
        LogBlock::Flush();
        return;
    }
    ComputeModelValues(problem);
    UpdateParameters();
    FitStatistics stats = ComputeFitStatistics(iterations);
    stats.unevaluableSteps = lm.unevaluableTrials;
    WriteReportBody(model, stats);
    if (gLogGraphs || gSaveGraphs) {
        LogBlock::Flush();  // the charts follow the body in the log
        for (int k = 1; k <= gNumSets; ++k) {
            fitWindow().PlotFitData(k);
            fitWindow().CopyChartToLog();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    WriteClosingLines(elapsed.count());
    LogBlock::Flush();
    SetFitResultAvailable(!gCovarSingular);
    SetLastFitRun({true, iterations, elapsed.count(), lm.threads});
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
    if (ModelFlag(model, &ModelRow::radii) && !RadiiAccepted(0, gNumSets - 1)) return;

    FitBusyScope busy;
    SetFitResultAvailable(false);
    SetLastFitRun({});
    try {
        Run(model);
    } catch (const RuntimeError& e) {
        gFitRunning = false;
        ReportFitError(e.description());
    } catch (const std::exception& e) {
        gFitRunning = false;
        ReportFitError(e.what());
    }
}

}  // namespace kv
