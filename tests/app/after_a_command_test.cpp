// Where the user is left after a command: which window is in front, what it
// shows, what the next dialog proposes and whether the next New asks. A new
// user met each of these on a first start: results written behind the data
// window, the log in front of it after New or Load Experiment, the earlier
// experiment's name proposed for a new one, New asking about a log just
// saved, a preview too small to read, a simulated scan missing from the
// Source Files list.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTabWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "core/shared_state.h"
#include "fitwindows/frm_preview.h"
#include "platform/chart/chart_control.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::kFitScans;

class AfterACommandTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        saved = folder + "/first.exz";
        Start();
        // The screen of the user who met these: the log behind the data window.
        main->resize(1280, 800);
        main->activateWindow();
        QApplication::processEvents();
        main->ArrangeStartWindows();
    }
    // Whether that child window is the active one and in front of every other.
    bool InFront(const char* window) const
    {
        QMdiSubWindow* frame = main->FindSubWindow(window);
        const QList<QMdiSubWindow*> order = main->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return frame && main->mdiArea()->activeSubWindow() == frame && order.back() == frame;
    }
    // Whether the log shows its last line.
    bool LogEndInView() const
    {
        QTextCursor end(main->logFile()->document());
        end.movePosition(QTextCursor::End);
        return main->logFile()->viewport()->rect().contains(main->logFile()->cursorRect(end));
    }
    // Whether the main window's focus is in that child window.
    bool FocusIn(const char* window) const
    {
        const QWidget* focus = main->focusWidget();
        QMdiSubWindow* frame = main->FindSubWindow(window);
        return focus && frame && frame->isAncestorOf(focus);
    }
    void Calculate()
    {
        OnModal("frmConfInterval", [](QWidget& w) {
            w.findChild<QCheckBox*>("chkParam_0")->setChecked(true);
            w.findChild<QPushButton*>("cmdCalcCI")->click();
        });
        Click("cmdCalcCI");
        QApplication::processEvents();
    }
    std::string saved;
};

// Calc. CI writes its lines into the log: the log comes to the front with
// them in view, as after a fit, although the data window was in front when
// the calculation started.
TEST_F(AfterACommandTest, TheLogComesForwardWithTheLimitsInView)
{
    FitThreeScans();
    EXPECT_TRUE(InFront("frmDocument"));  // as after every fit
    main->mdiArea()->setActiveSubWindow(main->FindSubWindow("frmData"));
    ASSERT_TRUE(InFront("frmData"));
    main->logFile()->verticalScrollBar()->setValue(0);
    Calculate();
    ASSERT_TRUE(LogHas("CalcCI Time: "));
    EXPECT_TRUE(InFront("frmDocument"));
    EXPECT_TRUE(LogEndInView());
    EXPECT_TRUE(FocusIn("frmDocument"));
}

// New and Load Experiment leave the data window in front with the focus,
// whichever window was in front before (the log is, after a fit), and the
// log's end in view behind it.
TEST_F(AfterACommandTest, NewAndOpenLeaveTheDataWindowInFront)
{
    SetUpThreeScans(0);
    dialogs.answerSave(saved);
    Menu("mnuFileSave");
    ASSERT_TRUE(fs::exists(saved));
    const std::function<void()> commands[] = {
        [this] {
            dialogs.answerOpen({saved});
            Menu("mnuFileOpen");
            EXPECT_EQ(kv::gDataSetCount, 3);
            EXPECT_TRUE(LogEndInView());
        },
        [this] { Menu("mnuFileNew"); },
    };
    for (const auto& command : commands) {
        Click("cmdSetFit");
        Click("cmdFitMe");
        ASSERT_TRUE(InFront("frmDocument"));
        dialogs.answerMsgBox(kv::mb::No);  // Discard the fit
        command();
        QApplication::processEvents();
        EXPECT_TRUE(InFront("frmData"));
        EXPECT_TRUE(FocusIn("frmData"));
    }
}

// After New the experiment is another: Save proposes a name of its own in
// the folder of the last one (a name no file there has), and so does Save
// in New's question and Print's PDF; before any New the file's own name.
TEST_F(AfterACommandTest, NewProposesAFreshNameInTheSameFolder)
{
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1"});
    dialogs.answerSave(saved);
    Menu("mnuFileSave");
    EXPECT_EQ(main->PrintDocumentName(), "first");
    kvtest::WriteFileText(folder + "/Experiment 1.exz", "");  // a name already taken

    Menu("mnuFileNew");
    EXPECT_EQ(main->PrintDocumentName(), "Experiment 2");
    ChooseFolder(kFitScans);
    LoadScans({"00102.RA1"});
    dialogs.answerMsgBox(kv::mb::Yes);  // Save, in New's question
    dialogs.answerSave(folder + "/Experiment 2.exz");
    Menu("mnuFileNew");
    ASSERT_FALSE(dialogs.fileRequests().empty());
    EXPECT_EQ(dialogs.fileRequests().back().fileName, folder + "/Experiment 2.exz");
    ASSERT_TRUE(fs::exists(folder + "/Experiment 2.exz"));

    // The next New: the next free name.
    ChooseFolder(kFitScans);
    LoadScans({"00103.RA1"});
    dialogs.answerSave(std::nullopt);
    Menu("mnuFileSave");
    EXPECT_EQ(dialogs.fileRequests().back().fileName, folder + "/Experiment 3.exz");
    EXPECT_EQ(main->PrintDocumentName(), "Experiment 3");
}

// New right after Save Experiment asks nothing: the log is in the file. It
// asks as before once the log changed since, and after an open.
TEST_F(AfterACommandTest, NewAsksOnlyAboutALogChangedSinceItWasSaved)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        bool asks;
    };
    const Case cases[] = {
        {"right after Save", [] {}, false},
        {"the sets unloaded since", [this] { Click("cmdRemoveAllData"); }, true},
        {"opened since",
         [this] {
             dialogs.answerMsgBox(kv::mb::Yes);  // "Discard Current Experiment?"
             dialogs.answerOpen({saved});
             Menu("mnuFileOpen");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu("mnuFileNew");
        ChooseFolder(kFitScans);
        LoadScans({"00101.RA1"});
        dialogs.answerSave(saved);
        Menu("mnuFileSave");
        c.before();
        const std::size_t shown = dialogs.shown().size();
        if (c.asks) dialogs.answerMsgBox(kv::mb::Yes);
        Menu("mnuFileNew");
        ASSERT_EQ(dialogs.shown().size(), shown + (c.asks ? 1 : 0));
        if (c.asks) {
            EXPECT_EQ(dialogs.shown().back().text, "Discard current Log contents?");
        }
        EXPECT_EQ(kv::gDataSetCount, 0);
        EXPECT_TRUE(LogHas("The current directory is"));
        EXPECT_FALSE(kv::gLogDirty);
    }
}

// The preview opens large enough to read its chart on a screen of 1280 by
// 800, inside the work area.
TEST_F(AfterACommandTest, ThePreviewOpensAtAReadableSize)
{
    SetUpThreeScans(0);
    Click("cmdPreviewFit");
    QApplication::processEvents();
    QMdiSubWindow* frame = main->FindSubWindow("frmPreview");
    ASSERT_TRUE(frame && frame->isVisible());
    const kv::ChartControl* chart = kv::PreviewWindow().teePreview;
    EXPECT_GE(chart->width(), 560);
    EXPECT_GE(chart->height(), 350);
    EXPECT_TRUE(main->mdiArea()->viewport()->rect().contains(frame->geometry()));
}

// A scan the simulation saves into the folder the data window shows is
// listed there at once.
TEST_F(AfterACommandTest, ASimulatedScanSavedIsListedInSourceFiles)
{
    ChooseFolder(folder);
    auto* files = Find<QComboBox>("comboDataFile");
    ASSERT_EQ(files->findText("SIM.RA8"), -1);
    Menu("mnuSimulate");
    Click("frmSim", "cmdSimulate");
    Click("frmSim", "optSaveAs_1");
    dialogs.answerSave(folder + "/SIM.RA8");
    Click("frmSim", "cmdSaveSimData");
    ASSERT_TRUE(fs::exists(folder + "/SIM.RA8"));
    EXPECT_GE(files->findText("SIM.RA8"), 0);
}

}  // namespace
