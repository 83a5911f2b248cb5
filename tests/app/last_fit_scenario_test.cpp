// The fit that was made is what "Calc. CI" and "CCCs" work on, as a user
// meets it: after a completed fit, whatever is typed, ticked, linked, set in
// the options or previewed, the confidence limits and the cross-correlation
// table stay those of the fit, until "Setup Fit" or the next fit.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "tests/app/program_fixture.h"

namespace {

class LastFitScenario : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
        ChooseFolder(kvtest::kFitScans);
    }

    // A fit of the scans with the model, from the starting values typed into
    // the global boxes.
    void Fit(const std::vector<std::string>& scans, int model, const std::vector<std::pair<QString, QString>>& starts)
    {
        LoadScans(scans);
        Find<QComboBox>("cmbModel")->setCurrentIndex(model);
        Click("cmdSetFit");
        for (const auto& [box, text] : starts) Type(box, text);
        Click("cmdFitMe");
        ASSERT_TRUE(kv::FitResultAvailable());
    }

    // "Calculate" with the boxes chkParam_k of `ticked` ticked: the report
    // lines it wrote, one per parameter ("<name> = <best> [<lower>,<upper>]").
    QStringList Limits(const std::vector<int>& ticked)
    {
        const int before = main->logFile()->toPlainText().size();
        OnModal("frmConfInterval", [&ticked](QWidget& w) {
            for (int k : ticked) w.findChild<QCheckBox*>(QString("chkParam_%1").arg(k))->setChecked(true);
            w.findChild<QRadioButton*>("optVRmethod_0")->click();
            w.findChild<QPushButton*>("cmdCalcCI")->click();
        });
        Click("cmdCalcCI");
        QApplication::processEvents();
        const QString added = main->logFile()->toPlainText().mid(before);
        QStringList lines;
        for (const QString& line : added.split(QRegularExpression("[\r\n]+")))
            if (line.contains(" = ") && line.contains('[')) lines << line;
        EXPECT_EQ(lines.size(), static_cast<int>(ticked.size())) << added.toStdString();
        return lines;
    }

    // Every cell of the cross-correlation table, as "CCCs" shows it now: its
    // text and its background (strong, held or plain).
    QStringList CccCells()
    {
        Click("cmdShowCCCs");
        auto* grid = Find<QTableWidget>("gridCCC");
        EXPECT_NE(grid, nullptr);
        QStringList texts;
        if (!grid) return texts;
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                texts << (item ? item->text() + " " + item->background().color().name() : QString());
            }
        }
        return texts;
    }

    void LinkRow(int row, int toRow)
    {
        dialogs.answerPopup(toRow);
        QTest::mouseClick(Find<QLineEdit>(QString("txtLinkTo_%1").arg(row)), Qt::RightButton);
        ASSERT_EQ(kv::gLinkTo(row), toRow);
    }
    void SetOption(const char* item, const std::string& value)
    {
        dialogs.answerInput(value);
        Menu(item);
    }

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // After each change in turn (they add up), "Calculate" gives the lines it
    // gave right after the fit.
    void ExpectTheFitsLimitsAfter(const std::vector<int>& ticked, const std::vector<Change>& changes)
    {
        const QStringList fitted = Limits(ticked);
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            c.make();
            ASSERT_TRUE(Find<QPushButton>("cmdCalcCI")->isEnabled());
            EXPECT_EQ(Limits(ticked).join('\n').toStdString(), fitted.join('\n').toStdString());
        }
    }
};

TEST_F(LastFitScenario, APreviewOfOtherValuesLeavesTheFitsLimits)
{
    // The monomer-dimer scans: LnK1 fitted to 1.6637.
    Fit({"00101.RA1", "00102.RA1", "00103.RA1"}, 2, {{"txtMWB", "4000"}, {"txtLnK1", "1"}});
    ExpectTheFitsLimitsAfter(
        {0, 2}, {
                    {"LnK1 typed as 3, then Preview",
                     [&] {
                         Type("txtLnK1", "3");
                         Click("cmdPreviewFit");
                     }},
                    {"the molar mass held, then Preview",
                     [&] {
                         Find<QCheckBox>("chkMWB")->setChecked(false);
                         Click("cmdPreviewFit");
                     }},
                });
    EXPECT_TRUE(LogHas("LnK1 = 1.6637 ["));
}

TEST_F(LastFitScenario, VbarAndDensitySetAfterTheFitLeaveItsLimits)
{
    // The nonideal model converts the buoyant molar mass with vbar and the
    // density: the fit's own, not those set afterwards.
    Fit({"00101.RA1", "00102.RA1", "00103.RA1"}, 1, {{"txtMWB", "4980"}, {"txtVirialC", "1E-6"}});
    ExpectTheFitsLimitsAfter({0, 1}, {
                                         {"vbar 0.6", [&] { SetOption("mnuSetVbar", "0.6"); }},
                                         {"density 1.2", [&] { SetOption("mnuSetRho", "1.2"); }},
                                     });
}

TEST_F(LastFitScenario, ALinkMadeAfterTheFitLeavesItsLimits)
{
    // A + B <> AB over two scans, fitted unlinked; row 2 linked to row 1
    // afterwards would fit other concentrations.
    Fit({"00201.RA1", "00202.RA1"}, 6, {{"txtMWB", "7000"}, {"txtMWB2", "6000"}, {"txtLnK1", "1"}});
    ExpectTheFitsLimitsAfter({0, 2}, {
                                      {"row 2 linked to row 1", [&] { LinkRow(1, 0); }},
                                      {"K ratios constrained",
                                       [&] { Find<QCheckBox>("chkConstrainKratios")->setChecked(true); }},
                                  });
}

TEST_F(LastFitScenario, TheCrossCorrelationTableIsTheSameBeforeAndAfterAPreview)
{
    Fit({"00101.RA1", "00102.RA1", "00103.RA1"}, 2, {{"txtMWB", "4000"}, {"txtLnK1", "1"}});
    const QStringList fitted = CccCells();
    ASSERT_EQ(fitted.size(), 9 * 9);  // eight parameters and their names
    // Other values and another parameter held, previewed: the table of the fit.
    Type("txtLnK1", "3");
    Find<QCheckBox>("chkMWB")->setChecked(false);
    Click("cmdPreviewFit");
    EXPECT_EQ(CccCells().join('|').toStdString(), fitted.join('|').toStdString());
    // "Setup Fit" withdraws the fit, and the table with it.
    Click("cmdSetFit");
    EXPECT_FALSE(Find<QPushButton>("cmdShowCCCs")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cmdCalcCI")->isEnabled());
}

}  // namespace
