#include <gtest/gtest.h>

#include <cmath>

#include "fit/copy_back.h"
#include "fit/loading_conc.h"
#include "tests/fit/fit_fixture.h"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

class CopyBackTest : public FitTest {
protected:
    void Sets(int count)
    {
        for (int i = 0; i < count; ++i) AddSet(RawSet{.name = "S" + std::to_string(i), .radius = {6.0}, .signal = {0.1}});
    }
    void Vector(std::vector<double> a)
    {
        gMA = static_cast<int>(a.size());
        gA.ReDim(1, gMA);
        for (int m = 1; m <= gMA; ++m) gA(m) = a[static_cast<std::size_t>(m - 1)];
    }
};

TEST_F(CopyBackTest, OneComponentFitOfThreeSets)
{
    Sets(3);
    Select(2, {0, 1, 2});
    gParPerSet = 2;
    gDataSets(0).RefConc2 = 0.77;
    Vector({0.01, 0.02, 0.03, std::log(0.4), std::log(0.5), std::log(0.6), 14000, 2.0, 11.5});
    gFitParams.VirialC = 3.3;
    CopyBackFittedValues();
    EXPECT_EQ(gCurProc, "Unknown");
    EXPECT_EQ(gDataSets(1).Offset, 0.02);
    EXPECT_DOUBLE_EQ(gDataSets(2).RefConc, 0.6);
    EXPECT_EQ(gDataSets(0).RefConc2, 0.77);
    EXPECT_EQ(gFitParams.MWB, 14000);
    EXPECT_EQ(gFitParams.N1mer, 2.0);
    EXPECT_EQ(gFitParams.LnK1, 11.5);
    EXPECT_EQ(gFitParams.VirialC, 3.3);
    EXPECT_EQ(window.rowTexts[1][0], "2.000E-2");
    EXPECT_EQ(window.rowTexts[1][1], "0.5000");
}

TEST_F(CopyBackTest, LinkedSetOfATwoComponentFitTakesItsTargetsConcentrations)
{
    Sets(3);
    Select(6, {0, 1, 2});
    gParPerSet = 3;
    gLinkTo(2) = 0;
    Vector({0, 0, 0, std::log(0.4), std::log(0.5), std::log(0.9), std::log(0.1), std::log(0.2), std::log(0.8), 1, 2,
            3});
    CopyBackFittedValues();
    EXPECT_EQ(gA(6), gA(4));
    EXPECT_EQ(gA(9), gA(7));
    EXPECT_DOUBLE_EQ(gDataSets(2).RefConc, 0.4);
    EXPECT_DOUBLE_EQ(gDataSets(2).RefConc2, 0.1);
    EXPECT_EQ(window.rowTexts[2][1], "0.4000");
    EXPECT_EQ(window.rowTexts[2][2], "0.1000");
    EXPECT_EQ(gFitParams.MWB2, 2);
    EXPECT_EQ(gFitParams.LnK1, 3);
}

TEST_F(CopyBackTest, GlobalBoxesFollowTheDisplayOptions)
{
    Sets(1);
    Select(7, {0});
    gParPerSet = 3;
    gUseBuoyantMW = false;
    gVbar = 0.73;
    gDensity = 1.0;
    gKFormat = 1;
    gConstrainKRatios = true;
    Vector({0, std::log(0.5), std::log(0.5), 2700, 1350, 2.302585092994046, 0.5});
    CopyBackFittedValues();
    EXPECT_EQ(gFitParams.MWB, 2700);
    EXPECT_EQ(window.globalTexts[GlobalText::MWB], "1.000E+4");
    EXPECT_EQ(window.globalTexts[GlobalText::LnK1], "1.0000");
    EXPECT_EQ(window.globalTexts[GlobalText::LnK2], "0.5000");  // the ratio itself
    // 1 - vbar * density = 0: the molar mass cannot be shown.
    gVbar = 1.0;
    CopyBackFittedValues();
    EXPECT_EQ(window.globalTexts[GlobalText::MWB], "n/a");
}

TEST_F(CopyBackTest, ModelZeroLeavesOtherFieldsButRewritesTheirBoxes)
{
    Sets(1);
    Select(0, {0});
    gParPerSet = 2;
    gFitParams.LnK1 = 4.5;
    gKFormat = 0;
    Vector({0, std::log(0.5), 9000});
    CopyBackFittedValues();
    EXPECT_EQ(gFitParams.LnK1, 4.5);
    EXPECT_EQ(window.globalTexts[GlobalText::LnK1], "4.5000");
}

class LoadingConcTest : public FitTest {
protected:
    // The loading concentrations of the fit the shared records hold, from the
    // fitted baselines in the records, copied back as the report copies them;
    // whether each set had one.
    static std::vector<bool> LoadingConcs()
    {
        const FitResult fit = FitFromSharedRecords(ActiveFitModel());
        Array<double> baselines(1, fit.problem.numSets);
        for (int k = 1; k <= fit.problem.numSets; ++k) baselines(k) = FitSetRecord(k).Offset;
        const std::vector<std::optional<double>> values = CalcLoadingConcs(fit, baselines);
        CopyBackLoadingConcs(values);
        std::vector<bool> valid;
        for (const std::optional<double>& v : values) valid.push_back(v.has_value());
        return valid;
    }
};

TEST_F(LoadingConcTest, TrapezoidMeanWeightedByTheCellFactor)
{
    // Two sets; set 1 flat at b + 0.5 eps with uneven factors, set 2 linear.
    AddSet(RawSet{.name = "A", .radius = {6.0, 6.1, 6.3}, .signal = {0, 0, 0}});
    AddSet(RawSet{.name = "B", .radius = {6.0, 6.2}, .signal = {0, 0}});
    Select(0, {0, 1});
    gDataSets(0).Offset = 0.1;
    gDataSets(1).Offset = 0.0;
    gNumPoints = 5;
    gX.ReDim(1, 5);
    gYFit.ReDim(1, 5);
    gCellFactor.ReDim(1, 5);
    gSetPoints.ReDim(1, 2);
    gSetExtA.ReDim(1, 2);
    gLoadConcCalc.ReDim(1, 2);
    gSetPoints(1) = 3;
    gSetPoints(2) = 2;
    gSetExtA(1) = 2.0;
    gSetExtA(2) = 1.0;
    const double x[] = {6.0, 6.1, 6.3, 6.0, 6.2};
    const double y[] = {1.1, 1.1, 1.1, 0.2, 0.6};
    const double f[] = {1.0, 3.0, 0.5, 2.0, 2.0};
    for (int i = 1; i <= 5; ++i) {
        gX(i) = x[i - 1];
        gYFit(i) = y[i - 1];
        gCellFactor(i) = f[i - 1];
    }
    const std::vector<bool> valid = LoadingConcs();
    EXPECT_EQ(valid, (std::vector<bool>{true, true}));
    EXPECT_DOUBLE_EQ(gLoadConcCalc(1), 0.5);
    EXPECT_DOUBLE_EQ(gLoadConcCalc(2), 0.4);  // mean of 0.2 and 0.6, any constant factor
    // A set of one point cannot be averaged.
    gSetPoints(1) = 1;
    gSetPoints(2) = 2;
    gLoadConcCalc(1) = 0;
    EXPECT_EQ(LoadingConcs(), (std::vector<bool>{false, true}));
    EXPECT_EQ(gLoadConcCalc(1), 0.0);
}

}  // namespace
