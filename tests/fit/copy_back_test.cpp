#include <gtest/gtest.h>

#include <cmath>

#include "engine/models.h"
#include "fit/copy_back.h"
#include "fit/preview_run.h"
#include "fit/loading_conc.h"
#include "tests/fit/fit_fixture.h"
#include "tests/support/shared_fit.h"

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

// The reader is the copy-back's inverse: a fit state written and read back
// is the same problem, vector and result, and evaluates to the same model
// values (a two-component fit under soft mass conservation with a linked
// row, models 4 and 5's radii, a one-row evaluation of the tool).
TEST_F(CopyBackTest, TheReaderGivesBackWhatTheCopyBackWrote)
{
    struct Case {
        int model;
        bool massCons;
        bool oneRow;
    };
    for (const Case c : {Case{6, true, false}, Case{4, false, false}, Case{7, true, true}}) {
        SCOPED_TRACE(c.model);
        ResetSharedState();
        InitConstants();
        InitDefaultFitParams();
        for (int i = 0; i < 3; ++i) {
            RawSet s{.name = "S" + std::to_string(i), .radius = {6.9, 7.0, 7.1, 7.2}, .signal = {0.2, 0.3, 0.5, 0.8}};
            s.refRadius = 7.0 + 0.01 * i;
            s.rpm = 20000 + 5000 * i;
            AddSet(s);
        }
        gDataSets(1).UsePoint(2) = false;
        Select(c.model, {0, 1, 2});
        gLinkTo(2) = IsTwoComponentModel(c.model) ? 0 : 2;
        gUseMassCons = c.massCons;
        window.allRowBoxes = true;
        window.globalBoxes = {{GlobalBox::MWB, 1}};
        const FitSetup setup = c.oneRow ? FitSetupOfRow(1) : FitSetupOfSelection();
        FitResult fit = EvaluateAtStart(setup, nullptr);
        fit.iterated = true;
        fit.chiSq = 0.125;
        fit.covar.ReDim(1, fit.problem.ma, 1, fit.problem.ma);
        fit.covar(1, 1) = 2.5;
        CopyBackFitState(fit);
        const FitResult back = FitFromSharedRecords(c.model);
        const FitProblem& p = fit.problem;
        const FitProblem& q = back.problem;
        EXPECT_EQ(q.numPoints, p.numPoints);
        EXPECT_EQ(q.parPerSet, p.parPerSet);
        EXPECT_EQ(q.ma, p.ma);
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
        EXPECT_EQ(q.xi, p.xi);
        EXPECT_EQ(q.cellFactor, p.cellFactor);
        EXPECT_EQ(q.pointSet, p.pointSet);
        EXPECT_EQ(q.noPlot, p.noPlot);
        EXPECT_EQ(q.setPoints, p.setPoints);
        EXPECT_EQ(q.omegaFactor, p.omegaFactor);
        EXPECT_EQ(q.extA, p.extA);
        EXPECT_EQ(q.extB, p.extB);
        EXPECT_EQ(q.refRadius, p.refRadius);
        EXPECT_EQ(q.rMen, p.rMen);
        EXPECT_EQ(q.rBase, p.rBase);
        EXPECT_EQ(q.ia, p.ia);
        EXPECT_EQ(back.a, fit.a);
        EXPECT_EQ(back.yFit, fit.yFit);
        EXPECT_EQ(back.setSpeed, fit.setSpeed);
        // The iteration's chi-square and covariance are the last fit's alone
        // (fit/last_fit.h): the records keep what they held.
        EXPECT_EQ(back.chiSq, 0.0);
        EXPECT_NE(back.covar, fit.covar);
        EXPECT_EQ(back.tempK, fit.tempK);
        if (!c.oneRow) {
            EXPECT_EQ(q.numSets, p.numSets);
            for (int i = 1; i <= p.numPoints; ++i)
                EXPECT_EQ(ModelValue(q, i, back.a), fit.yFit(i)) << i;
        }
    }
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
