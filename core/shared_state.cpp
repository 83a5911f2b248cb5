#include "core/shared_state.h"

#include "core/hooks.h"

namespace kv {

bool gSaveGraphs, gLogGraphs, gSubtractOffsets, gPlotUsingPSI, gUseBuoyantMW;
int gKFormat;
bool gShowNIWarning, gShowHints;
std::int32_t gDeletedColor, gGoodColor;
double gVbar, gVbarB, gDensity, gCriticalCCC, gMassConsTol;
bool gUseMassCons, gCalcLoadConc, gConstrainKRatios, gHeteroModel, gSaveOffsetCorrected;
bool gHideMCTolMenu, gShowCorrectedSave, gRefCHintShown;

std::atomic<bool> gFitRunning;
thread_local std::string gCurProc;
bool gLogDirty;

Array<DataSetRecord> gDataSets;
int gDataSetCount;
FitParamsRecord gFitParams;
int gEditSet, gSelectedBlank;
bool gBlankCancelled;
int gLinkToIndex;
std::string gHeaderLine2;
FixedText<256> gLineBuf;

int gNumSets;
Array<int> gFitSetIndex, gLinkTo, gCellType;
int gParPerSet;

int gNumPoints;
Array<double> gX, gY, gYFit;
Array<int> gPointSet;
Array<double> gXi, gCellFactor;
Array<int> gNoPlot;

Array<double> gRefRadius, gSetSpeed, gSetExtA, gSetExtB;
Array<int> gSetPoints;
Array<double> gSetRBase, gSetRMen, gOmegaFactor, gLoadConcCalc;
double gTempK;

Array<double> gA;
Array<int> gIA;
int gMA;
Array<FixedText<12>> gParamNames;
Array2<double> gCovar;
double gChiSq;
FixedArray<double, 2> gFRatio;
bool gCovarSingular;
int gFitModel = -1;

int gCellGeomCount;
FixedArray<FixedText<256>, kMaxCellGeoms> gCellGeomName;
FixedArray<int, kMaxCellGeoms> gCellGeomPoints;
Array2<float> gCellGeomRadius, gCellGeomFactor, gCellRadiusMin, gCellRadiusMax;
FixedArray<std::string, 4> gChannelLetters;
FixedArray<std::string, kModelCount + 1> gModelNames;
FixedArray<std::int32_t, 16> gSetColors;
FixedArray<double, 3> gConfLevels;
std::string gChannelsFile, gTempBitmap, gCommandLine;

void* gMainForm;
std::int32_t gDataWindowProp;
const void *gDataWindowHandle, *gGraphsHwnd, *gLogWindowHandle, *gSimHwnd, *gMatchHwnd, *gCCCsHwnd;
int gGraphCount;
Array<ChartStream> gSavedGraphs, gPreviewCharts;

int gRefCRow;
double gRefCOrig, gRefC2Orig;
bool gMarqueeOn;
double gMarqX1, gMarqY1, gMarqXc, gMarqYc, gMarqX2, gMarqY2;
double gSimK1, gSimK2, gSimK3;

void ResetSharedState()
{
    gSaveGraphs = gLogGraphs = gSubtractOffsets = gPlotUsingPSI = gUseBuoyantMW = false;
    gKFormat = 0;
    gShowNIWarning = gShowHints = false;
    gDeletedColor = gGoodColor = 0;
    gVbar = gVbarB = gDensity = gCriticalCCC = gMassConsTol = 0.0;
    gUseMassCons = gCalcLoadConc = gConstrainKRatios = gHeteroModel = gSaveOffsetCorrected = false;
    gHideMCTolMenu = gShowCorrectedSave = gRefCHintShown = false;

    gFitRunning = false;
    gCurProc.clear();  // the calling thread's
    gLogDirty = false;

    gDataSets.Erase();
    gDataSetCount = 0;
    gFitParams = FitParamsRecord{};
    gEditSet = gSelectedBlank = 0;
    gBlankCancelled = false;
    gLinkToIndex = 0;
    gHeaderLine2.clear();
    gLineBuf = FixedText<256>{};

    gNumSets = 0;
    gFitSetIndex.ReDim(0, kMaxFitSets - 1);
    gLinkTo.Erase();
    gCellType.Erase();
    gParPerSet = 0;

    gNumPoints = 0;
    for (auto* a : {&gX, &gY, &gYFit, &gXi, &gCellFactor}) a->Erase();
    gPointSet.Erase();
    gNoPlot.Erase();
    for (auto* a : {&gRefRadius, &gSetSpeed, &gSetExtA, &gSetExtB, &gSetRBase, &gSetRMen, &gOmegaFactor,
                    &gLoadConcCalc})
        a->Erase();
    gSetPoints.Erase();
    gTempK = 0.0;

    gA.Erase();
    gIA.Erase();
    gMA = 0;
    gParamNames.Erase();
    gCovar.Erase();
    gChiSq = 0.0;
    gFRatio = {};
    gCovarSingular = false;
    gFitModel = -1;

    gCellGeomCount = 0;
    gCellGeomName = {};
    gCellGeomPoints = {};
    gCellGeomRadius.ReDim(0, kMaxCellGeoms - 1, 0, kMaxCellGeomRows - 1);
    gCellGeomFactor.ReDim(0, kMaxCellGeoms - 1, 0, kMaxCellGeomRows - 1);
    gCellRadiusMin.ReDim(0, 3, 0, 3);
    gCellRadiusMax.ReDim(0, 3, 0, 3);
    gChannelLetters = {};
    gModelNames = {};
    gSetColors = {};
    gConfLevels = {};
    gChannelsFile.clear();
    gTempBitmap.clear();
    gCommandLine.clear();

    gMainForm = nullptr;
    gDataWindowProp = 0;
    gDataWindowHandle = gGraphsHwnd = gLogWindowHandle = gSimHwnd = gMatchHwnd = gCCCsHwnd = nullptr;
    gGraphCount = 0;
    gSavedGraphs.Erase();
    gPreviewCharts.Erase();

    gRefCRow = 0;
    gRefCOrig = gRefC2Orig = 0.0;
    gMarqueeOn = false;
    gMarqX1 = gMarqY1 = gMarqXc = gMarqYc = gMarqX2 = gMarqY2 = 0.0;
    gSimK1 = gSimK2 = gSimK3 = 0.0;
}

void InitConstants()
{
    gDataSetCount = 0;

    struct Window { int cp, ch; float min, max; };
    static constexpr Window kWindows[] = {
        {0, 0, 5.6f, 7.3f},   {1, 0, 5.7f, 6.3f},   {1, 1, 6.2f, 6.83f},  {1, 2, 6.75f, 7.3f},
        {2, 0, 6.03f, 6.34f}, {2, 1, 6.34f, 6.65f}, {2, 2, 6.65f, 6.96f}, {2, 3, 6.96f, 7.27f},
        {3, 0, 0.0f, 10.0f},
    };
    for (const auto& w : kWindows) {
        gCellRadiusMin(w.cp, w.ch) = w.min;
        gCellRadiusMax(w.cp, w.ch) = w.max;
    }

    gChannelLetters = {{"A", "B", "C", "D"}};

    for (int i = 0; i < kModelCount; ++i) gModelNames(i) = model_table::kRows[i].name;
    gModelNames(kModelCount) = "";

    gSetColors = {{0x0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0x7F7F7F, 0x9F003F, 0x5F, 0x5F00,
                   0xDFDF00, -1, 0xDF00DF, 0x9F3F00, 0x7F00}};

    gConfLevels = {{68.27, 95.46, 68.27}};

    gDensity = 1.0;
    gMassConsTol = 0.25;
    gUseMassCons = false;
    gCalcLoadConc = false;
    gVbar = 0.73;
    gVbarB = 0.73;
}

void InitDefaultFitParams()
{
    gFitParams.MWB = 7500;
    gFitParams.MWB2 = 7500;
    gFitParams.VirialC = 0;
    gFitParams.N1mer = 2;
    gFitParams.N2mer = 4;
    gFitParams.LnK1 = 14;
    gFitParams.LnK2 = 20;
    gFitParams.Alpha = 0.1;
    gFitParams.LnK3 = 24;
    gFitParams.Vbar = 0.73;
    gFitParams.VbarB = 0.73;
    gFitParams.Density = 1.0;
}

int ActiveFitModel() { return gFitModel >= 0 ? gFitModel : CurrentModelIndex(); }

bool IsTwoComponentModel(int model)
{
    return ModelFlag(model, &ModelRow::twoComponent);
}

}  // namespace kv
