// Confidence limits of hard fits, as a user gets them: three scans loaded,
// a fit, "Calculate" in the confidence-interval window; the limits in the
// log checked against the chi-square profile of the fit the program made.
//
// The scans (buoyant molar mass 4000, N = 2, ln K = 2, little material,
// noise 0.01) give a fit whose lower limit of the molar mass lies where the
// best refit creeps towards a pure dimer; a search whose every refit started
// from the best fit gave up there and reported it "not found". A calculation
// halted by a click in the log shows a limit only where its search finished.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/confidence.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "tests/app/program_fixture.h"
#include "tests/support/chi_profile.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"
#include "fit/last_fit.h"

namespace {

class ConfidenceScenario : public kvtest::ProgramTest {
protected:
    // Scan files <prefix>1.RA1 .. <prefix>3.RA1 in the test's folder, in the
    // instrument's text layout: `points` points each (40 unless given) at
    // 15, 20 and 25 krpm, of `model` with the globals given (buoyant molar
    // mass first), reference concentrations c0, 1.5 c0 and 2 c0, noise 0.01.
    void WriteScans(int model, const std::vector<std::pair<int, double>>& globals, double c0, unsigned seed,
                    const std::string& prefix, int points = 40)
    {
        kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = model, .numSets = 3, .pointsPerSet = points});
        const int b = 3 * kv::gParPerSet;
        for (int k = 1; k <= 3; ++k) fit.truth(3 + k) = std::log(c0 * (1 + 0.5 * (k - 1)));
        for (const auto& [k, v] : globals) fit.truth(b + k) = v;
        kv::SyntheticNoise noise(seed);
        const kv::FitProblem problem = kv::FitProblemFromSharedState(model);
        for (int k = 1; k <= 3; ++k) {
            std::string text = "Simulated scan of model " + std::to_string(model) + ", noise 0.01\n";
            char line[96];
            std::snprintf(line, sizeof line, "R 1 20.0 %d   12345 1.2345E+0 280 1\n", kv::gDataSets(k - 1).RunSpeed);
            text += line;
            for (int i = (k - 1) * points + 1; i <= k * points; ++i) {
                const double y = kv::ModelValue(problem, i, fit.truth) + 0.01 * noise.Normal();
                std::snprintf(line, sizeof line, "%9.4f %15.5E %15.5E\n", kv::gX(i), y, 1.0);
                text += line;
            }
            kvtest::WriteFileText(folder + "/" + prefix + std::to_string(k) + ".RA1", text);
        }
        kv::ResetSharedState();
    }

    // The program started, the scans <prefix>1..3 of a monomer-dimer (Mb
    // 4000, N 2, ln K 2; WriteScans) loaded and fitted with Monomer-Nmer
    // from a molar mass of 15556 (buoyant 4200 with vbar 0.73) and ln K 2.1.
    void FitMonomerDimer(double c0, unsigned seed, const std::string& prefix, int points = 40)
    {
        WriteScans(2, {{1, 4000.0}, {3, 2.0}}, c0, seed, prefix, points);
        Start();
        ChooseFolder(folder);
        LoadScans({prefix + "1.RA1", prefix + "2.RA1", prefix + "3.RA1"});
        ASSERT_EQ(kv::gDataSetCount, 3);
        Find<QComboBox>("cmbModel")->setCurrentIndex(2);  // Monomer-Nmer
        Click("cmdSetFit");
        Type("txtMWB", "15556");
        Type("txtLnK1", "2.1");
        Click("cmdFitMe");
        ASSERT_TRUE(kv::FitResultAvailable());
    }

    // "Calculate" in the confidence-interval window by F(NDF,NDF), the
    // parameters' boxes (chkParam_k) ticked or not as given; the log it wrote.
    // With haltAt, a click in the log at the haltAt-th time the calculation
    // lets events through (counted from 1); pumps: how often it let them
    // through in all.
    QString CalculateLimits(const std::vector<std::pair<int, bool>>& ticks, int haltAt = 0, int* pumps = nullptr)
    {
        const int before = main->logFile()->toPlainText().size();
        QTimer everyPump;
        everyPump.setInterval(0);
        int n = 0;
        QObject::connect(&everyPump, &QTimer::timeout, [&] {
            if (!kv::gFitRunning) return;
            if (duringCalculation) duringCalculation();
            if (++n == haltAt) QTest::mouseClick(main->logFile()->viewport(), Qt::LeftButton);
        });
        OnModal("frmConfInterval", [&ticks, &everyPump](QWidget& w) {
            for (const auto& [k, ticked] : ticks)
                w.findChild<QCheckBox*>(QString("chkParam_%1").arg(k))->setChecked(ticked);
            w.findChild<QRadioButton*>("optVRmethod_0")->click();
            everyPump.start();
            w.findChild<QPushButton*>("cmdCalcCI")->click();
        });
        Click("cmdCalcCI");
        everyPump.stop();
        QApplication::processEvents();
        if (pumps) *pumps = n;
        return main->logFile()->toPlainText().mid(before);
    }
    // Called each time the calculation lets events through.
    std::function<void()> duringCalculation;
};

TEST_F(ConfidenceScenario, MonomerDimerLimitsAreTheProfilesCrossings)
{
    // Little material.
    ASSERT_NO_FATAL_FAILURE(FitMonomerDimer(0.05, 1, "0030"));

    // Both limits of the molar mass by F(NDF,NDF).
    const QString added = CalculateLimits({{0, true}, {2, false}});
    const QRegularExpressionMatch m =
        QRegularExpression("Buoyant MW = ([-0-9.E+]+) \\[([-0-9.E+]+),([-0-9.E+]+)\\]").match(added);
    ASSERT_TRUE(m.hasMatch()) << added.toStdString();
    const double lower = m.captured(2).toDouble(), upper = m.captured(3).toDouble();

    // The profile of the fit the program made, which the calculation left
    // as it was.
    const kv::SearchFit best = kv::SearchFitOf(*kv::TheLastFit());
    const int p = 3 * 2 + 1;
    const double level = kv::gFRatio(0) * best.chiSq;
    const double margin = (kv::gFRatio(0) - 1.0) * best.chiSq / 4.0;
    for (const auto& [dir, limit] : {std::pair{-1, lower}, std::pair{+1, upper}}) {
        SCOPED_TRACE(dir > 0 ? "upper" : "lower");
        kv::ProfileRun run;
        run.p = p;
        run.dir = dir;
        run.reach = run.flatFrom = 0.9 * best.a(p);
        run.top = level;
        run.margin = margin;
        run.flat = margin / 250.0;
        const kv::ChiProfile profile = kv::FollowProfile(best, run);
        const std::optional<double> crossing = profile.Crossing(level);
        ASSERT_TRUE(crossing);
        // The log shows four digits; the crossing is known to 0.5 %.
        EXPECT_NEAR(limit, *crossing, 0.005 * best.a(p)) << "crossing " << *crossing;
    }
}

TEST_F(ConfidenceScenario, TheStatusBarShowsWhichLimitIsSearchedAndHowFar)
{
    ASSERT_NO_FATAL_FAILURE(FitMonomerDimer(0.05, 1, "0031"));
    auto* progress = Find<QLabel>("lblProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(), "");
    std::vector<std::string> shown;
    duringCalculation = [&] {
        // Nothing yet while the calculation starts (the variance ratios).
        const std::string text = progress->text().toStdString();
        if (text.empty() || (!shown.empty() && shown.back() == text)) return;
        shown.push_back(text);
        // The status text stays as it was.
        EXPECT_EQ(Find<QStatusBar>("sbDocument")->currentMessage(), "Click anywhere in log window to halt calculation.");
    };
    const QString added = CalculateLimits({{0, true}, {2, true}});
    ASSERT_TRUE(added.contains("CalcCI Time")) << added.toStdString();
    // Each side in the report's order, with the value being refitted.
    const std::regex line("(Buoyant MW|LnK1), (upper|lower) limit: refitting at ([-0-9.E+]+) \\(([0-3]) of 4 sides done\\)");
    // The sides before the one shown have ended, and others may have too,
    // searched on other threads.
    std::vector<std::string> sides;
    int done = 0;
    for (const std::string& text : shown) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const std::string side = m[1].str() + " " + m[2].str();
        if (sides.empty() || sides.back() != side) sides.push_back(side);
        EXPECT_GE(std::stoi(m[4]), std::max(done, static_cast<int>(sides.size()) - 1)) << text;
        done = std::stoi(m[4]);
    }
    // In the report's order, from its first side on: a later side searched
    // on another thread may have ended before those before it.
    const std::vector<std::string> order = {"Buoyant MW upper", "Buoyant MW lower", "LnK1 upper", "LnK1 lower"};
    ASSERT_FALSE(sides.empty());
    EXPECT_EQ(sides.front(), order.front());
    auto next = order.begin();
    for (const std::string& side : sides) {
        next = std::find(next, order.end(), side);
        EXPECT_NE(next, order.end()) << side << " out of order";
    }
    EXPECT_GT(shown.size(), 8u);
    // Cleared once it has ended.
    EXPECT_EQ(progress->text(), "");
    EXPECT_EQ(Find<QStatusBar>("sbDocument")->currentMessage().trimmed(), "");
}

TEST_F(ConfidenceScenario, AHaltedCalculationMarksTheLimitsItDidNotFinish)
{
    // 300 points a scan: a calculation that lets events through some
    // hundreds of times, the later ones mostly while the two sides bisect.
    ASSERT_NO_FATAL_FAILURE(FitMonomerDimer(0.2, 3, "0050", 300));

    const std::vector<std::pair<int, bool>> ticks = {{0, true}, {2, false}};
    const QRegularExpression line("Buoyant MW = ([-0-9.E+]+) \\[([^,\\]]*),([^,\\]]*)\\]");
    int pumps = 0;
    const QRegularExpressionMatch complete = line.match(CalculateLimits(ticks, 0, &pumps));
    ASSERT_TRUE(complete.hasMatch());
    ASSERT_GT(pumps, 20);
    const double best = complete.captured(1).toDouble();

    // Halted at the k-th pump: a limit shown is the complete calculation's,
    // to the last digit; a side not finished shows the outermost value known
    // inside the criterion (between the limit and the best value), marked.
    // Where the click comes is a matter of timing (how often a calculation
    // lets events through while it waits for the other side varies with the
    // machine's load): some of these halts fall into a bisection, the early
    // ones into the walk.
    int marked = 0;
    for (const double share : {0.05, 0.2, 0.35, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98}) {
        const int k = static_cast<int>(share * pumps);
        SCOPED_TRACE("halted at pump " + std::to_string(k));
        const QString halted = CalculateLimits(ticks, k);
        if (!halted.contains("** User Terminated Calculation of CIs **")) {
            // It ended before that many pumps.
            EXPECT_EQ(line.match(halted).captured(0), complete.captured(0));
            continue;
        }
        EXPECT_FALSE(halted.contains("CalcCI Time: "));
        const QRegularExpressionMatch m = line.match(halted);
        ASSERT_TRUE(m.hasMatch()) << halted.toStdString();  // written whenever the halt came
        EXPECT_EQ(m.captured(1), complete.captured(1));
        for (const int side : {2, 3}) {
            const QString shown = m.captured(side);
            if (shown == complete.captured(side)) continue;
            ++marked;
            if (shown == "not finished") continue;
            const QRegularExpressionMatch known =
                QRegularExpression(QString("^") + (side == 2 ? "at most" : "at least") +
                                   " ([-0-9.E+]+) \\(not finished\\)$")
                    .match(shown);
            ASSERT_TRUE(known.hasMatch()) << shown.toStdString();
            const double inside = known.captured(1).toDouble(), limit = complete.captured(side).toDouble();
            // Four digits shown: the value known inside may show as the limit.
            EXPECT_LE(std::fabs(inside - best), std::fabs(limit - best) * (1 + 1e-3)) << shown.toStdString();
            EXPECT_GT((inside - best) * (limit - best), 0.0) << shown.toStdString();
        }
    }
    EXPECT_GT(marked, 0) << "no halted line showed a side not finished";
}

// Halted by a click in the log as soon as it starts, before any limit is
// narrowed down: the line of each parameter ticked is written all the same,
// each side marked not finished (with the value known inside, if any).
TEST_F(ConfidenceScenario, AnEarlyHaltStillWritesTheLineOfEveryParameterTicked)
{
    ASSERT_NO_FATAL_FAILURE(FitMonomerDimer(0.05, 1, "0030"));
    const QString halted = CalculateLimits({{0, true}, {2, true}}, 1);
    ASSERT_TRUE(halted.contains("** User Terminated Calculation of CIs **")) << halted.toStdString();
    EXPECT_FALSE(halted.contains("CalcCI Time: "));
    const QString side = "(not finished|at most [-0-9.E+]+ \\(not finished\\)|at least [-0-9.E+]+ \\(not finished\\))";
    for (const char* name : {"Buoyant MW", "LnK1"}) {
        const QRegularExpression line("\\n" + QString(name) + " = [-0-9.E+]+ \\[" + side + "," + side + "\\]\\n");
        EXPECT_TRUE(line.match(halted).hasMatch()) << name << "\n" << halted.toStdString();
    }
}

TEST_F(ConfidenceScenario, ARefitBelowTheFitIsReportedAndAFitFromItsValuesReachesIt)
{
    // The two A + B <> AB scans of the fit descriptions (buoyant molar
    // masses 8000 and 5000, ln K 1.5), fitted without mass conservation
    // from masses 3000 and 9000 and ln K 3: the fit ends where K runs high
    // (ln K near 16), in a valley that is not the lowest. The calculation's
    // refits find a lower chi-square: the report says so once, after the
    // limits, with the values there (where a refit of either molar mass's
    // sides found it: A and B trade), and a fit started from them ends
    // lower than the first.
    Start();
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00201.RA1", "00202.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(6);  // A + B <> AB
    Click("cmdSetFit");
    for (int row = 0; row < 2; ++row) Type(QString("txtExtCoeff2_%1").arg(row), "0.8");
    Type("txtMWB", "3000");  // buoyant molar masses, as the report gives them
    Type("txtMWB2", "9000");
    Type("txtLnK1", "3");
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());
    ASSERT_TRUE(kv::LastFitRun().converged);
    const double first = kv::TheLastFit()->fit.chiSq;

    const std::string added = CalculateLimits({{0, true}, {1, true}, {2, true}}).toStdString();
    const std::regex said("A refit with BuoyantMW [AB] held at [-0-9.E+]+ reached a chi-square of ([0-9.E+-]+), "
                          "([0-9.E+-]+) % below the fit's ([0-9.E+-]+): the fit did not end at its lowest minimum\\.\n"
                          "The values there: BuoyantMW A = ([-0-9.E+]+), BuoyantMW B = ([-0-9.E+]+), LnK = "
                          "([-0-9.E+]+)\n"
                          "Row 1: Baseline = ([-0-9.E+]+), Ref.Conc.A = ([-0-9.E+]+), Ref.Conc.B = ([-0-9.E+]+)\n"
                          "Row 2: Baseline = ([-0-9.E+]+), Ref.Conc.A = ([-0-9.E+]+), Ref.Conc.B = ([-0-9.E+]+)\n"
                          "The limits above are measured from the fit that was made");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(added, m, said)) << added;
    EXPECT_EQ(std::distance(std::sregex_iterator(added.begin(), added.end(), said), std::sregex_iterator()), 1);
    const double lower = std::stod(m[1]);
    EXPECT_NEAR(std::stod(m[3]), first, 1e-5 * first);
    EXPECT_LT(lower, first);
    EXPECT_NEAR(std::stod(m[2]), 100.0 * (1.0 - lower / first), 1e-3);
    // After every parameter's line, before the time.
    const std::size_t lnK = added.find("LnK = ");
    ASSERT_NE(lnK, std::string::npos) << added;
    EXPECT_LT(lnK, static_cast<std::size_t>(m.position(0)));
    EXPECT_GT(added.find("CalcCI Time"), static_cast<std::size_t>(m.position(0)));

    // Fitted again from the values the report gives, the rows' too.
    Type("txtMWB", QString::fromStdString(m[4]));
    Type("txtMWB2", QString::fromStdString(m[5]));
    Type("txtLnK1", QString::fromStdString(m[6]));
    for (int row = 0; row < 2; ++row) {
        Type(QString("txtOffset_%1").arg(row), QString::fromStdString(m[7 + 3 * row]));
        Type(QString("txtRefConc_%1").arg(row), QString::fromStdString(m[8 + 3 * row]));
        Type(QString("txtRefConc2_%1").arg(row), QString::fromStdString(m[9 + 3 * row]));
    }
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());
    EXPECT_LE(kv::TheLastFit()->fit.chiSq, lower * (1.0 + 1e-4));
    EXPECT_LT(kv::TheLastFit()->fit.chiSq, first * (1.0 - 1e-3));
}

TEST_F(ConfidenceScenario, AMolarMassWhoseValleyTheRefitsCannotFollowHasNoLowerLimit)
{
    // An isodesmic association (buoyant molar mass 4000, ln K 0.1, loading
    // 0.1): below a few hundred daltons the fit's other parameters make up
    // for the molar mass along a valley next to the pole (K·c1 near 1), so
    // narrow and curved that the refits rise out of it. The log says the
    // profile lies under the criterion where they rose through it, and gives
    // no lower limit.
    WriteScans(9, {{1, 4000.0}, {2, 0.1}}, 0.1, 22, "iso");
    Start();
    ChooseFolder(folder);
    LoadScans({"iso1.RA1", "iso2.RA1", "iso3.RA1"});
    ASSERT_EQ(kv::gDataSetCount, 3);
    Find<QComboBox>("cmbModel")->setCurrentIndex(9);  // Isodesmic
    Click("cmdSetFit");
    Type("txtMWB", "15556");  // molar mass; buoyant 4200 with vbar 0.73
    Type("txtLnK1", "-4");
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());
    ASSERT_TRUE(kv::LastFitRun().converged);

    const std::string added = CalculateLimits({{0, true}, {1, false}}).toStdString();
    const std::regex said("The refits cannot follow the profile at ([-0-9.E+]+): a search without derivatives finds "
                          "([0-9.]+) times the best fit's chi-square there, under the criterion, where they end at "
                          "([0-9.]+): the lower limit is not searched further\\.");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(added, m, said)) << added;
    const double ratio = kv::gFRatio(0);
    EXPECT_LT(std::stod(m[2]), ratio) << added;
    EXPECT_GT(std::stod(m[3]), ratio) << added;
    EXPECT_TRUE(std::regex_search(added, std::regex("MW = [-0-9.E+]+ \\[not found,[-0-9.E+]+\\]"))) << added;
}

TEST_F(ConfidenceScenario, AFitThatRunsAParameterOffSaysSoAndItsLimitsAreRefused)
{
    // An incompetent dimer (Mb 4000, N 2 held, ln K 0, alpha 0.2) whose fit
    // runs off: as alpha falls without end, alpha / (1 - alpha) -> -1 times
    // the competent species all but cancels it, and chi-square keeps falling
    // a little at every step. It was once "completed" at ln K 6.2, alpha
    // -183, with standard errors and limits as for any other fit.
    WriteScans(5, {{1, 4000.0}, {3, 0.0}, {4, 0.2}}, 0.3, 5, "0040");
    Start();
    ChooseFolder(folder);
    LoadScans({"00401.RA1", "00402.RA1", "00403.RA1"});
    ASSERT_EQ(kv::gDataSetCount, 3);
    Find<QComboBox>("cmbModel")->setCurrentIndex(5);  // Incompetent Monomer-Nmer
    Click("cmdSetFit");
    // The cell the scans were made for (tests/support/synthetic_fit.cpp).
    for (int row = 0; row < 3; ++row) {
        Type(QString("txtRmen_%1").arg(row), "6.9");
        Type(QString("txtRbase_%1").arg(row), "7.2");
        Type(QString("txtRefConc_%1").arg(row), QString::number(0.3 * (1 + 0.5 * row)));
    }
    Type("txtMWB", "15407");  // molar mass; buoyant 4160 with vbar 0.73
    Type("txtLnK1", "0.02");
    Type("txtAlpha", "0.208");
    Find<QCheckBox>("chkAlpha")->setChecked(true);
    const int before = main->logFile()->toPlainText().size();
    Click("cmdFitMe");
    const std::string report = main->logFile()->toPlainText().mid(before).toStdString();
    EXPECT_TRUE(std::regex_search(report, std::regex("WARNING :: The fit stopped without converging after [0-9]+ "
                                                     "iterations: Alpha is running away \\(from [-0-9.E+]+ to "
                                                     "[-0-9.E+]+ over the last [0-9]+ iterations\\)\\.")))
        << report;
    EXPECT_TRUE(kv::FitResultAvailable());

    // Calculate in the confidence-interval window and CCCs say why they
    // give nothing.
    dialogs.answerMsgBox(kv::mb::OK);
    CalculateLimits({{0, true}, {2, true}, {3, true}});
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text, kv::kNotConvergedText);
    dialogs.answerMsgBox(kv::mb::OK);
    Click("cmdShowCCCs");
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown().back().text, kv::kNotConvergedText);

    // Fitting again from where it stopped: it goes on, and says so again.
    Click("cmdFitMe");
    EXPECT_FALSE(kv::LastFitRun().converged);
}

}  // namespace
