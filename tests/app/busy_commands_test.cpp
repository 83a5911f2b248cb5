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
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>

#include "app/startup.h"
#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_conf_interval.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/recent_files.h"
#include "platform/richtext/rich_text_box.h"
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

    // Three scans loaded from the "Source Files" tab and a monomer-N-mer fit set up.
    void LoadAndSetUp()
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
        data->cmbModel->setCurrentIndex(2);
        Click(data->findChild<QPushButton*>("cmdSetFit"));
        ASSERT_EQ(kv::gNumSets, 3);
        data->txtMWB->setText("4000");
        ASSERT_FALSE(data->ValidateEntry(data->txtMWB));
        data->txtLnK1->setText("1");
        ASSERT_FALSE(data->ValidateEntry(data->txtLnK1));
    }

    // Starts the fit or, after a completed fit, the confidence search of the
    // molar mass, and runs `user` once from inside it, on an event the
    // calculation lets through, as a user's click would be.
    void RunAndActDuring(During what, const std::function<void()>& user)
    {
        LoadAndSetUp();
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
        acted = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || !kv::FitBusy() || !kv::gFitRunning) return;
            acted = true;
            user();
        });
        poll.start();
        Click(what == During::Fit ? data->cmdFitMe : data->cmdCalcCI);
        poll.stop();
        ASSERT_TRUE(acted) << "the calculation let no event through";
    }
    // Exit, answered Yes, from inside the calculation: nothing closes under
    // it; it stops at its next check, and then the program ends without
    // asking again.
    void ExitDuring(During what)
    {
        bool visibleAfterAnswer = false;
        RunAndActDuring(what, [&] {
            dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
            main->Item("mnuFileExit")->trigger();
            visibleAfterAnswer = main->isVisible();
        });
        EXPECT_EQ(dialogs.shown().back().text, "Exit Program?");
        EXPECT_TRUE(visibleAfterAnswer);
        EXPECT_FALSE(kv::FitBusy());
        finalLog = LogText();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 10000));
        EXPECT_EQ(dialogs.shown().back().text, "Exit Program?");
        EXPECT_EQ(std::count_if(dialogs.shown().begin(), dialogs.shown().end(),
                                [](const auto& d) { return d.text == "Exit Program?"; }),
                  1);
    }
    std::string LogText() const { return main->logFile()->toPlainText().toStdString(); }
    bool LogHas(const std::string& text) const
    {
        return (main->isVisible() ? LogText() : finalLog).find(text) != std::string::npos;
    }

    std::string folder;
    std::unique_ptr<kv::frmMain> main;
    kv::frmData* data = nullptr;
    bool acted = false;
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
            dialogs.answerMsgBox(kv::mb::Yes);  // "Discard current Log contents?"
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

}  // namespace
