// The program-wide state: every shared variable, one instance for the run.
//
// Windows and routines read and write these directly. Point and parameter
// arrays of a fit are 1-based; per-set and per-row arrays 0-based unless a
// comment says otherwise. Integer and Long variables are held as int (32-bit).
// Texts are Latin-1 byte strings (see fixed_text.h).
//
// ResetSharedState() puts every variable back to its state before start-up
// (zero, False or empty, the fixed tables sized); InitConstants() and
// InitDefaultFitParams() then give the start values.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/fixed_text.h"
#include "core/model_table.h"
#include "core/records.h"

namespace kv {

using ChartStream = std::vector<std::uint8_t>;  // a chart in the chart component's own stream form

inline constexpr int kMaxFitSets = 101;
// The most data sets the program holds at once: loading stops there, and an
// experiment file of that many sets is the largest one it writes and opens.
inline constexpr int kMaxDataSets = 10'000;
inline constexpr int kMaxParams = 256;
inline constexpr int kMaxCellGeoms = 11;
inline constexpr int kMaxCellGeomRows = 501;

// ---- Options and display switches ----
extern bool gSaveGraphs;          // keep a copy of each fit chart in the saved-graph list
extern bool gLogGraphs;           // paste each fit chart into the log
extern bool gSubtractOffsets;     // charts show data with the baseline offset subtracted
extern bool gPlotUsingPSI;        // charts use (r^2 - r_ref^2)/2 as x
extern bool gUseBuoyantMW;        // molar-mass entries show buoyant (True) or true masses
extern int gKFormat;              // 0 ln K, 1 log10 K, 2 K
extern bool gShowNIWarning;
extern bool gShowHints;
extern std::int32_t gDeletedColor;  // 0x00BBGGRR
extern std::int32_t gGoodColor;
extern double gVbar;
extern double gVbarB;
extern double gDensity;
extern double gCriticalCCC;
extern double gMassConsTol;
extern bool gUseMassCons;
extern bool gCalcLoadConc;
extern bool gConstrainKRatios;
extern bool gHeteroModel;
extern bool gSaveOffsetCorrected;
extern bool gHideMCTolMenu;       // feature switch, False
extern bool gShowCorrectedSave;   // feature switch, False
extern bool gRefCHintShown;

// ---- Run control and log ----
// Keep-running flag of a fit or confidence search: the log click clears it on
// the user-interface thread, and the refits of a confidence search read it on
// the threads they run on.
extern std::atomic<bool> gFitRunning;
// The routine now running on this thread, quoted by error reports: each
// thread has its own, so an engine call on another thread never changes the
// label of the user-interface thread (an error raised on another thread is
// reported with the label that thread left, taken along with the error).
extern thread_local std::string gCurProc;
extern bool gLogDirty;

// ---- Data sets ----
extern Array<DataSetRecord> gDataSets;  // 0 To gDataSetCount-1 are the data sets
extern int gDataSetCount;
extern FitParamsRecord gFitParams;
extern int gEditSet;
extern int gSelectedBlank;
extern bool gBlankCancelled;
extern int gLinkToIndex;
extern std::string gHeaderLine2;
extern FixedText<256> gLineBuf;

// ---- Fit selection ----
extern int gNumSets;
extern Array<int> gFitSetIndex;   // 0 To 100: data-set index of fit position i+1
extern Array<int> gLinkTo;        // per fit position (0-based): position whose ref. conc. it shares
extern Array<int> gCellType;      // per fit position (0-based): cell-geometry index
extern int gParPerSet;

// ---- Point arrays of the current fit (1 To gNumPoints) ----
extern int gNumPoints;
extern Array<double> gX;
extern Array<double> gY;
extern Array<double> gYFit;
extern Array<int> gPointSet;      // fit position (1-based) of each point
extern Array<double> gXi;         // (r^2 - r_ref^2)/2
extern Array<double> gCellFactor;
extern Array<int> gNoPlot;        // 0 data point, 1 A and 2 B mass-conservation point

// ---- Per-set arrays of the current fit (bounds as the fit set-up gives them) ----
extern Array<double> gRefRadius;
extern Array<double> gSetSpeed;
extern Array<double> gSetExtA;
extern Array<double> gSetExtB;
extern Array<int> gSetPoints;
extern Array<double> gSetRBase;
extern Array<double> gSetRMen;
extern Array<double> gOmegaFactor;   // rpm^2 * kOmegaSqPerRpmSqOverR / gTempK
extern Array<double> gLoadConcCalc;
extern double gTempK;

// ---- Parameters and results ----
extern Array<double> gA;                   // 1 To gMA
extern Array<int> gIA;                     // 1 To gMA: 1 fitted, 0 held
extern int gMA;
extern Array<FixedText<12>> gParamNames;   // 1 To gMA
extern Array2<double> gCovar;              // 1 To gMA, 1 To gMA
extern double gChiSq;
extern FixedArray<double, 2> gFRatio;
// True when the last final Levenberg-Marquardt call met a singular matrix: the
// covariance (and every standard error from it) is then not valid.
extern bool gCovarSingular;
// Model number recorded when the current fit was set up (-1: none). The
// engine works with this model throughout a fit, whatever the model list
// shows meanwhile; see ActiveFitModel().
extern int gFitModel;

// ---- Cell geometry and paths ----
extern int gCellGeomCount;
extern FixedArray<FixedText<256>, kMaxCellGeoms> gCellGeomName;
extern FixedArray<int, kMaxCellGeoms> gCellGeomPoints;
extern Array2<float> gCellGeomRadius;  // (0 To 10, 0 To 500)
extern Array2<float> gCellGeomFactor;  // (0 To 10, 0 To 500)
extern Array2<float> gCellRadiusMin;   // (0 To 3, 0 To 3): (centrepiece, channel)
extern Array2<float> gCellRadiusMax;
extern FixedArray<std::string, 4> gChannelLetters;
extern FixedArray<std::string, kModelCount + 1> gModelNames;
extern FixedArray<std::int32_t, 16> gSetColors;
extern FixedArray<double, 3> gConfLevels;
extern std::string gChannelsFile;
extern std::string gTempBitmap;     // inside the private per-run temporary folder
extern std::string gCommandLine;

// ---- Windows and saved charts ----
extern void* gMainForm;
extern std::int32_t gDataWindowProp;
extern const void* gDataWindowHandle;
extern const void* gGraphsHwnd;
extern const void* gLogWindowHandle;
extern const void* gSimHwnd;
extern const void* gMatchHwnd;
extern const void* gCCCsHwnd;
extern int gGraphCount;
extern Array<ChartStream> gSavedGraphs;
extern Array<ChartStream> gPreviewCharts;

// ---- Interactive tools ----
extern int gRefCRow;
extern double gRefCOrig;
extern double gRefC2Orig;
extern bool gMarqueeOn;
extern double gMarqX1, gMarqY1, gMarqXc, gMarqYc, gMarqX2, gMarqY2;
extern double gSimK1, gSimK2, gSimK3;

// Every variable back to its state before start-up.
void ResetSharedState();

// The constant tables and a few defaults, in the documented order.
void InitConstants();

// Fields MWB..Density of gFitParams to their defaults; Model and Spare kept.
void InitDefaultFitParams();

// The model the engine evaluates: gFitModel when a fit has recorded one,
// else the model list's index.
int ActiveFitModel();

// True for the two-component models (6, 7, 8 and 10); false for any other number.
bool IsTwoComponentModel(int model);

}  // namespace kv
