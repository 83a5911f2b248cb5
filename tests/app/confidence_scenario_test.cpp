// Confidence limits of hard fits, as a user gets them: three scans loaded,
// a fit, "Calculate" in the confidence-interval window; the limits in the
// log checked against the chi-square profile of the fit the program made.
//
// The scans (buoyant molar mass 4000, N = 2, ln K = 2, little material,
// noise 0.01) give a fit whose lower limit of the molar mass lies where the
// best refit creeps towards a pure dimer; a search whose every refit started
// from the best fit gave up there and reported it "not found".
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    // instrument's text layout: 40 points each at 15, 20 and 25 krpm, of
    // `model` with the globals given (buoyant molar mass first), reference
    // concentrations c0, 1.5 c0 and 2 c0, noise 0.01.
    void WriteScans(int model, const std::vector<std::pair<int, double>>& globals, double c0, unsigned seed,
                    const std::string& prefix)
    {
        kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = model, .numSets = 3, .pointsPerSet = 40});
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
            for (int i = (k - 1) * 40 + 1; i <= k * 40; ++i) {
                const double y = kv::ModelValue(problem, i, fit.truth) + 0.01 * noise.Normal();
                std::snprintf(line, sizeof line, "%9.4f %15.5E %15.5E\n", kv::gX(i), y, 1.0);
                text += line;
            }
            kvtest::WriteFileText(folder + "/" + prefix + std::to_string(k) + ".RA1", text);
        }
        kv::ResetSharedState();
    }

    // "Calculate" in the confidence-interval window by F(NDF,NDF), the
    // parameters' boxes (chkParam_k) ticked or not as given; the log it wrote.
    QString CalculateLimits(const std::vector<std::pair<int, bool>>& ticks)
    {
        const int before = main->logFile()->toPlainText().size();
        OnModal("frmConfInterval", [&ticks](QWidget& w) {
            for (const auto& [k, ticked] : ticks)
                w.findChild<QCheckBox*>(QString("chkParam_%1").arg(k))->setChecked(ticked);
            w.findChild<QRadioButton*>("optVRmethod_0")->click();
            w.findChild<QPushButton*>("cmdCalcCI")->click();
        });
        Click("cmdCalcCI");
        QApplication::processEvents();
        return main->logFile()->toPlainText().mid(before);
    }
};

TEST_F(ConfidenceScenario, MonomerDimerLimitsAreTheProfilesCrossings)
{
    // Mb 4000, N 2, ln K 2, little material.
    WriteScans(2, {{1, 4000.0}, {3, 2.0}}, 0.05, 1, "0030");
    Start();
    ChooseFolder(folder);
    LoadScans({"00301.RA1", "00302.RA1", "00303.RA1"});
    ASSERT_EQ(kv::gDataSetCount, 3);
    Find<QComboBox>("cmbModel")->setCurrentIndex(2);  // Monomer-Nmer
    Click("cmdSetFit");
    Type("txtMWB", "15556");  // molar mass; buoyant 4200 with vbar 0.73
    Type("txtLnK1", "2.1");
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());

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

TEST_F(ConfidenceScenario, SidesWhereTheRefitsLoseThePrecisionOfDoublesAreNotFound)
{
    // An incompetent dimer (Mb 4000, N 2 held, ln K 0, alpha 0.2) that the
    // fit takes to ln K 6.2, alpha -183: as ln K grows or alpha falls the
    // profile runs level just below the best fit's chi-square, while the
    // incompetent species, alpha / (1 - alpha) -> -1 times the competent
    // one, all but cancels it. Far out the model values keep only a few
    // digits, and refits there end at chi-squares anywhere up to 1e14 times
    // the best: once reported as limits near ln K 29 and alpha -2.6e12.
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
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());

    // Both limits of ln K and alpha by F(NDF,NDF).
    const std::string added = CalculateLimits({{0, false}, {2, true}, {3, true}}).toStdString();
    std::smatch lnK, alpha;
    ASSERT_TRUE(std::regex_search(added, lnK, std::regex("LnK1 = [-0-9.E+]+ \\[([-0-9.E+]+),not found\\]"))) << added;
    ASSERT_TRUE(std::regex_search(added, alpha, std::regex("Alpha = [-0-9.E+]+ \\[not found,([-0-9.E+]+)\\]")))
        << added;
    // Each with its reason, its bisection not begun.
    const std::regex unbracketed("Root must be bracketed for bisection\\.");
    EXPECT_EQ(std::distance(std::sregex_iterator(added.begin(), added.end(), unbracketed), std::sregex_iterator()), 2)
        << added;
    for (const char* side : {"upper", "lower"}) {
        const std::regex why(std::string("The refits at [-0-9.E+]+ lose the precision of double arithmetic \\(their "
                                         "chi-square moves by [0-9.E+-]+ of itself as the parameters move by "
                                         "1.000E-13 of theirs\\): the ") +
                             side + " limit is not searched further.");
        EXPECT_TRUE(std::regex_search(added, why)) << side << "\n" << added;
    }

    // The other two sides against the profile of the fit the program made,
    // and the two not found where the profile levels off below the
    // criterion.
    const kv::SearchFit best = kv::SearchFitOf(*kv::TheLastFit());
    const int b = 3 * kv::gParPerSet;
    const double level = kv::gFRatio(0) * best.chiSq;
    const double margin = (kv::gFRatio(0) - 1.0) * best.chiSq / 4.0;
    struct Side {
        int p, dir;
        std::optional<double> limit;
    };
    for (const Side& side : {Side{b + 3, +1, std::nullopt}, Side{b + 3, -1, std::stod(lnK[1])},
                             Side{b + 4, +1, std::stod(alpha[1])}, Side{b + 4, -1, std::nullopt}}) {
        SCOPED_TRACE((side.p == b + 3 ? "LnK1 " : "Alpha ") + std::string(side.dir > 0 ? "upper" : "lower"));
        kv::ProfileRun run;
        run.p = side.p;
        run.dir = side.dir;
        run.top = level;
        run.margin = margin;
        run.flat = margin / 250.0;
        run.runaway = {{b + 3, false}, {b + 4, true}};
        if (side.p == b + 3) {
            run.reach = 60.0;
            run.flatFrom = 10.0;
        } else {
            run.reach = 1e4;
            run.flatFrom = 100.0;
            run.firstStep = 0.01;
        }
        // Where a limit was found, past it whether level or not (alpha's
        // profile runs level for 180 units before it climbs at once).
        if (side.limit) run.reach = run.flatFrom = std::max(run.reach, 1.3 * std::fabs(*side.limit - best.a(side.p)));
        const kv::ChiProfile profile = kv::FollowProfile(best, run);
        const std::optional<double> crossing = profile.Crossing(level);
        if (!side.limit) {
            EXPECT_FALSE(crossing) << *crossing;
            EXPECT_TRUE(profile.levelled);
            continue;
        }
        ASSERT_TRUE(crossing);
        // The log shows four digits; the crossing is known to 0.5 %.
        const double scale = std::max(std::fabs(best.a(side.p)), std::fabs(*crossing - best.a(side.p)));
        EXPECT_NEAR(*side.limit, *crossing, 0.005 * scale) << "crossing " << *crossing;
    }
}

}  // namespace
