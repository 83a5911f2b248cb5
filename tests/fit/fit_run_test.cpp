// The fit run end to end, headless: loaded data sets, the button's command,
// the report in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/format.h"
#include "datapresenter/fit_commands.h"
#include "fit/copy_back.h"
#include "fit/fit_run.h"
#include "tests/fit/fit_fixture.h"
#include "tests/support/synthetic_fit.h"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

// Buoyant molar mass reduced by omega^2/(RT): rpm^2 * 1.319007e-10 / T.
double Omega(int rpm, double tempK) { return rpm * 1.319007e-10 * rpm / tempK; }

// Monomer-dimer-style scans: y = e c0 exp(Mb s xi) + N e c0^N exp(N Mb s xi + ln K) + d,
// xi = (r^2 - r_ref^2)/2, sampled every 0.005 cm from 6.80 to 7.095 cm, with
// fixed-seed normal noise of standard deviation `noise`.
RawSet SimulatedSet(const std::string& name, int rpm, double offset, double c0, double mb, double n, double lnK,
                     double noise, SyntheticNoise& rng)
{
    RawSet s{.name = name, .radius = {}, .signal = {}};
    s.rpm = rpm;
    s.refRadius = 6.95;
    s.refConc = 0.3;   // starting values of the fit
    s.offset = 0.0;
    const double om = Omega(rpm, 293.15);
    for (int p = 0; p < 60; ++p) {
        const double r = 6.80 + 0.005 * p;
        const double xi = (r * r - 6.95 * 6.95) / 2;
        const double y = c0 * std::exp(mb * om * xi) + n * std::pow(c0, n) * std::exp(n * mb * om * xi + lnK) + offset;
        s.radius.push_back(r);
        s.signal.push_back(y + noise * rng.Normal());
    }
    return s;
}

class FitRunTest : public FitTest {
protected:
    static constexpr double kMb = 5000, kN = 2, kLnK = 1.6;

    // Three monomer-dimer sets at 20000, 25000 and 30000 rpm, set up for
    // model 2 with N held; offsets, reference concentrations, Mb and ln K free.
    void MonomerDimerSetup(double noise)
    {
        SyntheticNoise rng(20261212);
        AddSet(SimulatedSet("MD-20K", 20000, 0.010, 0.25, kMb, kN, kLnK, noise, rng));
        AddSet(SimulatedSet("MD-25K", 25000, -0.005, 0.20, kMb, kN, kLnK, noise, rng));
        AddSet(SimulatedSet("MD-30K", 30000, 0.000, 0.15, kMb, kN, kLnK, noise, rng));
        gFitParams.MWB = 4000;
        gFitParams.N1mer = 2;
        gFitParams.LnK1 = 1.0;
        window.model = 2;
        ASSERT_TRUE(SetupFitSelection());
        window.TickRows(3);
        window.globalBoxes = {{GlobalBox::MWB, 1}, {GlobalBox::LnK1, 1}};
        ReportDateTimeSourceFixed();
    }
    static void ReportDateTimeSourceFixed();

    std::vector<std::string> Texts(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& t : log)
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    // The iteration's chi-square of the last fit, as the fit kept it.
    static double ChiSq() { return TheLastFit()->fit.chiSq; }
    bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    double StdErrOf(int m) const
    {
        int p = 0;
        for (int l = 1; l <= gMA; ++l) p += gIA(l) != 0;
        return std::sqrt(ChiSq() / (gNumPoints - p) * TheLastFit()->fit.covar(m, m));
    }
};

}  // namespace

#include "fit/fit_report.h"
#include "fit/last_fit.h"

namespace {

void FitRunTest::ReportDateTimeSourceFixed()
{
    ReportDateTimeSource() = [] { return std::string("12/12/2026, 14:00:00"); };
}

TEST_F(FitRunTest, SimulatedDataGiveBackTheirParametersWithinTheirStandardErrors)
{
    MonomerDimerSetup(0.004);
    std::vector<std::string> statuses;
    hooks().setLogStatus = [&](const std::string& s) { statuses.push_back(s); };
    cmdFitMe_Click();
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    EXPECT_FALSE(FitBusy());
    EXPECT_FALSE(gFitRunning);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Click anywhere in log window to halt fitting.", " "}));

    // The global parameters are entries 7 (Mb), 8 (N, held) and 9 (ln K).
    // Noise of 0.004 over 180 points: a fair fit lands within a few standard
    // errors of the truth; this seed gives well under three.
    ASSERT_EQ(gMA, 9);
    EXPECT_LT(std::fabs(gA(7) - kMb), 3 * StdErrOf(7)) << gA(7) << " +- " << StdErrOf(7);
    EXPECT_LT(std::fabs(gA(9) - kLnK), 3 * StdErrOf(9)) << gA(9) << " +- " << StdErrOf(9);
    EXPECT_EQ(gA(8), 2.0);
    EXPECT_LT(std::fabs(gA(4) - std::log(0.25)), 3 * StdErrOf(4));
    // RMS deviation close to the noise.
    EXPECT_NEAR(std::sqrt(ChiSq() / (180 - 8)), 0.004, 0.0008);

    // Copied back into the records and gFitParams, and shown in the boxes.
    EXPECT_EQ(gFitParams.MWB, gA(7));
    EXPECT_EQ(gFitParams.LnK1, gA(9));
    EXPECT_EQ(gDataSets(1).Offset, gA(2));
    EXPECT_DOUBLE_EQ(gDataSets(2).RefConc, std::exp(gA(6)));
    EXPECT_EQ(window.rowTexts[2][0], FormatForDisplay(gA(3)));

    // The report, from its header to its closing lines.
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ(log[0], " ");
    EXPECT_EQ(log[2], "Model :: Monomer-Nmer\r\n12/12/2026, 14:00:00");
    EXPECT_EQ(Texts("Number of Points: "), std::vector<std::string>{"Number of Points: 180"});
    EXPECT_EQ(Texts("Degrees of Freedom: "), std::vector<std::string>{"Degrees of Freedom: 172"});
    EXPECT_EQ(Texts("Number of Parameters Held Constant: "),
              std::vector<std::string>{"Number of Parameters Held Constant: 1"});
    EXPECT_EQ(Texts("Fitting Time: ").size(), 1u);
    EXPECT_EQ(log.back(), " ");
    EXPECT_EQ(log[log.size() - 4], std::string(40, '='));

    // The result may now be used: Calc. CI and CCCs enabled after being disabled.
    EXPECT_EQ(window.resultCommands, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(FitResultAvailable());
    EXPECT_TRUE(window.chartCalls.empty());
}

// A setup in, a result out: the run computes from its setup alone and leaves
// every shared record to the copy-back. The same setup, run again after the
// records, the options and the boxes it was filled from have all changed,
// gives the same fit bit for bit; copied back, the shared records hold it.
TEST_F(FitRunTest, RunFitComputesFromItsSetupAloneAndWritesNoSharedRecord)
{
    MonomerDimerSetup(0.004);
    const FitSetup setup = FitSetupOfSelection();
    const FitResult first = RunFit(setup);
    ASSERT_EQ(first.end, FitResult::End::Completed);
    EXPECT_EQ(gMA, 0);
    EXPECT_EQ(gNumPoints, 0);
    EXPECT_TRUE(gA.empty());
    EXPECT_EQ(gDataSets(0).Offset, 0.0);
    EXPECT_EQ(gFitParams.MWB, 4000);

    gFitParams.MWB = 9999;
    gFitParams.LnK1 = -3;
    gDataSets(1).RefConc = 7;
    gDataSets(2).UsePoint(5) = false;
    gHeteroModel = gUseMassCons = gCalcLoadConc = gConstrainKRatios = true;
    gVbar = 0.5;
    gLinkTo(2) = 0;
    window.temperature = "40";
    window.rowBoxes.clear();
    window.globalBoxes.clear();
    const FitResult second = RunFit(setup);
    ASSERT_EQ(second.end, FitResult::End::Completed);
    EXPECT_EQ(second.a, first.a);
    EXPECT_EQ(second.chiSq, first.chiSq);
    EXPECT_EQ(second.covar, first.covar);
    EXPECT_EQ(second.yFit, first.yFit);
    EXPECT_EQ(second.iterations, first.iterations);

    // The iteration's chi-square and covariance stay out of the records: the
    // fit keeps them (fit/last_fit.h).
    const double chiSqBefore = gChiSq;
    CopyBack(setup, first);
    EXPECT_EQ(gA, first.a);
    EXPECT_EQ(gChiSq, chiSqBefore);
    EXPECT_EQ(gYFit, first.yFit);
    EXPECT_EQ(gFitParams.MWB, first.a(7));
    EXPECT_DOUBLE_EQ(gDataSets(1).RefConc, std::exp(first.a(5)));
}

TEST_F(FitRunTest, ChiSquareIsThatOfTheReportedParameters)
{
    MonomerDimerSetup(0.004);
    cmdFitMe_Click();
    double chisq = 0.0;
    for (int i = 1; i <= gNumPoints; ++i) chisq += (gY(i) - gYFit(i)) * (gY(i) - gYFit(i));
    EXPECT_EQ(ChiSq(), chisq);
}

TEST_F(FitRunTest, TheStopRuleEndsAtTheMinimum)
{
    // A second fit from the first one's result (copied back into the records)
    // finds nothing more to gain: the first stopped at the minimum.
    MonomerDimerSetup(0.004);
    cmdFitMe_Click();
    const double chisq1 = ChiSq(), mb1 = gA(7), lnK1 = gA(9), seMb = StdErrOf(7), seLnK = StdErrOf(9);
    cmdFitMe_Click();
    EXPECT_LT(std::fabs(ChiSq() - chisq1), 1e-6 * chisq1);
    EXPECT_LT(std::fabs(gA(7) - mb1), 0.01 * seMb);
    EXPECT_LT(std::fabs(gA(9) - lnK1), 0.01 * seLnK);
}

TEST_F(FitRunTest, ChartsOfEverySetInFitOrderWhenGraphsAreLoggedOrSaved)
{
    MonomerDimerSetup(0.004);
    gSaveGraphs = true;
    cmdFitMe_Click();
    EXPECT_EQ(window.chartCalls, (std::vector<std::string>{"PlotFitData(1)", "CopyChartToLog", "PlotFitData(2)",
                                                           "CopyChartToLog", "PlotFitData(3)", "CopyChartToLog"}));
}

TEST_F(FitRunTest, HaltAfterTheHeaderLeavesTheRecordsAlone)
{
    MonomerDimerSetup(0.004);
    int pumps = 0;
    hooks().doEvents = [&] {
        // A click in the log during the third step.
        if (++pumps == 2 + 2 + 6) gFitRunning = false;
    };
    const double offsetBefore = gDataSets(0).Offset;
    cmdFitMe_Click();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3], "\r\n" + std::string(39, '='));
    EXPECT_EQ(log[4], "** User  Terminated Fitting Process  **");
    EXPECT_EQ(log[5], std::string(39, '=') + "\r\n");
    EXPECT_EQ(gDataSets(0).Offset, offsetBefore);
    EXPECT_NE(gA(7), 4000.0);  // the accepted steps stay in gA
    EXPECT_FALSE(gFitRunning);
    EXPECT_FALSE(FitResultAvailable());
    EXPECT_EQ(window.resultCommands, std::vector<bool>({false, false}));
}

TEST_F(FitRunTest, NothingThatChangesTheFitStartsWhileItRuns)
{
    MonomerDimerSetup(0.004);
    int refused = 0;
    hooks().doEvents = [&] {
        const int setsBefore = gNumSets;
        cmdFitMe_Click();           // a second "Start Fitting"
        if (!SetupFitSelection()) ++refused;  // "Setup Fit"
        EXPECT_EQ(gNumSets, setsBefore);
        EXPECT_TRUE(FitBusy());
    };
    cmdFitMe_Click();
    EXPECT_GT(refused, 10);
    EXPECT_EQ(Texts("\r\nNumber of Iterations: ").size(), 1u);
    EXPECT_FALSE(FitBusy());
}

TEST_F(FitRunTest, ErrorPathNamesTheRoutineInTheMessageAndTheLog)
{
    MonomerDimerSetup(0.004);
    window.temperature = "twenty";
    std::string status = "unset";
    hooks().setLogStatus = [&](const std::string& s) { status = s; };
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Error while Fitting Data!  Error in SetupParameterArray.  Type mismatch");
    EXPECT_EQ(dialogs.shown()[0].style, mb::Critical);
    EXPECT_EQ(dialogs.shown()[0].title, "");
    EXPECT_EQ(log, (std::vector<std::string>{"\r\nFitting Error in SetupParameterArray.  \r\nType mismatch", " ",
                                             std::string(40, '=')}));
    EXPECT_EQ(status, " ");
    EXPECT_FALSE(FitBusy());
}

// A start the model cannot compute says what to change. The isodesmic
// model's sum over its n-mers diverges where K·c1 reaches 1: it says so,
// with the largest K·c1 and where it is reached; the other models name the
// first point they cannot compute.
TEST_F(FitRunTest, AStartTheModelCannotComputeSaysWhatToChange)
{
    // K·c1 of the isodesmic model from Mb = 4000 at the last radius of a set.
    const double last = 6.80 + 0.005 * 59, xi = (last * last - 6.95 * 6.95) / 2;
    const auto kc = [&](int rpm, double refConc, double lnK) {
        return std::exp(lnK) * refConc * std::exp(4000 * Omega(rpm, 293.15) * xi);
    };
    const std::string change = ": change the starting values of its set's Ref.Conc. and Ext.Coeff. (the "
                               "concentrations the model works with are the signal divided by the extinction "
                               "coefficient) or of the global parameters.";
    const std::string needs = "the model needs K\xB7" "c below 1 at every point (c the monomer's concentration "
                              "there), and at the starting values K\xB7" "c reaches ";
    const std::string lower = " cm: lower LnKi, or the Ref.Conc. of each set where K\xB7" "c reaches 1.";
    struct Case {
        const char* what;
        int model;
        double lnK, refConc2;  // LnK1 and the second set's Ref.Conc.
        std::string why;       // after "The fit cannot start: "
    };
    const Case cases[] = {
        {"isodesmic, K too large for every set", 9, 3.0, 0.3,
         needs + FormatForDisplay(kc(30000, 0.3, 3.0)) + " for set 3 (MD-30K) at 7.0950" + lower},
        {"isodesmic, one set's Ref.Conc. too large", 9, -3.0, 50.0,
         needs + FormatForDisplay(kc(25000, 50.0, -3.0)) + " for set 2 (MD-25K) at 7.0950" + lower},
        {"monomer-dimer, K too large", 2, 720.0, 0.3,
         "the model cannot be computed at the starting values for set 1 (MD-20K) at 6.8000 cm" + change},
    };
    MonomerDimerSetup(0.004);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gDataSets(1).RefConc = c.refConc2;
        gFitParams.LnK1 = c.lnK;
        window.model = c.model;
        ASSERT_TRUE(SetupFitSelection());
        const std::size_t shown = dialogs.shown().size();
        dialogs.answerMsgBox(mb::OK);
        cmdFitMe_Click();
        ASSERT_EQ(dialogs.shown().size(), shown + 1);
        const std::string& text = dialogs.shown().back().text;
        const std::string head = "Error while Fitting Data!  Error in " +
                                 std::string(c.model == 9 ? "FUNCS10" : "FUNCS2") +
                                 ".  Overflow. The fit cannot start: ";
        EXPECT_EQ(text, head + c.why);
        EXPECT_FALSE(FitResultAvailable());
    }
}

TEST_F(FitRunTest, ErrorAfterTheCopyBackIsReportedUnderUnknown)
{
    // Two points and two free parameters: no degree of freedom, s^2 divides by 0.
    RawSet s{.name = "TWO", .radius = {6.9, 7.1}, .signal = {0.31, 0.80}};
    s.refRadius = 7.0;
    AddSet(s);
    window.model = 0;
    ASSERT_TRUE(SetupFitSelection());
    window.TickRows(1);
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text.rfind("Error while Fitting Data!  Error in Unknown.  ", 0), 0u);
    EXPECT_EQ(log[log.size() - 3].rfind("\r\nFitting Error in Unknown.  \r\n", 0), 0u);
    EXPECT_DOUBLE_EQ(gDataSets(0).Offset, gA(1));  // the copy-back had run
    EXPECT_FALSE(FitResultAvailable());
}

TEST_F(FitRunTest, NoFreeParameterStopsBeforeTheLog)
{
    MonomerDimerSetup(0.004);
    window.rowBoxes.clear();
    window.globalBoxes.clear();
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No Parameters Chosen for Fitting!");
    EXPECT_EQ(dialogs.shown()[0].title, "Parameter Choice Error");
    EXPECT_EQ(dialogs.shown()[0].style, mb::Exclamation);
    EXPECT_TRUE(log.empty());
}

TEST_F(FitRunTest, AModelChangedAfterSetupAsksForANewSetup)
{
    MonomerDimerSetup(0.004);
    window.model = 0;
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, kSetupAgainText);
    EXPECT_EQ(dialogs.shown()[0].title, kSetupAgainTitle);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(gFitModel, 2);
}

TEST_F(FitRunTest, OneFreeParameterAndOneDegreeOfFreedomWriteTheWholeReport)
{
    // One free parameter: Mb alone.
    MonomerDimerSetup(0.004);
    window.rowBoxes.clear();
    window.globalBoxes = {{GlobalBox::MWB, 1}};
    cmdFitMe_Click();
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(Texts("F(NDF,NDF,1-P) = ").size(), 1u);
    EXPECT_EQ(Texts("Fitting Time: ").size(), 1u);
    // 1 + (1/179) F(1, 179, 0.9546), with the exact quantile of F(1, 179).
    EXPECT_GT(gFRatio(1), 1.0);
    EXPECT_TRUE(FitResultAvailable());

    // One degree of freedom: one set of three points, offset and ln c0 free.
    log.clear();
    ResetSharedState();
    InitConstants();
    InitDefaultFitParams();
    RawSet s{.name = "THREE", .radius = {6.9, 7.0, 7.1}, .signal = {0.31, 0.52, 0.80}};
    s.refRadius = 7.0;
    AddSet(s);
    window.model = 0;
    window.rowBoxes.clear();
    window.globalBoxes.clear();
    ASSERT_TRUE(SetupFitSelection());
    window.TickRows(1);
    cmdFitMe_Click();
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(Texts("Degrees of Freedom: "), std::vector<std::string>{"Degrees of Freedom: 1"});
    EXPECT_EQ(Texts("F(NDF,NDF,1-P) = ").size(), 1u);
    EXPECT_EQ(Texts("Fitting Time: ").size(), 1u);
}

TEST_F(FitRunTest, SingularFinalMatrixKeepsTheConfidenceCommandsOff)
{
    MonomerDimerSetup(0.004);
    // ln K far below anything the data can show: its derivative is exactly 0.
    gFitParams.LnK1 = -800;
    cmdFitMe_Click();
    ASSERT_NE(TheLastFit(), nullptr);
    EXPECT_TRUE(TheLastFit()->fit.covarSingular);
    EXPECT_TRUE(Logged("\r\nWARNING :: The final matrix is singular: the standard errors below are not valid."));
    EXPECT_FALSE(FitResultAvailable());
    EXPECT_EQ(window.resultCommands.back(), false);
}

TEST_F(FitRunTest, ASingularMatrixMetAtEveryStepIsWrittenOnceWithItsCount)
{
    MonomerDimerSetup(0.004);
    gFitParams.LnK1 = -800;  // a zero derivative: every step's system is singular
    cmdFitMe_Click();
    ASSERT_NE(TheLastFit(), nullptr);
    ASSERT_TRUE(TheLastFit()->fit.covarSingular);
    const std::vector<std::string> singular = Texts("GAUSSJ - ");
    // The message as it came, then once more with its count; nothing else
    // of it.
    ASSERT_EQ(singular.size(), 2u);
    const std::string& message = singular[0];
    EXPECT_NE(message.find(" :: Singular matrix."), std::string::npos);
    ASSERT_EQ(singular[1].rfind(message + " (", 0), 0u) << singular[1];
    const long count = std::stol(singular[1].substr(message.size() + 2));
    EXPECT_GT(count, 2);
    EXPECT_EQ(singular[1], message + " (" + std::to_string(count) + " times in all)");
    // Where the iteration ended, before the report's figures.
    const auto line = [&](const std::string& part) {
        return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_LT(line(singular[1]), line("Number of Iterations: "));
}

// Models 4 and 5 check the meniscus and base radii before anything else.
class RadiusCheckTest : public FitRunTest {
protected:
    void Model4Setup()
    {
        RawSet s{.name = "INC", .radius = {6.8, 6.9, 7.0, 7.1}, .signal = {0.2, 0.3, 0.4, 0.6}};
        AddSet(s);
        AddSet(s);
        window.model = 4;
        ASSERT_TRUE(SetupFitSelection());
    }
};

TEST_F(RadiusCheckTest, DefaultRadiiAskOnceAndYesEndsTheCommand)
{
    Model4Setup();
    dialogs.answerMsgBox(mb::Yes);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "One or more of the R(Meniscus) and R(Base)\r\nvalues have not been changed from the default "
              "values!\r\nDo you want to change any of these values?");
    EXPECT_EQ(dialogs.shown()[0].title, "Possible Parameter Value Error");
    EXPECT_EQ(dialogs.shown()[0].style, mb::YesNo);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(gNumPoints, 0);
}

TEST_F(RadiusCheckTest, NoGoesOnToTheOrderCheck)
{
    Model4Setup();
    gDataSets(1).Rmen = 6.85;
    gDataSets(1).Rbase = 6.85;
    dialogs.answerMsgBox(mb::No);
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text, "The values of R(Meniscus) must be < R(Base)\r\nfor each data set!");
    EXPECT_EQ(dialogs.shown()[1].title, "Parameter Value Error");
    EXPECT_EQ(dialogs.shown()[1].style, mb::Exclamation);
    EXPECT_TRUE(log.empty());
}

TEST_F(RadiusCheckTest, ChangedRadiiInOrderGoOnToTheFit)
{
    Model4Setup();
    for (int i = 0; i < 2; ++i) {
        gDataSets(i).Rmen = 6.7;
        gDataSets(i).Rbase = 7.2;
    }
    dialogs.answerMsgBox(mb::OK);  // all boxes unticked
    cmdFitMe_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No Parameters Chosen for Fitting!");
    // Other models skip both checks.
    window.model = 0;
    ASSERT_TRUE(SetupFitSelection());
    gDataSets(0).Rmen = 7.5;
    dialogs.answerMsgBox(mb::OK);
    cmdFitMe_Click();
    EXPECT_EQ(dialogs.shown().back().text, "No Parameters Chosen for Fitting!");
}

}  // namespace

namespace {

using namespace kv;

// Why a fit stopped at its iteration limit, and whether the command lets it
// go on there, from where it started and stood at half, three quarters and
// the limit (one free parameter of interest, LnK1, among held ones).
TEST(NotConvergedWhyTest, RunningAwayComingBackOrCannotBeTold)
{
    struct Case {
        const char* what;
        double start, half, threeQuarters, end;  // LnK1
        double chiThreeQuarters, chiEnd;
        bool singular;
        const char* why;
        bool goesOn;
        double toward = std::nan("");  // LnK1's Gauss-Newton step at the limit (none: not computed)
        int limits = 1;  // the limit the fit stands at, in iteration limits (it went on past the first)
    };
    const Case cases[] = {
        {"moving on steadily", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, false,
         "LnK1 is running away (from 8.0000 to 12.0000 over the last 2500 iterations)", false},
        {"moving on, slowing down but by less than half", 3.0, 8.0, 9.0, 9.6, 1.0, 0.99, false,
         "LnK1 is running away (from 8.0000 to 9.6000 over the last 2500 iterations)", false},
        {"coming back towards where it started", 0.1, -4.0, -2.0, -0.69, 1.0, 0.99, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-2 of itself over the last "
         "1250 iterations)",
         true},
        {"converging on a value", 1.0, 2.0, 2.1, 2.11, 1.0, 0.9999, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-4 of itself over the last "
         "1250 iterations)",
         true},
        {"chi-square no longer falls", 3.0, 8.0, 10.0, 12.0, 1.0, 1.0, false,
         "what keeps it from converging cannot be told (chi-square did not fall over the last 1250 iterations)",
         false},
        {"a singular final matrix", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, true, "the final matrix is singular", false},
        {"moving on, the quadratic model's minimum far ahead", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, false,
         "LnK1 is running away (from 8.0000 to 12.0000 over the last 2500 iterations)", false, 1000.0},
        {"crawling on to a minimum the quadratic model sees near ahead", 5.0, 3.6, 3.45, 3.24, 1.0, 0.99, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-2 of itself over the last "
         "1250 iterations)",
         true, -0.28},
        {"moving on, the quadratic model's minimum behind", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-2 of itself over the last "
         "1250 iterations)",
         true, -1.0},
        // Gone on past the limit: halfway and three quarters are those of the
        // limit it stands at, and so are the spans the warning names.
        {"moving on steadily, at twice the limit", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, false,
         "LnK1 is running away (from 8.0000 to 12.0000 over the last 5000 iterations)", false, std::nan(""), 2},
        {"coming back, at three times the limit", 0.1, -4.0, -2.0, -0.69, 1.0, 0.99, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-2 of itself over the last "
         "3750 iterations)",
         true, std::nan(""), 3},
        {"moving on steadily, at four times the limit", 3.0, 8.0, 10.0, 12.0, 1.0, 0.99, false,
         "LnK1 is running away (from 8.0000 to 12.0000 over the last 10000 iterations)", false, std::nan(""), 4},
        {"converging on a value, at four times the limit: no further", 1.0, 2.0, 2.1, 2.11, 1.0, 0.9999, false,
         "what keeps it from converging cannot be told (chi-square fell by 1.000E-4 of itself over the last "
         "5000 iterations)",
         false, std::nan(""), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitResult fit;
        fit.problem.ma = 2;
        fit.problem.ia.ReDim(1, 2);
        fit.problem.ia(1) = 0;
        fit.problem.ia(2) = 1;
        fit.named = true;
        fit.names.ReDim(1, 2);
        fit.names(1) = "MW";
        fit.names(2) = "LnK1";
        fit.a.ReDim(1, 2);
        fit.a(1) = 5000.0;
        fit.a(2) = c.end;
        fit.chiSq = c.chiEnd;
        fit.covarSingular = c.singular;
        FitTrail trail = FitCommandTrail(fit.problem);
        trail.start = trail.half = trail.threeQuarters = fit.a;
        trail.start(2) = c.start;
        trail.half(2) = c.half;
        trail.threeQuarters(2) = c.threeQuarters;
        trail.chiThreeQuarters = c.chiThreeQuarters;
        trail.limit = c.limits * kMaxFitIterations;
        if (!std::isnan(c.toward)) {
            trail.toward.ReDim(1, 2);
            trail.toward(2) = c.toward;
        }
        EXPECT_EQ(NotConvergedWhy(fit, trail), c.why);
        if (!c.singular) {
            EXPECT_EQ(trail.goOn(trail, fit.a, fit.chiSq), c.goesOn);
        }
    }
    // It goes on to four times the limit at most.
    FitResult fit;
    fit.problem.ma = 1;
    fit.problem.ia.ReDim(1, 1);
    fit.problem.ia(1) = 1;
    fit.a.ReDim(1, 1);
    FitTrail trail = FitCommandTrail(fit.problem);
    trail.start = trail.half = trail.threeQuarters = fit.a;
    trail.chiThreeQuarters = 1.0;
    trail.limit = 3 * kMaxFitIterations;
    EXPECT_TRUE(trail.goOn(trail, fit.a, 0.5));
    trail.limit = 4 * kMaxFitIterations;
    EXPECT_FALSE(trail.goOn(trail, fit.a, 0.5));
}

}  // namespace
