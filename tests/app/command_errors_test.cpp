// No command ends the program: the sets cleared, unloaded or replaced while
// the focus is in a box that checks its value as the focus leaves it (on any
// tab, with the reference-concentration tool open or not), and an error that
// a handler lets escape, which the program reports as a command's error and
// goes on. The log's report is not edited while a calculation writes it, and
// Change Folder waits until it has ended.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "mainwindow/frm_main.h"
#include "platform/guarded_application.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/app/program_fixture.h"

namespace {

using kvtest::ProgramTest;

// Whether an error report ("Error N" and its text) was shown.
bool ErrorShown(const kvtest::ScriptedDialogs& d)
{
    for (const auto& s : d.shown())
        if (s.kind == "MsgBox" && s.text.rfind("Error ", 0) == 0) return true;
    return false;
}

class CommandErrorsTest : public ProgramTest {
protected:
    // Focuses `box` as a click does, then shows the "Loaded Data" tab as a
    // click on its tab does (the box keeps the focus on a hidden page).
    void FocusThenLoadedData(const QString& box, bool openTool)
    {
        auto* e = Find<QLineEdit>(box);
        ASSERT_NE(e, nullptr);
        if (openTool) {
            QTest::mouseDClick(e, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_NE(kv::SetRefConcWindow(), nullptr) << "the tool did not open";
            e->activateWindow();
        }
        QTest::mouseClick(e, Qt::LeftButton);
        e->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        data->dataTab->setCurrentIndex(kv::tab::LoadedData);
        QApplication::processEvents();
    }
};

struct ClearCase {
    const char* name;
    const char* box;     // focused before the command
    bool openTool;       // the reference-concentration tool open on that row
    const char* command; // "UnloadAll", "UnloadFirst", "UnloadLast", "New"
    int setsAfter;
};

TEST_F(CommandErrorsTest, ClearingOrUnloadingWithTheFocusInACheckedBoxEndsNothing)
{
    const std::vector<ClearCase> cases = {
        {"Ref.Conc. of row 2, Unload All", "txtRefConc_1", false, "UnloadAll", 0},
        {"Ref.Conc. of row 2 with the tool open, Unload All", "txtRefConc_1", true, "UnloadAll", 0},
        {"offset of row 3, Unload All", "txtOffset_2", false, "UnloadAll", 0},
        {"run speed of row 2, Unload All", "lblRunSpeed_1", false, "UnloadAll", 0},
        {"molar mass, Unload All", "txtMWB", false, "UnloadAll", 0},
        {"name of set 2, Unload All", "txtLoadData_1", false, "UnloadAll", 0},
        {"Ref.Conc. of row 3, Unload of set 1", "txtRefConc_2", false, "UnloadFirst", 2},
        {"Ref.Conc. of row 3 with the tool open, Unload of set 1", "txtRefConc_2", true, "UnloadFirst", 2},
        {"Ref.Conc. of row 3, Unload of set 3", "txtRefConc_2", false, "UnloadLast", 2},
        {"Ref.Conc. of row 2, New", "txtRefConc_1", false, "New", 0},
        {"Ref.Conc. of row 2 with the tool open, New", "txtRefConc_1", true, "New", 0},
        {"Ref.Conc. of row 2, Load Experiment", "txtRefConc_1", false, "Open", 3},
        {"Ref.Conc. of row 2 with the tool open, Load Experiment", "txtRefConc_1", true, "Open", 3},
    };
    const std::string saved = kvtest::MakeTempDir() + "/three.exz";
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SetUpThreeScans(0);
        const double ref3 = kv::gDataSets(2).RefConc;
        const std::string command = c.command;
        if (command == "Open") {
            dialogs.answerSave(saved);
            Menu("mnuFileSave");
        }
        FocusThenLoadedData(c.box, c.openTool);
        if (command == "UnloadAll") {
            Click("cmdRemoveAllData");
        } else if (command == "UnloadFirst") {
            Click("cmdRemoveData_0");
        } else if (command == "UnloadLast") {
            Click("cmdRemoveData_2");
        } else if (command == "New") {
            dialogs.answerMsgBox(kv::mb::No);  // Discard the experiment never saved
            Menu("mnuFileNew");
        } else {
            dialogs.answerMsgBox(kv::mb::Yes);  // "Discard Current Experiment?"
            dialogs.answerOpen({saved});
            Menu("mnuFileOpen");
        }
        QApplication::processEvents();
        EXPECT_FALSE(ErrorShown(dialogs)) << dialogs.shown().back().text;
        ASSERT_TRUE(main->isVisible());
        EXPECT_EQ(kv::gDataSetCount, c.setsAfter);
        if (command == "UnloadFirst") {
            EXPECT_EQ(kv::gDataSets(1).RefConc, ref3) << "a set that moved up was written";
        }
        // The program goes on: the sets loaded again are fitted.
        if (kv::gDataSetCount > 0) {
            Click("cmdRemoveAllData");
            QApplication::processEvents();
        }
        dialogs.answerFolder(kvtest::kFitScans);
        Click("btnChangeDir");
        LoadScans({"00101.RA1", "00102.RA1"});
        Click("cmdSetFit");
        Type("txtMWB", "4000");
        Click("cmdFitMe");
        EXPECT_TRUE(LogHas("Model :: Ideal"));
        EXPECT_FALSE(ErrorShown(dialogs));
        AnswerExit();
        main->close();
        main.reset();
    }
}

// A handler that raises: the error is shown as a command's error, the
// program stays, and its commands work on.
TEST_F(CommandErrorsTest, AnErrorRaisedInAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    Start();
    ASSERT_NE(dynamic_cast<kv::GuardedApplication*>(QCoreApplication::instance()), nullptr);
    struct Raising final : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) kv::Raise(kv::err::Subscript);
            return QObject::event(e);
        }
    } raising;
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&raising, &user);  // as Qt delivers an event
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text, "Error 9\r\nSubscript out of range");
    EXPECT_EQ(dialogs.shown().back().title, "Kestrevan");
    EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly | kv::mb::Critical);

    // From the event loop: a queued call, as a timer or a click runs one.
    QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown().back().text, "Error 7\r\nOut of memory");

    ASSERT_TRUE(main->isVisible());
    FitThreeScans();
}

// What a calculation wrote into the log from `from` on, without what differs
// from run to run: the date and clock time of a report (in the desktop's
// form: 12/15/26, 15.12.26 ...) and the times that reports give.
std::vector<std::string> Lasting(const QString& log, qsizetype from)
{
    std::vector<std::string> kept;
    const QRegularExpression clock(R"(\d+:\d\d)");
    for (const QString& line : log.mid(from).split('\n'))
        if (!line.contains("Time") && !line.contains(clock)) kept.push_back(line.toStdString());
    return kept;
}

// What the log's menu offers, and what the keys that edit do, while a
// calculation writes the report: Copy only, and nothing; the log comes out as
// an undisturbed calculation leaves it.
TEST_F(CommandErrorsTest, TheLogsMenuOffersCopyOnlyWhileACalculationRuns)
{
    for (const auto during : {During::Fit, During::ConfidenceSearch}) {
        SCOPED_TRACE(during == During::Fit ? "fit" : "confidence search");
        std::vector<std::string> undisturbed;
        for (const bool tried : {false, true}) {
            Start();
            SetUpMonomerNmerFit();
            if (during == During::ConfidenceSearch) {
                Click("cmdFitMe");
                ASSERT_TRUE(kv::FitResultAvailable());
            }
            kv::RichTextBox* log = main->logFile();
            std::vector<std::string> enabled;
            const qsizetype from = log->toPlainText().size();
            const bool acted = ActDuring(during, [&] {
                if (!tried) return;
                // A right click after Select All.
                log->selectAll();
                QTest::mouseClick(log->viewport(), Qt::RightButton);
                for (const char* item : {"mnuRTBcopy", "mnuRTBcut", "mnuRTBdelete", "mnuRTBpaste", "mnuRTBselectall",
                                         "mnuRTBfont"})
                    if (Item(item)->isEnabled()) enabled.push_back(item);
                main->Menu("mnuRTBcontext")->hide();
                // The items not offered, and the keys that edit, change nothing.
                QApplication::clipboard()->setText("pasted");
                for (const char* item : {"mnuRTBcut", "mnuRTBdelete", "mnuRTBpaste"}) Item(item)->trigger();
                log->setFocus();
                QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
                QTest::keyClick(log, Qt::Key_Delete);
                QTest::keyClicks(log, "typed");
                QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
                QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
                log->moveCursor(QTextCursor::End);
            });
            ASSERT_TRUE(acted);
            while (kv::FitBusy()) QApplication::processEvents();
            const QString text = log->toPlainText();
            ASSERT_TRUE(text.contains(during == During::Fit ? "Model :: Monomer-Nmer" : "CalcCI Time: "));
            if (!tried) {
                undisturbed = Lasting(text, from);
            } else {
                EXPECT_EQ(enabled, std::vector<std::string>{"mnuRTBcopy"});
                EXPECT_EQ(Lasting(text, from), undisturbed);
                // Editable again once it has ended.
                QTest::keyClick(log, Qt::Key_End);
                EXPECT_FALSE(log->isReadOnly());
            }
            AnswerExit();
            main->close();
            main.reset();
        }
    }
}

TEST_F(CommandErrorsTest, ChangeFolderIsRefusedWhileASearchRuns)
{
    Start();
    SetUpMonomerNmerFit();
    Click("cmdFitMe");
    const auto folderLines = [this] { return main->logFile()->toPlainText().count("The current directory is"); };
    const qsizetype before = folderLines();
    const auto folderDialogs = [this] {
        int n = 0;
        for (const auto& s : dialogs.shown()) n += s.kind == "Folder";
        return n;
    };
    const int dialogsBefore = folderDialogs();
    bool acted = ActDuring(During::ConfidenceSearch, [&] {
        dialogs.answerMsgBox(kv::mb::OK);
        Click("btnChangeDir");  // no folder dialog is expected
    });
    ASSERT_TRUE(acted);
    while (kv::FitBusy()) QApplication::processEvents();
    EXPECT_EQ(dialogs.shown().back().kind, "MsgBox");
    bool refused = false;
    for (const auto& s : dialogs.shown()) refused = refused || s.text == kv::kCalculationRunningText;
    EXPECT_TRUE(refused);
    EXPECT_EQ(folderDialogs(), dialogsBefore);
    EXPECT_EQ(folderLines(), before) << "Change Folder wrote into the calculation's report";
}

}  // namespace

namespace {

// A box of the fit's rows focused, with a value typed, when another
// experiment is opened: its value goes into the experiment it was typed in,
// and the opened experiment holds what its file holds.
TEST_F(CommandErrorsTest, OpeningAnotherExperimentWritesNothingTypedIntoIt)
{
    const std::string other = kvtest::MakeTempDir() + "/other.exz";
    Start();
    SetUpThreeScans(0);
    Type("txtRefConc_1", "0.9");
    dialogs.answerSave(other);
    Menu("mnuFileSave");
    Type("txtRefConc_1", "0.25");
    auto* box = Find<QLineEdit>("txtRefConc_1");
    box->selectAll();
    QTest::keyClicks(box, "0.4");  // typed, not yet taken
    data->dataTab->setCurrentIndex(kv::tab::LoadedData);
    QApplication::processEvents();
    dialogs.answerMsgBox(kv::mb::No);  // the experiment changed since saved: Discard
    dialogs.answerOpen({other});
    Menu("mnuFileOpen");
    QApplication::processEvents();
    EXPECT_FALSE(ErrorShown(dialogs));
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_EQ(kv::gDataSets(1).RefConc, 0.9) << "the box of the experiment replaced wrote into the one opened";
}

}  // namespace
