// The confidence-interval dialog, driven offscreen: rows per model, levels,
// criteria, the user level's checks, and Calculate on a real fit.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fitwindows/frm_conf_interval.h"
#include "fit/parameter_vector.h"
#include "tests/fit/text_shape.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

struct ModelRowsCase {
    int model;
    std::vector<std::string> captions;   // shown rows, top to bottom
    std::vector<std::string> names;      // m_ParamNames of those rows
};

// The rows of every model, as the dialog must show them.
const std::vector<ModelRowsCase> kModelRows = {
    {0, {" Buoyant MW "}, {"Buoyant MW"}},
    {1, {" Buoyant MW ", " B*M, Virial Coef. "}, {"Buoyant MW", "B*M, Virial Coef."}},
    {2, {" Buoyant MW ", " N1", " LnK1"}, {"Buoyant MW", "N1", "LnK1"}},
    {3, {" Buoyant MW ", " N1", " LnK1", " N2", " LnK2"}, {"Buoyant MW", "N1", "LnK1", "N2", "LnK2"}},
    {4, {" Buoyant MW ", " N1", " LnK1", " Alpha"}, {"Buoyant MW", "N1", "LnK1", "Alpha"}},
    {5, {" Buoyant MW ", " N1", " LnK1", " Alpha"}, {"Buoyant MW", "N1", "LnK1", "Alpha"}},
    {6, {"BuoyantMW A", "BuoyantMW B", "LnK"}, {"BuoyantMW A", "BuoyantMW B", "LnK"}},
    {7, {"BuoyantMW A", "BuoyantMW B", "LnK1", "LnK2"}, {"BuoyantMW A", "BuoyantMW B", "LnK1", "LnK2"}},
    {8, {"BuoyantMW A", "BuoyantMW B", "LnK1", "LnK2", "LnK3"},
     {"BuoyantMW A", "BuoyantMW B", "LnK1", "LnK2", "LnK3"}},
    {9, {" Buoyant MW ", " LnK1"}, {"Buoyant MW", "LnKi"}},
    {10, {"BuoyantMW A", "BuoyantMW B", "N1", "LnKs", "LnKh"}, {"BuoyantMW A", "BuoyantMW B", "N1", "LnKs", "LnKh"}},
};

class ConfIntervalWindowTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kv::InitConstants();
        kv::ResetFitState();
    }

    // A fit state of `model` with two fit sets: global k (k = 1..count) holds
    // k - 0.75, so its row shows "0.2500", "1.2500", ...
    void FitStateOf(int model, int count)
    {
        kv::gFitModel = model;
        kv::gNumSets = 2;
        kv::gParPerSet = kv::IsTwoComponentModel(model) ? 3 : 2;
        const int b = kv::gNumSets * kv::gParPerSet;
        kv::gMA = b + count;
        kv::gA.ReDim(1, kv::gMA);
        kv::gIA.ReDim(1, kv::gMA);
        for (int i = 1; i <= kv::gMA; ++i) {
            kv::gA(i) = i > b ? (i - b) - 0.75 : 0.5;
            kv::gIA(i) = 1;
        }
        kv::KeepSharedFitAsLast();
    }

    static std::string Text(const QLabel* l) { return l->text().toStdString(); }

    // The shown name labels of the parameter rows, top to bottom.
    static std::vector<QLabel*> ShownNameLabels(kv::FrmConfInterval& w)
    {
        std::vector<QLabel*> shown;
        for (QLabel* l : w.nameLabels) {
            if (!l->isHidden()) shown.push_back(l);
        }
        std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        return shown;
    }
};

TEST_F(ConfIntervalWindowTest, RowsPerModel)
{
    for (const ModelRowsCase& c : kModelRows) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        const int count = static_cast<int>(c.captions.size());
        // The window's rows are the fit's global parameters, in vector order.
        ASSERT_EQ(kv::GlobalParamNames(c.model).size(), c.captions.size());
        FitStateOf(c.model, count);
        // The model list shows another model meanwhile: the fit's model counts.
        kv::hooks().modelIndex = [&] { return (c.model + 1) % kv::kModelCount; };
        kv::FrmConfInterval w;
        const std::vector<QLabel*> names = ShownNameLabels(w);
        ASSERT_EQ(names.size(), c.captions.size());
        const int top0 = w.findChild<QLabel*>("lblMWBname")->y();
        const int pitch = w.chkParam[1]->y() - w.chkParam[0]->y();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(Text(names[i]), c.captions[i]);
            EXPECT_EQ(names[i]->y(), top0 + i * pitch);
            EXPECT_EQ(w.m_ParamNames[i], c.names[i]);
            // Its value label sits on the same row and shows gA(b + 1 + i).
            const std::string valueName = names[i]->objectName().replace("name", "val").toStdString();
            const QLabel* value = w.findChild<QLabel*>(QString::fromStdString(valueName));
            ASSERT_NE(value, nullptr);
            EXPECT_FALSE(value->isHidden());
            EXPECT_EQ(value->y(), names[i]->y());
            EXPECT_EQ(Text(value), std::to_string(i) + ".2500");
        }
        for (int i = 0; i < kv::kConfRowCount; ++i) {
            QCheckBox* box = w.findChild<QCheckBox*>(QString("chkParam_%1").arg(i));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isHidden(), i >= count) << i;
            EXPECT_FALSE(box->isChecked());
            if (i < count) {
                EXPECT_TRUE(box->isEnabled());
            }
        }
        int shownValues = 0;
        for (QLabel* l : w.valueLabels) shownValues += !l->isHidden();
        EXPECT_EQ(shownValues, count);
    }
}

TEST_F(ConfIntervalWindowTest, ParameterHeldInTheFitHasADisabledBox)
{
    FitStateOf(10, 5);
    kv::gIA(kv::gNumSets * kv::gParPerSet + 3) = 0;  // N1 held
    kv::KeepSharedFitAsLast();
    kv::FrmConfInterval w;
    EXPECT_FALSE(w.chkParam[2]->isHidden());
    EXPECT_FALSE(w.chkParam[2]->isEnabled());
    EXPECT_FALSE(w.chkParam[2]->isChecked());
    EXPECT_TRUE(w.chkParam[1]->isEnabled());
    // N1 of model 10 is element b + 3, the self-association's stoichiometry.
    EXPECT_EQ(Text(w.findChild<QLabel*>("lblLnK1val")), "2.2500");
}

// A preview or the tool rebuilds the vector and the flags in the records
// after the fit; the window shows the fit's, and no fit shows no row.
TEST_F(ConfIntervalWindowTest, RowsShowTheLastFitNotWhatTheRecordsHoldSince)
{
    FitStateOf(2, 3);
    const long b = kv::gNumSets * kv::gParPerSet;
    kv::gA(b + 3) = 3.0;  // LnK1 typed and previewed
    kv::gIA(b + 1) = 0;   // the molar mass held since
    kv::gNumSets = 1;     // the tool's one-row build
    {
        kv::FrmConfInterval w;
        EXPECT_EQ(Text(w.findChild<QLabel*>("lblMWBval")), "0.2500");
        EXPECT_EQ(Text(w.findChild<QLabel*>("lblLnK1val")), "2.2500");
        EXPECT_TRUE(w.chkParam[0]->isEnabled());
    }
    kv::WithdrawLastFit();
    kv::FrmConfInterval none;
    for (QCheckBox* box : none.chkParam) EXPECT_TRUE(box->isHidden());
}

TEST_F(ConfIntervalWindowTest, LevelsAndCriteria)
{
    FitStateOf(0, 1);
    kv::FrmConfInterval w;
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "Confidence Intervals");
    EXPECT_EQ(w.cmbFStat->currentText().toStdString(), "2 SD");
    ASSERT_EQ(w.cmbFStat->count(), 3);
    EXPECT_EQ(w.cmbFStat->itemText(0).toStdString(), "1 SD");
    EXPECT_EQ(w.cmbFStat->itemText(2).toStdString(), "UserDefined!");
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "95.46");
    EXPECT_FALSE(w.txtConfPercent->isEnabled());
    EXPECT_EQ(w.txtPercent->text().toStdString(), "%");
    EXPECT_TRUE(w.optVRmethod[0]->isChecked());
    EXPECT_EQ(w.optVRmethod[0]->text().toStdString(), "F(NDF,NDF,1-Prob)");
    EXPECT_EQ(w.optVRmethod[1]->text().toStdString(), "1 + (Nparm/NDF)*F(Nparm,NDF,1-P)");
    EXPECT_EQ(w.cmdCalcCI->text().toStdString(), "Calculate");

    // The user's choice of a level goes through the list's key handling.
    w.cmbFStat->setFocus();
    QTest::keyClick(w.cmbFStat, Qt::Key_Down);
    EXPECT_EQ(w.cmbFStat->currentIndex(), 2);
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "68.27");
    EXPECT_TRUE(w.txtConfPercent->isEnabled());
    QTest::keyClick(w.cmbFStat, Qt::Key_Up);
    QTest::keyClick(w.cmbFStat, Qt::Key_Up);
    EXPECT_EQ(w.cmbFStat->currentIndex(), 0);
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "68.27");
    EXPECT_FALSE(w.txtConfPercent->isEnabled());

    QTest::mouseClick(w.optVRmethod[1], Qt::LeftButton);
    QTest::mouseClick(w.chkParam[0], Qt::LeftButton);
    const kv::ConfidenceChoices c = w.Choices();
    EXPECT_FALSE(c.sameDegreesRatio);
    EXPECT_EQ(c.percent, 68.27);
    EXPECT_TRUE(c.ticked[0]);
    EXPECT_FALSE(c.ticked[1]);
    EXPECT_EQ(c.names[0], "Buoyant MW");
}

TEST_F(ConfIntervalWindowTest, UserLevelIsCheckedWhenTheFocusLeaves)
{
    FitStateOf(0, 1);
    kv::FrmConfInterval w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cmbFStat->setCurrentIndex(2);
    w.cmbFStat_Click();

    // Types `text` into the box and moves the focus to the criterion.
    const auto enterAndLeave = [&](const char* text) {
        w.txtConfPercent->setFocus();
        w.txtConfPercent->selectAll();
        QTest::keyClicks(w.txtConfPercent, text);
        w.optVRmethod[1]->setFocus();
    };

    // Entering the box selects its whole text.
    w.txtConfPercent->setFocus();
    EXPECT_EQ(w.txtConfPercent->selectedText().toStdString(), "68.27");

    enterAndLeave("90");
    EXPECT_EQ(kv::gConfLevels(2), 90.0);
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "90.00");
    EXPECT_TRUE(dialogs.shown().empty());

    struct Refusal {
        const char* typed;
        const char* message;
        const char* title;
        const char* left;  // the box's text afterwards
    };
    const Refusal refusals[] = {
        {"50", "Value must be 50 < P < 100 ", "Parameter Out of Range!", "90.00"},
        {"100", "Value must be 50 < P < 100 ", "Parameter Out of Range!", "90.00"},
        {"abc", "Illegal Value Entered", "Parameter Entry Error!", "abc"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typed);
        const std::size_t before = dialogs.shown().size();
        dialogs.answerMsgBox(kv::mb::OK);
        enterAndLeave(r.typed);
        ASSERT_EQ(dialogs.shown().size(), before + 1);
        EXPECT_EQ(dialogs.shown().back().text, r.message);
        EXPECT_EQ(dialogs.shown().back().title, r.title);
        EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly | kv::mb::Exclamation);
        EXPECT_EQ(w.txtConfPercent->text().toStdString(), r.left);
        EXPECT_EQ(QApplication::focusWidget(), w.txtConfPercent);
        EXPECT_EQ(kv::gConfLevels(2), 90.0);
    }

    // "abc" is still in the box: clicking Calculate takes the focus from the
    // box, which refuses once more (one message per attempt), and nothing is
    // calculated.
    const std::size_t before = dialogs.shown().size();
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w.cmdCalcCI, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().size(), before + 1);
    EXPECT_EQ(QApplication::focusWidget(), w.txtConfPercent);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ConfIntervalWindowTest, AcceptedUserLevelIsOfferedAtTheNextOpening)
{
    FitStateOf(0, 1);
    {
        kv::FrmConfInterval w;
        w.cmbFStat->setCurrentIndex(2);
        w.cmbFStat_Click();
        w.txtConfPercent->setText("99.5");
        EXPECT_FALSE(w.txtConfPercent_Validate());
    }
    kv::FrmConfInterval w;
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "95.46");
    EXPECT_FALSE(w.txtConfPercent->isEnabled());
    w.cmbFStat->setCurrentIndex(2);
    w.cmbFStat_Click();
    EXPECT_EQ(w.txtConfPercent->text().toStdString(), "99.50");
}

TEST_F(ConfIntervalWindowTest, CalculateRunsOnTheFitAndClosesOnlyWithAParameterTicked)
{
    kv::BuildSyntheticFit({.model = 0, .numSets = 1, .pointsPerSet = 60, .noise = 0.004});
    int iterations = 0;
    kv::gFitRunning = true;
    kv::FitData(iterations);
    kv::gFitRunning = false;
    ASSERT_GT(iterations, 0);
    ASSERT_FALSE(kv::gCovarSingular);
    kv::KeepSharedFitAsLast();
    const kv::Array<double> fitted = kv::gA;

    kv::FrmConfInterval w;
    w.show();
    // Nothing ticked: the window says so and stays for a box to be ticked;
    // nothing is calculated or written.
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w.cmdCalcCI, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "No parameter is ticked: tick the parameters whose confidence limits are to be calculated.");
    EXPECT_EQ(dialogs.shown()[0].title, "Confidence Intervals");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(log.empty());
    QTest::mouseClick(w.chkParam[0], Qt::LeftButton);
    QTest::mouseClick(w.cmdCalcCI, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "\r\nVariance Ratio at the 95.46% confidence level:");
    EXPECT_TRUE(kvtest::MatchesShape(log[1], "F(NDF,NDF,1-P) = 1.####")) << log[1];
    EXPECT_TRUE(kvtest::MatchesShape(log[2], "Buoyant MW = #.###E+4 [#.###E+4,#.###E+4]")) << log[2];
    EXPECT_EQ(log[2].find("not found"), std::string::npos) << log[2];
    EXPECT_EQ(kv::gA, fitted);
}

}  // namespace
