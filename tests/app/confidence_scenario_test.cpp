// Confidence limits of a hard fit, as a user gets them: three scans loaded,
// a monomer-dimer fit, "Calculate" in the confidence-interval window; the
// limits in the log checked against the chi-square profile of the fit the
// program made.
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

#include <cmath>
#include <cstdio>
#include <string>

#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/confidence.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "tests/app/program_fixture.h"
#include "tests/support/chi_profile.h"
#include "tests/support/synthetic_fit.h"

namespace {

class ConfidenceScenario : public kvtest::ProgramTest {
protected:
    // Scan files 00301.RA1 .. 00303.RA1 in the test's folder, in the
    // instrument's text layout: 40 points each at 15, 20 and 25 krpm.
    void WriteScans()
    {
        kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 2, .numSets = 3, .pointsPerSet = 40});
        const int b = 6;
        for (int k = 1; k <= 3; ++k) fit.truth(3 + k) = std::log(0.05 * (1 + 0.5 * (k - 1)));
        fit.truth(b + 1) = 4000.0;
        fit.truth(b + 3) = 2.0;
        kv::SyntheticNoise noise(1);
        const kv::FitProblem problem = kv::FitProblemFromSharedState(2);
        for (int k = 1; k <= 3; ++k) {
            std::string text = "Simulated monomer-dimer scan: Mb 4000, N 2, ln K 2, noise 0.01\n";
            char line[96];
            std::snprintf(line, sizeof line, "R 1 20.0 %d   12345 1.2345E+0 280 1\n", kv::gDataSets(k - 1).RunSpeed);
            text += line;
            for (int i = (k - 1) * 40 + 1; i <= k * 40; ++i) {
                const double y = kv::ModelValue(problem, i, fit.truth) + 0.01 * noise.Normal();
                std::snprintf(line, sizeof line, "%9.4f %15.5E %15.5E\n", kv::gX(i), y, 1.0);
                text += line;
            }
            kvtest::WriteFileText(folder + "/0030" + std::to_string(k) + ".RA1", text);
        }
        kv::ResetSharedState();
    }
};

TEST_F(ConfidenceScenario, MonomerDimerLimitsAreTheProfilesCrossings)
{
    WriteScans();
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
    const int before = main->logFile()->toPlainText().size();
    OnModal("frmConfInterval", [](QWidget& w) {
        w.findChild<QCheckBox*>("chkParam_0")->setChecked(true);
        w.findChild<QCheckBox*>("chkParam_2")->setChecked(false);
        w.findChild<QRadioButton*>("optVRmethod_0")->click();
        w.findChild<QPushButton*>("cmdCalcCI")->click();
    });
    Click("cmdCalcCI");
    QApplication::processEvents();
    const QString added = main->logFile()->toPlainText().mid(before);
    const QRegularExpressionMatch m =
        QRegularExpression("Buoyant MW = ([-0-9.E+]+) \\[([-0-9.E+]+),([-0-9.E+]+)\\]").match(added);
    ASSERT_TRUE(m.hasMatch()) << added.toStdString();
    const double lower = m.captured(2).toDouble(), upper = m.captured(3).toDouble();

    // The profile of the fit the program made, which the calculation left
    // as it was.
    const kv::SearchFit best = kv::SearchFitFromSharedState();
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

}  // namespace
