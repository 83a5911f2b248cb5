#include "datapresenter/fit_commands.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <utility>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "fit/copy_back.h"
#include "fit/fit_report.h"
#include "fit/fit_run.h"
#include "fit/fit_state.h"
#include "fit/global_texts.h"
#include "fit/last_fit.h"
#include "fit/long_command.h"

namespace kv {

// ---------------------------------------------------------------- "Setup Fit"

void ApplyModelChoice(int model)
{
    gUseMassCons = false;
    gCalcLoadConc = false;
    if (!IsModel(model)) return;
    gHeteroModel = IsTwoComponentModel(model);
    gConstrainKRatios = false;
}

void ClearFitSelection() { gNumSets = 0; }

bool SetupFitSelection()
{
    if (FitBusy()) return false;
    const int model = fitWindow().ModelIndex();
    gNumSets = 0;
    gFitModel = model;
    ApplyModelChoice(model);

    int ticked = 0;
    for (int i = 0; i < gDataSetCount; ++i)
        if (fitWindow().UseDataTicked(i)) ++ticked;
    if (ticked == 0) {
        dialogs().MsgBox("No datasets were chosen to be fitted!", mb::OKOnly, "No Sets Chosen");
        return false;
    }
    // gFitSetIndex has room for 101 fit positions: refuse more before storing any.
    if (ticked > kMaxFitSets) {
        dialogs().MsgBox("No more than 101 datasets can be fitted together!", mb::OKOnly | mb::Exclamation,
                         "Too Many Sets Chosen");
        return false;
    }
    for (int i = 0; i < gDataSetCount; ++i) {
        if (!fitWindow().UseDataTicked(i)) continue;
        gFitSetIndex(gNumSets) = i;
        ++gNumSets;
    }
    gLinkTo.ReDim(0, gNumSets - 1);
    gCellType.ReDim(0, gNumSets - 1);
    for (int r = 0; r < gNumSets; ++r) {
        gLinkTo(r) = r;
        gCellType(r) = 0;
        DataSetRecord& rec = gDataSets(gFitSetIndex(r));
        rec.FileName = rec.FileName.trimmed();
    }
    ShowGlobalParameters();
    WithdrawLastFit();
    return true;
}

std::string TemperatureText(float celsius) { return GeneralDigits(celsius, 7); }

std::string FitRowNameText(const std::string& trimmedName)
{
    if (TextLength(trimmedName) <= 16) return trimmedName;
    return "..." + TextRight(trimmedName, 14);
}

std::array<std::string, kGlobalTextCount> GlobalDisplayTexts()
{
    return GlobalDisplayTexts(gFitParams, {gUseBuoyantMW, gVbar, gVbarB, gDensity, gKFormat, gConstrainKRatios});
}

void ShowGlobalParameters() { ShowGlobalTexts(GlobalDisplayTexts()); }

// ---------------------------------------------------------------- checks

bool SelectionStillValid()
{
    if (gNumSets < 1 || gFitModel < 0 || gFitModel != fitWindow().ModelIndex()) return false;
    for (int r = 0; r < gNumSets; ++r)
        if (gFitSetIndex(r) >= gDataSetCount) return false;
    return true;
}

bool RadiiAccepted(int firstRow, int lastRow)
{
    bool unchanged = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const DataSetRecord& r = gDataSets(gFitSetIndex(row));
        if (r.NumPoints < 1) continue;
        if (r.Rmen == r.Radius(0) || r.Rbase == r.Radius(r.NumPoints - 1)) unchanged = true;
    }
    if (unchanged &&
        dialogs().MsgBox("One or more of the R(Meniscus) and R(Base)\r\nvalues have not been changed from the "
                         "default values!\r\nDo you want to change any of these values?",
                         mb::YesNo, "Possible Parameter Value Error") == mb::Yes)
        return false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const DataSetRecord& r = gDataSets(gFitSetIndex(row));
        if (!(r.Rmen < r.Rbase)) {
            dialogs().MsgBox("The values of R(Meniscus) must be < R(Base)\r\nfor each data set!",
                             mb::OKOnly | mb::Exclamation, "Parameter Value Error");
            return false;
        }
    }
    return true;
}

std::string PreviewRefusal()
{
    // Rebuilding the point arrays and the parameter vector under a running
    // fit or confidence search would change what it is working on.
    if (FitBusy() || gFitRunning) return kCalculationRunningText;
    if (!SelectionStillValid()) return kSetupAgainText;
    return {};
}

std::string PreviewRefusalTitle() { return FitBusy() || gFitRunning ? "Busy" : kSetupAgainTitle; }

bool PreviewMayStart(int model, int firstRow, int lastRow)
{
    const std::string refusal = PreviewRefusal();
    if (!refusal.empty()) {
        dialogs().MsgBox(refusal, mb::OKOnly | mb::Exclamation, PreviewRefusalTitle());
        return false;
    }
    return !ModelFlag(model, &ModelRow::radii) || RadiiAccepted(firstRow, lastRow);
}

// ---------------------------------------------------------------- the setup

namespace {

// The temperature box holds degrees C: kelvin, or empty when its text is
// not a number.
std::optional<double> RunTemperatureK(const std::string& boxText)
{
    const std::string text = Trim(boxText);
    double c = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, c);
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return Add(c, 273.15);  // "inf" and "nan", which from_chars reads, raise Overflow here
}

// The record of fit row `row` whose data set exists, or null.
const DataSetRecord* RowRecord(int row)
{
    if (row < gFitSetIndex.lbound() || row > gFitSetIndex.ubound()) return nullptr;
    const int i = gFitSetIndex(row);
    if (i < gDataSets.lbound() || i > gDataSets.ubound()) return nullptr;
    return &gDataSets(i);
}

FitSetSetup SetOfRow(int row)
{
    const DataSetRecord& rec = gDataSets(gFitSetIndex(row));
    FitSetSetup s;
    s.row = row;
    s.dataSet = gFitSetIndex(row);
    s.name = rec.FileName.trimmed();
    const std::size_t n = rec.NumPoints > 0 ? static_cast<std::size_t>(rec.NumPoints) : 0;
    s.radius.resize(n);
    s.signal.resize(n);
    s.use.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        s.radius[p] = rec.Radius(static_cast<long>(p));
        s.signal[p] = rec.Signal(static_cast<long>(p));
        s.use[p] = rec.UsePoint(static_cast<long>(p));
    }
    s.refRadius = rec.RefRadius;
    s.link = gLinkTo(row);
    if (const DataSetRecord* linked = RowRecord(s.link)) s.linkedRefRadius = linked->RefRadius;
    s.runSpeed = rec.RunSpeed;
    s.extA = rec.ExtCoeff;
    s.extB = rec.ExtCoeff2;
    s.rMen = rec.Rmen;
    s.rBase = rec.Rbase;
    s.aLoad = rec.ALoad;
    s.bLoad = rec.BLoad;
    s.offset = rec.Offset;
    s.refConc = rec.RefConc;
    s.refConc2 = rec.RefConc2;
    s.cellType = gCellType(row);
    if (s.cellType >= 0 && s.cellType < kMaxCellGeoms) s.cellName = gCellGeomName(s.cellType).trimmed();
    FitWindowServices& w = fitWindow();
    s.offsetBox = w.RowBoxValue(RowBox::Offset, row);
    s.refCBox = w.RowBoxValue(RowBox::RefC, row);
    s.refC2Box = w.RowBoxValue(RowBox::RefC2, row);
    return s;
}

// Everything but the sets.
FitSetup SetupFrame()
{
    FitSetup s;
    s.model = ActiveFitModel();
    s.twoComponent = gHeteroModel;
    s.useMassCons = gUseMassCons;
    s.massConsTol = gMassConsTol;
    s.calcLoadConc = gCalcLoadConc;
    s.constrainKRatios = gConstrainKRatios;
    s.vbar = gVbar;
    s.vbarB = gVbarB;
    s.density = gDensity;
    s.tempK = RunTemperatureK(fitWindow().TemperatureText());
    // The temperature a fit uses is the one the box shows.
    if (s.tempK) gTempK = *s.tempK;
    s.params = gFitParams;
    for (int g = 0; g < kModelGlobalCount; ++g)
        s.globalBoxes[static_cast<std::size_t>(g)] = fitWindow().GlobalBoxValue(static_cast<ModelGlobal>(g));
    return s;
}

}  // namespace

FitSetup FitSetupOfSelection()
{
    FitSetup s = SetupFrame();
    for (int r = 0; r < gNumSets; ++r) s.sets.push_back(SetOfRow(r));
    return s;
}

FitSetup FitSetupOfRow(int row)
{
    FitSetup s = SetupFrame();
    s.singleRow = true;
    s.sets.push_back(SetOfRow(row));
    return s;
}

// ---------------------------------------------------------------- "Start Fitting"

namespace {

// The run after the checks; the caller handles its errors.
void Run()
{
    gCurProc = "cmdFit_Me";
    const auto start = std::chrono::steady_clock::now();
    BusyPointer hourglass;
    DoEvents();
    DoEvents();
    const FitSetup setup = FitSetupOfSelection();
    const FitResult fit = RunFit(setup);
    if (fit.end == FitResult::End::Refused) return;
    LogBlock report;  // one insertion, or two around the charts
    CopyBack(setup, fit);
    if (fit.end == FitResult::End::Failed) {
        ReportFitError(fit.error);
        return;
    }
    if (fit.end == FitResult::End::Halted) {
        WriteHaltLines();
        LogBlock::Flush();
        return;
    }
    FitStatistics stats = ComputeFitStatistics(setup, fit, fit.iterations);
    stats.unevaluableSteps = fit.unevaluableSteps;
    WriteReportBody(setup, fit, stats, {gVbar, gVbarB, gDensity, gMassConsTol});
    // The fit is kept whole as it completed, with the fitted vector the
    // records got: the charts and every later reader take it from here, never
    // from the records again. An error from here on withdraws it.
    LastFit last{setup, fit, stats, {gFRatio(0), gFRatio(1)}};
    last.fit.a = FittedVector(setup, fit);
    KeepLastFit(std::move(last));
    if (gLogGraphs || gSaveGraphs) {
        LogBlock::Flush();  // the charts follow the body in the log
        for (int k = 1; k <= fit.problem.numSets; ++k) {
            fitWindow().PlotFitData(k);
            fitWindow().CopyChartToLog();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    WriteClosingLines(elapsed.count());
    LogBlock::Flush();
    SetLastFitRun({true, fit.iterations, elapsed.count(), fit.threads, fit.converged});
}

}  // namespace

void cmdFitMe_Click()
{
    if (FitBusy()) return;
    if (!SelectionStillValid()) {
        dialogs().MsgBox(kSetupAgainText, mb::OKOnly | mb::Exclamation, kSetupAgainTitle);
        return;
    }
    if (ModelFlag(gFitModel, &ModelRow::radii) && !RadiiAccepted(0, gNumSets - 1)) return;

    FitBusyScope busy;
    WithdrawLastFit();
    SetLastFitRun({});
    try {
        Run();
    } catch (const RuntimeError& e) {
        gFitRunning = false;
        WithdrawLastFit();
        ReportFitError(e.description());
    } catch (const std::exception& e) {
        gFitRunning = false;
        WithdrawLastFit();
        ReportFitError(e.what());
    }
}

}  // namespace kv
