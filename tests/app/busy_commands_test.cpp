// Commands chosen while a fit or a confidence-interval search runs, through
// the program as start-up builds it: both let pending events run after each
// step, so the user can reach every menu meanwhile. New, Open and a recent
// file are refused with a message and leave everything as it was; Exit halts
// the calculation and closes once it has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/startup.h"
#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_conf_interval.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/recent_files.h"
#include "platform/chart/chart_control.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/app/program_fixture.h"
#include "tests/support/kv_test.h"

namespace {

const std::string kFitScans = std::string(KV_SOURCE_DIR) + "/tests/fit/data";

enum class During { Fit, ConfidenceSearch };

class BusyCommandsTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kvtest::ForgetSettings();  // a first start, whatever the tests before saved
        folder = kvtest::MakeTempDir();
        kvtest::WriteFileText(folder + "/channels.txt", kvtest::ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
        for (int i = 1; i <= kv::kRecentFilesMax; ++i) kv::SaveSetting("MRU", std::to_string(i), "");
        kv::SaveSetting("Settings", "ShowHints", "0");  // a user who has seen the hints
        kv::StartupOptions o;
        o.programFolder = folder;
        main = kv::Startup(o);
        data = main->findChild<kv::frmData*>("frmData");
        ASSERT_NE(data, nullptr);
    }
    void TearDown() override
    {
        if (main && main->isVisible()) {
            dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
            main->close();
        }
        main.reset();
        KvTest::TearDown();
    }
    void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Three scans loaded from the "Source Files" tab and a monomer-N-mer fit
    // set up; `prepare` runs between the two.
    void LoadAndSetUp(const std::function<void()>& prepare = {})
    {
        dialogs.answerFolder(kFitScans);
        Click(data->findChild<QPushButton*>("btnChangeDir"));
        for (int i = 1; i <= 3; ++i) {
            const int row = data->comboDataFile->findText(QString("0010%1.RA1").arg(i));
            ASSERT_GE(row, 0);
            data->comboDataFile->setCurrentIndex(row);
            data->comboDataFile_Click();
            Click(data->findChild<QPushButton*>("cmdLoadFile"));
        }
        ASSERT_EQ(kv::gDataSetCount, 3);
        if (prepare) prepare();
        data->cmbModel->setCurrentIndex(2);
        Click(data->findChild<QPushButton*>("cmdSetFit"));
        ASSERT_EQ(kv::gNumSets, 3);
        data->findChild<QLineEdit*>("txtMWB")->setText("4000");
        ASSERT_FALSE(data->ValidateEntry(data->findChild<QLineEdit*>("txtMWB")));
        data->findChild<QLineEdit*>("txtLnK1")->setText("1");
        ASSERT_FALSE(data->ValidateEntry(data->findChild<QLineEdit*>("txtLnK1")));
    }

    // Starts the fit or, after a completed fit, the confidence search of the
    // molar mass, and runs `user` once from inside it, on an event the
    // calculation lets through, as a user's click would be.
    void RunAndActDuring(During what, const std::function<void()>& user, const std::function<void()>& prepare = {})
    {
        LoadAndSetUp(prepare);
        if (what == During::ConfidenceSearch) {
            Click(data->cmdFitMe);
            ASSERT_TRUE(kv::LastFitRun().completed);
            ASSERT_TRUE(data->cmdCalcCI->isEnabled());
            // The dialog is modal: choose in it once it shows.
            QTimer::singleShot(0, [] {
                auto* dlg = dynamic_cast<kv::FrmConfInterval*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                QTest::mouseClick(dlg->chkParam[0], Qt::LeftButton);
                QTest::mouseClick(dlg->cmdCalcCI, Qt::LeftButton);
            });
        }
        ASSERT_TRUE(kvtest::ClickActingDuring(what == During::Fit ? data->cmdFitMe : data->cmdCalcCI, user))
            << "the calculation let no event through";
    }
    // Exit, answered Yes, from inside the calculation: nothing closes under
    // it; it stops at its next check, and then the program ends without
    // asking again.
    void ExitDuring(During what)
    {
        bool visibleAfterAnswer = false;
        RunAndActDuring(what, [&] {
            dialogs.answerMsgBox(kv::mb::No);  // Discard: the scans loaded were never saved
            main->Item("mnuFileExit")->trigger();
            visibleAfterAnswer = main->isVisible();
        });
        EXPECT_EQ(dialogs.shown().back().text, kv::kUnsavedExitText);
        EXPECT_TRUE(visibleAfterAnswer);
        EXPECT_FALSE(kv::FitBusy());
        finalLog = LogText();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 10000));
        EXPECT_EQ(dialogs.shown().back().text, kv::kUnsavedExitText);
        EXPECT_EQ(std::count_if(dialogs.shown().begin(), dialogs.shown().end(),
                                [](const auto& d) { return d.text == kv::kUnsavedExitText; }),
                  1);
    }
    // A rubber band on the edit chart over the radii from r1 to r2 and the
    // whole height of the set's signal, as the mouse draws it.
    void Band(double r1, double r2)
    {
        kv::ChartControl* chart = data->editTChart;
        const kv::DataSetRecord& d = kv::gDataSets(kv::gEditSet);
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < d.NumPoints; ++i) lo = std::min(lo, d.Signal(i)), hi = std::max(hi, d.Signal(i));
        using kv::chart::AxisId;
        const QPoint from(chart->ValueToPixel(AxisId::Bottom, r1) - 2, chart->ValueToPixel(AxisId::Left, hi) - 4);
        const QPoint to(chart->ValueToPixel(AxisId::Bottom, r2) + 2, chart->ValueToPixel(AxisId::Left, lo) + 4);
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    }
    std::string LogText() const { return main->logFile()->toPlainText().toStdString(); }
    bool LogHas(const std::string& text) const
    {
        return (main->isVisible() ? LogText() : finalLog).find(text) != std::string::npos;
    }

    std::string folder;
    std::unique_ptr<kv::frmMain> main;
    kv::frmData* data = nullptr;
    std::string finalLog;  // the log as the calculation left it, before the program closed
};

const char* const kReportLine = "Model :: Monomer-Nmer";

TEST_F(BusyCommandsTest, NewOpenAndARecentFileAreRefusedAndTheCalculationEndsOnItsRecords)
{
    // A saved experiment of one set, to offer as a recent file.
    const std::string other = folder + "/other.exz";
    kv::AddToMRU(other);
    const std::string recent = "mnuRecDocs_0";
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        for (const std::string item : {"mnuFileNew", "mnuFileOpen", recent.c_str()}) {
            SCOPED_TRACE(item + (what == During::Fit ? " during the fit" : " during the confidence search"));
            main->logFile()->clear();
            std::size_t before = 0;
            RunAndActDuring(what, [&] {
                before = dialogs.shown().size();
                dialogs.answerMsgBox(kv::mb::OK);
                if (item == recent) main->mnuFile_Click();  // opening the File menu lists the recent files
                main->Item(item)->trigger();
            });
            ASSERT_GT(dialogs.shown().size(), before);
            EXPECT_EQ(dialogs.shown()[before].text, kv::kCalculationRunningText);
            EXPECT_EQ(dialogs.shown()[before].title, "Kestrevan");
            EXPECT_EQ(dialogs.shown().size(), before + 1) << "no other question or file dialog";
            // The calculation ran to its end on the same three sets.
            EXPECT_EQ(kv::gDataSetCount, 3);
            EXPECT_EQ(kv::gDataSets(2).FileName.trimmed(), "103_1A30280.dat");
            EXPECT_TRUE(LogHas(kReportLine));
            if (what == During::ConfidenceSearch) {
                EXPECT_TRUE(LogHas("Variance Ratio at the"));
            }
            EXPECT_FALSE(LogHas("Error"));
            EXPECT_TRUE(main->isVisible());
            // Unload the sets for the next round, as the user would: New.
            dialogs.answerMsgBox(kv::mb::No);  // Discard: not saved since it changed
            main->Item("mnuFileNew")->trigger();
            ASSERT_EQ(kv::gDataSetCount, 0);
        }
    }
}

TEST_F(BusyCommandsTest, ExitDuringTheFitHaltsItAndClosesOnceItHasEnded)
{
    ExitDuring(During::Fit);
    EXPECT_FALSE(kv::LastFitRun().completed);
    EXPECT_TRUE(LogHas("** User  Terminated Fitting Process  **"));
}

TEST_F(BusyCommandsTest, ExitDuringTheConfidenceSearchHaltsItAndClosesOnceItHasEnded)
{
    ExitDuring(During::ConfidenceSearch);
    EXPECT_TRUE(LogHas("** User Terminated Calculation of CIs **"));
}

// What the shared records hold: a command that changes any of it while a
// calculation runs changes the data the calculation works on.
struct Records {
    int count = kv::gDataSetCount;
    kv::Array<kv::DataSetRecord> sets = kv::gDataSets;
    int editSet = kv::gEditSet;
    int numSets = kv::gNumSets;
    kv::Array<int> fitSets = kv::gFitSetIndex;
    kv::FitParamsRecord fit = kv::gFitParams;
    int fitModel = kv::gFitModel;
    kv::Array<int> links = kv::gLinkTo;
    bool constrain = kv::gConstrainKRatios;
    double vbar = kv::gVbar, density = kv::gDensity;
    bool operator==(const Records&) const = default;
};

// Every command that would change a data set or the fit set-up, chosen from
// inside a running fit and a running confidence search, as a user reaches
// it: a button or an entry box (disabled or read-only meanwhile, nothing
// changes), the edit chart's rubber band (its delete and restore items
// offered disabled), a menu command (refused with a message). The
// calculation then ends on the records it started with.
TEST_F(BusyCommandsTest, NothingChangesADataSetWhileACalculationRuns)
{
    auto button = [this](const char* name) { return data->findChild<QPushButton*>(name); };
    auto entry = [this](const char* name) { return data->findChild<QLineEdit*>(name); };
    // A blank loaded, set 1 open on the edit chart with five points deleted,
    // the meniscus line moved: Blank, Restore All and Set Meniscus/Base
    // would each change a record.
    auto prepare = [&] {
        data->comboDataFile->setCurrentIndex(data->comboDataFile->findText("00201.RA1"));
        data->comboDataFile_Click();
        Click(button("cmdLoadBlank"));
        ASSERT_EQ(kv::gDataSetCount, 4);
        Click(button("cmdEditData_0"));
        const kv::DataSetRecord& d = kv::gDataSets(0);
        dialogs.answerPopup(2);  // "Delete Inside"
        Band(d.Radius(0), d.Radius(4));
        ASSERT_FALSE(kv::gDataSets(0).UsePoint(4));
        data->editTChart->colorLine(0).value = d.Radius(20);
    };
    auto disabledClick = [&](const char* name) {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    auto typeInto = [&](const char* name, const char* text, Qt::KeyboardModifiers clickWith = Qt::NoModifier) {
        QLineEdit* box = entry(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(box->isReadOnly()) << name;
        QTest::mouseClick(box, Qt::LeftButton, clickWith);
        box->selectAll();
        QTest::keyClicks(box, text);
        EXPECT_FALSE(data->ValidateEntry(box));  // the focus leaves it
    };
    auto refusedItem = [&](const char* name) {
        dialogs.answerMsgBox(kv::mb::OK);
        main->Item(name)->trigger();
        EXPECT_EQ(dialogs.shown().back().text, kv::kCalculationRunningText);
    };
    // A set-up control: disabled, and a click on it changes nothing.
    auto disabledBox = [&](const char* name) {
        QCheckBox* box = data->findChild<QCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_FALSE(box->isEnabled()) << name;
        const Qt::CheckState before = box->checkState();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(box->checkState(), before) << name;
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        int dialogs;  // dialogs shown: 0 for a disabled control
        // During the confidence search, when it differs.
        std::optional<int> searchDialogs = std::nullopt;
    };
    const Case cases[] = {
        {"Load", [&] { disabledClick("cmdLoadFile"); }, 0},
        {"Load Blank", [&] { disabledClick("cmdLoadBlank"); }, 0},
        {"Load Multiple", [&] { disabledClick("cmdMultiLoad"); }, 0},
        {"Subtract a Blank", [&] { disabledClick("cmdBlankData_0"); }, 0},
        {"Unload a set", [&] { disabledClick("cmdRemoveData_1"); }, 0},
        {"Unload All", [&] { disabledClick("cmdRemoveAllData"); }, 0},
        {"Edit another set", [&] { disabledClick("cmdEditData_2"); }, 0},
        {"Setup Fit", [&] { disabledClick("cmdSetFit"); }, 0},
        {"Restore All", [&] { disabledClick("cmdRestoreAll"); }, 0},
        {"Set Meniscus/Base", [&] { disabledClick("cmdSetMenBase"); }, 0},
        {"Delete Inside on the edit chart",
         [&] {
             data->dataTab->setCurrentIndex(kv::tab::Edit);
             dialogs.answerPopup(5);  // "Cancel": its editing items are disabled
             const kv::DataSetRecord& d = kv::gDataSets(0);
             Band(d.Radius(10), d.Radius(30));
             EXPECT_EQ(dialogs.shown().back().enabled, (std::vector<bool>{true, false, false, false, false, true}));
         },
         1},
        {"Rename a set",
         [&] {
             QLineEdit* box = entry("txtLoadData_0");
             ASSERT_NE(box, nullptr);
             EXPECT_FALSE(box->isEnabled());
             QTest::mouseClick(box, Qt::LeftButton);
             QTest::keyClicks(box, "renamed");
             EXPECT_FALSE(data->ValidateEntry(box));
         },
         0},
        {"Baseline", [&] { typeInto("txtOffset_0", "0.3"); }, 0},
        {"Baseline filled down", [&] { typeInto("txtOffset_0", "0.3", Qt::ControlModifier); }, 0},
        {"Reference concentration", [&] { typeInto("txtRefConc_1", "0.9"); }, 0},
        {"Extinction coefficient", [&] { typeInto("txtExtCoeff_2", "5"); }, 0},
        {"Molar mass", [&] { typeInto("txtMWB", "9999"); }, 0},
        {"Temperature", [&] { typeInto("lblDegC", "37"); }, 0},
        {"Calc. Loading Conc.",
         [&] {
             auto* box = data->findChild<QCheckBox*>("chkCalcConcs");
             EXPECT_FALSE(box->isEnabled());
             QTest::mouseClick(box, Qt::LeftButton);
             EXPECT_FALSE(kv::gCalcLoadConc);
         },
         0},
        {"New", [&] { refusedItem("mnuFileNew"); }, 1},
        {"Open", [&] { refusedItem("mnuFileOpen"); }, 1},
        {"Fit", [&] { disabledClick("cmdFitMe"); }, 0},
        {"Model list",
         [&] {
             EXPECT_FALSE(data->cmbModel->isEnabled());
             QTest::keyClick(data->cmbModel, Qt::Key_Down);
             EXPECT_EQ(data->cmbModel->currentIndex(), 2);
         },
         0},
        {"A set's use box", [&] { disabledBox("chkUseData_1"); }, 0},
        {"Fit? of the molar mass", [&] { disabledBox("chkMWB"); }, 0},
        {"Fit? of a baseline", [&] { disabledBox("chkOffset_0"); }, 0},
        {"Fit? of a reference concentration", [&] { disabledBox("chkRefC_2"); }, 0},
        {"Constrain K ratios", [&] { disabledBox("chkConstrainKratios"); }, 0},
        {"Link a row",
         [&] {
             QLineEdit* link = entry("txtLinkTo_1");
             ASSERT_NE(link, nullptr);
             EXPECT_FALSE(link->isEnabled());
             QTest::mouseClick(link, Qt::RightButton);
         },
         0},
        {"Close the data window",
         [&] {
             dialogs.answerMsgBox(kv::mb::OK);
             data->parentWidget()->close();
             EXPECT_TRUE(data->isVisible());
             EXPECT_EQ(dialogs.shown().back().text, kv::kCalculationRunningText);
         },
         1},
        {"Set vbar", [&] { refusedItem("mnuSetVbar"); }, 1},
        {"Set density", [&] { refusedItem("mnuSetRho"); }, 1},
        {"Set MC Tolerance", [&] { refusedItem("mnuSetMCTol"); }, 1},
        {"Preview", [&] {
             dialogs.answerMsgBox(kv::mb::OK);
             Click(button("cmdPreviewFit"));
             EXPECT_EQ(dialogs.shown().back().text, kv::kCalculationRunningText);
         }, 1},
        // Withdrawn (disabled) while the fit runs; the search's own fit is
        // kept meanwhile, and a second search is refused with the message.
        {"Calc. CI",
         [&] {
             QPushButton* b = button("cmdCalcCI");
             if (b->isEnabled()) dialogs.answerMsgBox(kv::mb::OK);
             Click(b);
             if (b->isEnabled()) {
                 EXPECT_EQ(dialogs.shown().back().text, kv::kCalculationRunningText);
             }
         },
         0, 1},
    };
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (what == During::Fit ? " during the fit" : " during the search"));
            main->logFile()->clear();
            bool unchanged = false;
            std::size_t shown = 0;
            RunAndActDuring(
                what,
                [&] {
                    const Records before;
                    const std::size_t dialogsBefore = dialogs.shown().size();
                    c.act();
                    unchanged = Records() == before;
                    shown = dialogs.shown().size() - dialogsBefore;
                },
                prepare);
            EXPECT_TRUE(unchanged);
            const int expectedDialogs = what == During::ConfidenceSearch && c.searchDialogs ? *c.searchDialogs : c.dialogs;
            EXPECT_EQ(shown, static_cast<std::size_t>(expectedDialogs));
            // The calculation ended on its own records, and everything is back.
            EXPECT_TRUE(LogHas(kReportLine));
            if (what == During::ConfidenceSearch) {
                EXPECT_TRUE(LogHas("Variance Ratio at the"));
            }
            EXPECT_FALSE(LogHas("Error"));
            EXPECT_EQ(kv::gDataSetCount, 4);
            EXPECT_FALSE(kv::gDataSets(0).UsePoint(4));
            EXPECT_DOUBLE_EQ(kv::gDataSets(2).ExtCoeff, 1.0);
            EXPECT_EQ(kv::gDataSets(0).FileName.trimmed(), "101_1A20280.dat");
            EXPECT_TRUE(button("cmdLoadFile")->isEnabled());
            EXPECT_TRUE(button("cmdBlankData_0")->isEnabled());
            EXPECT_FALSE(button("cmdBlankData_3")->isEnabled());  // the blank's own stays disabled
            EXPECT_TRUE(button("cmdRestoreAll")->isEnabled());
            EXPECT_FALSE(entry("txtOffset_0")->isReadOnly());
            EXPECT_TRUE(entry("txtLoadData_0")->isEnabled());
            EXPECT_TRUE(button("cmdRemoveData_1")->isEnabled());
            for (const char* box : {"chkMWB", "chkOffset_0", "chkUseData_1"})
                EXPECT_TRUE(data->findChild<QCheckBox*>(box)->isEnabled()) << box;
            EXPECT_TRUE(data->cmbModel->isEnabled());
            EXPECT_TRUE(button("cmdFitMe")->isEnabled());
            dialogs.answerMsgBox(kv::mb::No);  // Discard: not saved since it changed
            main->Item("mnuFileNew")->trigger();
            ASSERT_EQ(kv::gDataSetCount, 0);
        }
    }
}

}  // namespace
