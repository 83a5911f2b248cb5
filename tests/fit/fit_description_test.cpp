// A whole fit from scan files on disk to the last report line, as the bench
// runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench/fit_description.h"
#include "core/format.h"
#include "fit/copy_back.h"
#include "tests/support/reference_minimum.h"
#include "tests/support/shared_fit.h"
#include "engine/f_quantile.h"
#include "fit/confidence.h"
#include "fit/fit_loop.h"
#include "fit/fit_report.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "datapresenter/fit_commands.h"
#include "tests/fit/fit_fixture.h"
#include "tests/support/chi_profile.h"
#include "tests/support/comma_locale.h"
#include "fit/last_fit.h"

namespace {

using namespace kv;

class FitDescriptionTest : public kvtest::KvTest {};

TEST_F(FitDescriptionTest, ParsesEveryStatement)
{
    const FitDescription d = ParseFitDescription(
        "channels cells.txt\n"
        "scan a/x.RA1 kind=2 centrepiece=1 channels=BC  # comment\n"
        "fitsets 1 3\nmodel 7\nMWB 20000 fit\nLnK2 0.5\n"
        "set 2 offset=0.01:fit refconc=0.4:hold ext2=1.5 link=1 cell=3\n"
        "vbar 0.72\nvbarb 0.75\ndensity 1.01\nkformat 1\nbuoyant yes\nmasscons 0.3\ncalcload no\ntemperature 4\n",
        "/data");
    EXPECT_EQ(d.channelsFile, "/data/cells.txt");
    ASSERT_EQ(d.scans.size(), 1u);
    EXPECT_EQ(d.scans[0].path, "/data/a/x.RA1");
    EXPECT_EQ(d.scans[0].kind, 2);
    EXPECT_EQ(d.scans[0].centrepiece, 1);
    EXPECT_EQ(d.scans[0].channels, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(d.fitSets, (std::vector<int>{1, 3}));
    EXPECT_EQ(d.model, 7);
    EXPECT_TRUE(d.globals.at("MWB").free);
    EXPECT_FALSE(d.globals.at("LnK2").free);
    const FitDescription::Row& row = d.rows.at(2);
    EXPECT_TRUE(row.entries.at("offset").free);
    EXPECT_FALSE(row.entries.at("refconc").free);
    EXPECT_EQ(row.entries.at("ext2").value, 1.5);
    EXPECT_EQ(row.link, 1);
    EXPECT_EQ(row.cell, 3);
    EXPECT_EQ(d.massConsTol, 0.3);
    EXPECT_EQ(d.temperature, "4");
    EXPECT_TRUE(d.buoyant);
    EXPECT_EQ(d.kFormat, 1);
}

TEST_F(FitDescriptionTest, ALineThatCannotBeReadNamesItsNumber)
{
    try {
        ParseFitDescription("model 2\nMWB lots fit\n", "/");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "line 2: not a number: lots");
    }
    EXPECT_THROW(ParseFitDescription("set 1 offset\n", "/"), std::invalid_argument);
    EXPECT_THROW(ParseFitDescription("frobnicate 1\n", "/"), std::invalid_argument);
    for (const char* kind : {"-1", "4"}) {
        try {
            ParseFitDescription(std::string("scan a.RA1 kind=") + kind + "\n", "/");
            ADD_FAILURE() << kind;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("line 1: no such file kind: ") + kind);
        }
    }
}

TEST_F(FitDescriptionTest, ConfidenceStatement)
{
    const FitDescription d = ParseFitDescription("model 2\nconfidence 95 2 MW LnK1\n", "/");
    ASSERT_TRUE(d.confidence);
    EXPECT_EQ(d.confidence->level, 95.0);
    EXPECT_EQ(d.confidence->criterion, 2);
    EXPECT_EQ(d.confidence->names, (std::vector<std::string>{"MW", "LnK1"}));
    EXPECT_FALSE(ParseFitDescription("model 2\n", "/").confidence);
    struct Bad {
        const char* line;
        const char* message;
    };
    const Bad bad[] = {
        {"confidence 95.46 1", "line 1: confidence needs a level, a criterion and at least one parameter"},
        {"confidence 100 1 MW", "line 1: the confidence level must be 50 < P < 100: 100"},
        {"confidence 95.46 3 MW", "line 1: the criterion is 1 or 2: 3"},
    };
    for (const Bad& b : bad) {
        try {
            ParseFitDescription(b.line, "/");
            ADD_FAILURE() << b.line;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

TEST_F(FitDescriptionTest, ConfidenceLimitsOfTheDescribedFit)
{
    const std::string folder = KV_TEST_DATA_DIR;
    const FitDescription d = ParseFitDescription(
        kvtest::ReadFileText(folder + "/monomer_dimer.fit") + "confidence 95.46 1 MW LnK1\n", folder);
    ASSERT_TRUE(RunDescribedFit(d));
    ASSERT_TRUE(LastFitRun().completed);
    const Array<double> fitted = gA;
    log.clear();
    const DescribedConfidence r = RunDescribedConfidence(*d.confidence);
    EXPECT_EQ(r.end, ConfidenceEnd::Done);
    EXPECT_GT(r.refits, 20);
    ASSERT_EQ(r.limits.size(), 2u);
    // The limits are those of the report lines, around the fitted values.
    ASSERT_EQ(log.size(), 5u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ConfidenceLimits& l = r.limits[i];
        ASSERT_TRUE(l.lower && l.upper) << l.name;
        EXPECT_EQ(l.best, fitted(l.p));
        EXPECT_LT(*l.lower, l.best);
        EXPECT_GT(*l.upper, l.best);
        EXPECT_EQ(log[2 + i], l.name + " = " + FormatForDisplay(l.best) + " [" + FormatForDisplay(*l.lower) + "," +
                                  FormatForDisplay(*l.upper) + "]");
    }
    EXPECT_EQ(r.limits[0].name, "MW");
    EXPECT_EQ(r.limits[1].name, "LnK1");
    EXPECT_EQ(gA, fitted);
    // N is held in this fit; Mb2 is no parameter of the model.
    for (const char* name : {"N", "Mb2"}) {
        FitDescription::Confidence c = *d.confidence;
        c.names = {name};
        EXPECT_THROW(RunDescribedConfidence(c), std::invalid_argument) << name;
    }
    // A refused calculation keeps the message the program shows for the
    // bench to print (it writes nothing to the log).
    WithdrawLastFit();
    FitDescription::Confidence none = *d.confidence;
    none.names.clear();
    dialogs.answerMsgBox(mb::OK);
    const DescribedConfidence refused = RunDescribedConfidence(none);
    EXPECT_EQ(refused.end, ConfidenceEnd::Refused);
    EXPECT_EQ(refused.refusal,
              "There is no completed fit to calculate confidence intervals for: run the fit to its end first.");
    EXPECT_TRUE(refused.limits.empty());
}

TEST_F(FitDescriptionTest, SimulatedScansFromDiskGiveBackTheirParameters)
{
    ReportDateTimeSource() = [] { return std::string("12/12/2026, 14:00:00"); };
    const std::string folder = KV_TEST_DATA_DIR;
    const FitDescription d = ParseFitDescription(kvtest::ReadFileText(folder + "/monomer_dimer.fit"), folder);
    ASSERT_TRUE(RunDescribedFit(d));
    ASSERT_TRUE(LastFitRun().completed);
    ASSERT_EQ(gNumSets, 3);
    ASSERT_EQ(gMA, 9);
    // Every scan loaded, then the report: header ... closing lines.
    EXPECT_EQ(log[0].rfind("Source:: ", 0), 0u);
    EXPECT_EQ(log.back(), " ");
    EXPECT_EQ(log[log.size() - 2].rfind("Fitting Time: ", 0), 0u);
    int p = 0;
    for (int m = 1; m <= gMA; ++m) p += gIA(m);
    const FitResult& fit = TheLastFit()->fit;
    const double s2 = fit.chiSq / (gNumPoints - p);
    const auto se = [&](int m) { return std::sqrt(s2 * fit.covar(m, m)); };
    // Noise 0.004 on 180 points: the truth lies within three standard errors.
    EXPECT_LT(std::fabs(gA(7) - 5000), 3 * se(7)) << gA(7) << " +- " << se(7);
    EXPECT_LT(std::fabs(gA(9) - 1.6), 3 * se(9)) << gA(9) << " +- " << se(9);
    EXPECT_EQ(gA(8), 2.0);
    EXPECT_NEAR(std::sqrt(s2), 0.004, 0.0008);
    // The starting molar mass was entered as a true molar mass: 15000 * 0.27.
    EXPECT_EQ(gFitParams.MWB, gA(7));
    const auto it = std::find_if(log.begin(), log.end(),
                                 [](const std::string& t) { return t.rfind("\r\nNumber of Iterations: ", 0) == 0; });
    ASSERT_NE(it, log.end());
    EXPECT_EQ(*it, "\r\nNumber of Iterations: " + std::to_string(LastFitRun().iterations));
}

// The same description, scans and fit with a desktop locale that writes
// decimal commas: the same numbers read, the same report written.
TEST_F(FitDescriptionTest, TheSameFitReportsTheSameLinesUnderADecimalCommaLocale)
{
    ReportDateTimeSource() = [] { return std::string("12/12/2026, 14:00:00"); };
    const std::string folder = KV_TEST_DATA_DIR;
    const std::string text = kvtest::ReadFileText(folder + "/monomer_dimer.fit") + "temperature 19.5\nmasscons 0.25\n";
    auto run = [&] {
        log.clear();
        const FitDescription d = ParseFitDescription(text, folder);
        EXPECT_EQ(d.vbar, 0.73);
        EXPECT_EQ(d.massConsTol, 0.25);
        EXPECT_TRUE(RunDescribedFit(d));
        EXPECT_TRUE(LastFitRun().completed);
        EXPECT_EQ(gTempK, 19.5 + 273.15);
        std::vector<std::string> lines;
        for (const std::string& l : log)
            if (l.rfind("Fitting Time: ", 0) != 0) lines.push_back(l);
        return lines;
    };
    const std::vector<std::string> classic = run();
    ASSERT_GT(classic.size(), 20u);
    kvtest::CommaLocale comma;
    KV_ASSERT_COMMA_LOCALE(comma);
    EXPECT_EQ(run(), classic);
    try {
        ParseFitDescription("vbar 0,73\n", folder);
        ADD_FAILURE() << "a comma read as a decimal point";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "line 1: not a number: 0,73");
    }
}

TEST_F(FitDescriptionTest, TrialStepsThatCannotBeComputedAreRejectedAndCounted)
{
    // The worked example from two starts. From ln K = -5 (and a true molar
    // mass of 5000) three trial steps carry the model's exponentials beyond
    // the double range; they are rejected, the fit ends at the same minimum
    // (to far less than its stop rule leaves, a hundred-thousandth of a
    // standard error), and the report says so after the iteration count.
    // Without such steps the report has no such line.
    struct Case {
        const char* mw;
        const char* lnK;
        int rejected;
    };
    const Case cases[] = {{"15000", "1.0", 0}, {"5000", "-5", 3}};
    const std::string folder = KV_TEST_DATA_DIR;
    const std::string text = kvtest::ReadFileText(folder + "/monomer_dimer.fit");
    std::vector<double> fitted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lnK);
        log.clear();
        std::string described = text;
        described.replace(described.find("MWB 15000 fit"), 13, std::string("MWB ") + c.mw + " fit");
        described.replace(described.find("LnK1 1.0 fit"), 12, std::string("LnK1 ") + c.lnK + " fit");
        ASSERT_TRUE(RunDescribedFit(ParseFitDescription(described, folder)));
        ASSERT_TRUE(LastFitRun().completed);
        const auto it = std::find_if(log.begin(), log.end(), [](const std::string& t) {
            return t.rfind("\r\nNumber of Iterations: ", 0) == 0;
        });
        ASSERT_NE(it, log.end());
        ASSERT_NE(it + 1, log.end());
        if (c.rejected > 0)
            EXPECT_EQ(*(it + 1), "Number of Trial Steps Rejected as Not Computable: " + std::to_string(c.rejected));
        else
            EXPECT_EQ((it + 1)->rfind("Number of Points: ", 0), 0u) << *(it + 1);
        if (fitted.empty()) {
            fitted = {gA(7), gA(9)};
        } else {
            // A hundred-thousandth of their standard errors, 21 and 0.09.
            EXPECT_NEAR(gA(7), fitted[0], 2e-4);
            EXPECT_NEAR(gA(9), fitted[1], 1e-6);
        }
    }
}

// The nonideal model on the help's example scans with the set-up's
// extinction coefficients of 1 and virial term 0: its concentrations are the
// absorbances times thousands, and its virial term's derivatives run to
// 1e32. From a buoyant molar mass of 5000 the fit now converges (the step of
// the virial term at 0 once grew without bound, and the model overflowed);
// from 12889 and 30000 it cannot start, and says where and what to change
// instead of a bare "Overflow".
TEST_F(FitDescriptionTest, ANonidealFitThatCannotStartSaysWhatToChange)
{
    const std::string folder = KV_TEST_DATA_DIR;
    const std::string scans = "scan ../../../data/examples/00001.RA8\nscan ../../../data/examples/00002.RA8\n"
                              "scan ../../../data/examples/00003.RA8\nmodel 1\nvbar 0.74\ndensity 1.003\n"
                              "buoyant yes\nVirialC 0 fit\nset 1 offset=0:fit refconc=0.3:fit\n"
                              "set 2 offset=0:fit refconc=0.3:fit\nset 3 offset=0:fit refconc=0.3:fit\n";
    struct Case {
        const char* mw;
        bool converges;
    };
    for (const Case& c : {Case{"5000", true}, Case{"12889", false}, Case{"30000", false}}) {
        SCOPED_TRACE(c.mw);
        ResetSharedState();
        log.clear();
        if (!c.converges) dialogs.answerMsgBox(mb::OK);
        ASSERT_TRUE(RunDescribedFit(ParseFitDescription(scans + "MWB " + c.mw + " fit\n", folder)));
        EXPECT_EQ(LastFitRun().completed, c.converges);
        if (c.converges) {
            EXPECT_TRUE(LastFitRun().converged);
            continue;
        }
        ASSERT_FALSE(dialogs.shown().empty());
        const std::string& text = dialogs.shown().back().text;
        EXPECT_EQ(text.rfind("Error while Fitting Data!  Error in GAUSSJ.  Overflow. The fit cannot start: the "
                             "derivatives of VirialC at the starting values are too large to solve for (the sum "
                             "of their squares is ",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("change its starting value, or the sets' Ref.Conc. and Ext.Coeff."), std::string::npos);
    }
}

TEST_F(FitDescriptionTest, AProfileInABasinWhereOneSpeciesMassHasAllButVanishedIsFound)
{
    // The bench's 16-scan fit of nA <> An, An + B <> AnB, with LnK2 held at
    // -0.6854 (a value on its lower side): refitted from the best fit, and
    // from it with LnK1 moved by 2.5 either way, it ends at 1.0633 times the
    // best chi-square, beyond the criterion F(NDF,NDF) = 1.0502; from the
    // best fit with MWA four times as large (one of the walk's starts) it
    // ends at 1.0188 (MWA near 10600, MWB near 320, B's term all but level
    // across the cell): the profile is inside there. A search that made no
    // such start gave LnK2 the lower limit -0.2241, the first basin's
    // crossing, where the profile stays inside down to some -11.9.
    const std::string folder = std::string(KV_SOURCE_DIR) + "/bench/data";
    ASSERT_TRUE(RunDescribedFit(ParseFitDescription(kvtest::ReadFileText(folder + "/model10_16scans.fit"), folder)));
    ASSERT_TRUE(LastFitRun().converged);
    const SearchFit best = SearchFitOf(*TheLastFit());
    const int b = gNumSets * gParPerSet, lnK2 = b + 5;
    const std::vector<std::string> names = GlobalParamNames(best.problem.model);
    const int mwA = b + 1 + static_cast<int>(std::find(names.begin(), names.end(), "MWA") - names.begin());
    ASSERT_LE(mwA, gMA);
    int nparm = 0;
    for (int l = 1; l <= gMA; ++l) nparm += gIA(l) != 0;
    const double ratio = FSTAT(gNumPoints - nparm, gNumPoints - nparm, 0.9546);
    Array<double> heavier = best.a;
    heavier(mwA) *= WalkRules::kSpreadMass;
    ProfileRun run;
    run.p = lnK2;
    Array<double> solution;
    const std::optional<double> chi = LowestRefit(best, run, -0.6854, {&best.a, &heavier}, solution);
    ASSERT_TRUE(chi);
    EXPECT_LT(*chi, 1.03 * best.chiSq);
    EXPECT_LT(*chi, ratio * best.chiSq);
    // Its solution refitted again with LnK2 held, by the search's own
    // refit, stays there.
    SearchFit again = best;
    again.a = solution;
    again.problem.ia(lnK2) = 0;
    int iterations = 0;
    gFitRunning = true;
    SearchRefit(again, iterations);
    gFitRunning = false;
    EXPECT_EQ(again.a(lnK2), -0.6854);
    EXPECT_LT(again.chiSq, 1.03 * best.chiSq);
}

TEST_F(FitDescriptionTest, TwoComponentFitWithSoftMassConservationFromDisk)
{
    const std::string folder = KV_TEST_DATA_DIR;
    const FitDescription d =
        ParseFitDescription(kvtest::ReadFileText(folder + "/hetero_mass_conservation.fit"), folder);
    ASSERT_TRUE(RunDescribedFit(d));
    ASSERT_TRUE(LastFitRun().completed);
    ASSERT_EQ(gMA, 9);
    EXPECT_EQ(gNumPoints, 2 * (60 + 2));
    const double s2 = TheLastFit()->fit.chiSq / (gNumPoints - 9);
    const Array2<double> covar = TheLastFit()->fit.covar;
    const auto se = [&](int m) { return std::sqrt(s2 * covar(m, m)); };
    // Noise 0.004: the truth within three standard errors.
    const double truth[] = {8000, 5000, 1.5};
    for (int j = 0; j < 3; ++j)
        EXPECT_LT(std::fabs(gA(7 + j) - truth[j]), 3 * se(7 + j)) << gParamNames(7 + j).trimmed() << " " << gA(7 + j);
    // The loading concentrations were made consistent with the scans: the
    // table shows the implied ones equal to the entered ones.
    const auto row = std::find_if(log.begin(), log.end(), [](const std::string& t) {
        return t.rfind(" 1: ", 0) == 0 && t.find("5.99E-01   5.99E-01   6.08E-01   6.08E-01") != std::string::npos;
    });
    EXPECT_NE(row, log.end());
    // The stop rule ended at the minimum: a second run from the copied-back
    // values, with the same boxes, gains nothing.
    const double chisq1 = TheLastFit()->fit.chiSq;
    fittest::FakeFitWindow window;
    window.model = 6;
    window.allRowBoxes = true;
    window.globalBoxes = {{GlobalBox::MWB, 1}, {GlobalBox::MWB2, 1}, {GlobalBox::LnK1, 1}};
    InstallFitWindow(&window);
    cmdFitMe_Click();
    InstallFitWindow(nullptr);
    ASSERT_TRUE(LastFitRun().completed);
    EXPECT_LT(std::fabs(TheLastFit()->fit.chiSq - chisq1), 1e-6 * chisq1);
}

}  // namespace

namespace {

using namespace kv;

// Every fit described in the tests ends at a minimum: the independent
// minimiser started from the fit that was made (the last fit, as the
// program keeps it) lowers chi-square by at most 1e-6 of itself, and the fit
// loop started again from it converges at once. Two of them once stopped at
// a rejected step far above it, reported as converged: the help's example
// scans with a monomer-dimer model (chi-square 0.367 against 0.02288) and the
// monomer-dimer scans from a far start (3295.5 against 0.0047).
struct DescribedMinimum {
    const char* file;
    double atMost;  // the minimum's chi-square, to the digits it is known
};

class FitDescriptionMinimumTest : public kvtest::KvTest, public ::testing::WithParamInterface<DescribedMinimum> {};

TEST_P(FitDescriptionMinimumTest, TheFitEndsAtAMinimum)
{
    const std::string folder = KV_TEST_DATA_DIR;
    const FitDescription d = ParseFitDescription(kvtest::ReadFileText(folder + "/" + GetParam().file), folder);
    ASSERT_TRUE(RunDescribedFit(d));
    ASSERT_TRUE(LastFitRun().completed);
    ASSERT_TRUE(LastFitRun().converged);
    ASSERT_NE(TheLastFit(), nullptr);
    const FitResult& fit = TheLastFit()->fit;
    const double first = fit.chiSq;
    EXPECT_LE(first, GetParam().atMost);
    EXPECT_EQ(first, ReferenceChiSquare(fit.problem, fit.a));
    const ReferenceEnd reference = ReferenceMinimum(fit.problem, fit.a);
    EXPECT_TRUE(reference.converged);
    EXPECT_LE(first - reference.chiSq, 1e-6 * first) << first << " then " << reference.chiSq;
    Array<double> a = fit.a;
    double again = 0.0;
    Array2<double> covar;
    MrqState lm;
    int iterations = 0;
    gFitRunning = true;
    EXPECT_EQ(FitData(fit.problem, a, again, covar, lm, iterations, kMaxFitIterations, AtLimit::Finish),
              FitLoopEnd::Converged);
    gFitRunning = false;
    EXPECT_EQ(iterations, 1);
    EXPECT_LE(first - again, 1e-6 * first) << first << " then " << again;
}

INSTANTIATE_TEST_SUITE_P(Described, FitDescriptionMinimumTest,
                         ::testing::Values(DescribedMinimum{"monomer_dimer.fit", 0.0025},
                                           DescribedMinimum{"monomer_dimer_far.fit", 0.0047},
                                           DescribedMinimum{"help_example_dimer.fit", 0.02288},
                                           DescribedMinimum{"isodesmic.fit", 0.0051},
                                           DescribedMinimum{"hetero_mass_conservation.fit", 0.0019}));

}  // namespace
