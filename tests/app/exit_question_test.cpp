// Leaving the program, and New, Load Experiment and a recent file, which drop
// the experiment too: one that changed since it was last saved or opened is
// offered for saving first (Save, Discard, Cancel); otherwise the command's
// plain question ("Exit Program?", "Discard current Log contents?" unless
// the log is as it was saved, "Discard Current Experiment?").
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "mainwindow/experiment_file.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::kFitScans;

class ExitQuestionTest : public kvtest::ProgramTest {
protected:
    // File > Exit, the question answered (and the save dialog that Save
    // opens, when `saveDialog`); whether the program ended.
    bool ExitAnswering(int answer, bool saveDialog = false, std::optional<std::string> saveAs = {})
    {
        dialogs.answerMsgBox(answer);
        if (saveDialog) dialogs.answerSave(saveAs);
        Menu("mnuFileExit");
        const bool ended = !main->isVisible();
        if (ended) main.reset();
        return ended;
    }
    std::string saved = kvtest::MakeTempDir() + "/kept.exz";
};

// What the user did before leaving, the question the program asks, the
// answer and what follows: the program ends or stays, the file is written or not.
TEST_F(ExitQuestionTest, TheQuestionFollowsWhetherTheExperimentWasSaved)
{
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* question;
        int answer;
        std::optional<std::string> saveAs;  // the save dialog's answer, when one comes
        bool ends;
        bool fileWritten;
    };
    auto load = [this] {
        ChooseFolder(kFitScans);
        LoadScans({"00101.RA1", "00102.RA1"});
    };
    auto loadAndSave = [this, load] {
        load();
        dialogs.answerSave(saved);
        Menu("mnuFileSave");
        ASSERT_TRUE(fs::exists(saved));
        fs::remove(saved);
    };
    const Case cases[] = {
        {"nothing loaded", [] {}, "Exit Program?", kv::mb::Yes, {}, true, false},
        {"nothing loaded, No", [] {}, "Exit Program?", kv::mb::No, {}, false, false},
        {"scans loaded, Discard", load, kv::kUnsavedExitText, kv::mb::No, {}, true, false},
        {"scans loaded, Cancel", load, kv::kUnsavedExitText, kv::mb::Cancel, {}, false, false},
        {"scans loaded, Save", load, kv::kUnsavedExitText, kv::mb::Yes, saved, true, true},
        {"scans loaded, Save cancelled", load, kv::kUnsavedExitText, kv::mb::Yes, std::nullopt, false, false},
        {"saved, unchanged", loadAndSave, "Exit Program?", kv::mb::Yes, {}, true, false},
        {"saved, then a set unloaded",
         [this, loadAndSave] {
             loadAndSave();
             Click("cmdRemoveData_1");
         },
         kv::kUnsavedExitText, kv::mb::No, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        c.before();
        if (HasFatalFailure()) return;
        const std::size_t shown = dialogs.shown().size();
        const bool saveDialog = c.answer == kv::mb::Yes && c.question == kv::kUnsavedExitText;
        EXPECT_EQ(ExitAnswering(c.answer, saveDialog, c.saveAs), c.ends);
        ASSERT_GT(dialogs.shown().size(), shown);
        const kvtest::ShownDialog& asked = dialogs.shown()[shown];
        EXPECT_EQ(asked.text, c.question);
        EXPECT_EQ(asked.title, "Kestrevan");
        EXPECT_EQ(asked.style, c.question == kv::kUnsavedExitText ? kv::mb::SaveDiscardCancel | kv::mb::Exclamation
                                                                   : kv::mb::YesNo | kv::mb::Question);
        EXPECT_EQ(fs::exists(saved), c.fileWritten);
        fs::remove(saved);
        if (main) {
            AnswerExit();
            main->close();
            main.reset();
        }
    }
}

// An experiment opened and fitted asks before its fit is lost; reopened from
// the file the Save wrote, it asks nothing more than "Exit Program?".
TEST_F(ExitQuestionTest, AFitAfterOpeningIsOfferedForSavingAndTheSavedFileHoldsIt)
{
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
    dialogs.answerSave(saved);
    Menu("mnuFileSave");
    ASSERT_TRUE(ExitAnswering(kv::mb::Yes));  // "Exit Program?": all is saved

    Start();
    dialogs.answerOpen({saved});
    Menu("mnuFileOpen");
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_FALSE(main->ExperimentUnsaved());  // opened is as on disk
    Find<QComboBox>("cmbModel")->setCurrentIndex(0);
    Click("cmdSetFit");
    Type("txtMWB", "4000");
    Click("cmdFitMe");
    ASSERT_TRUE(LogHas("Model :: Ideal"));
    EXPECT_TRUE(main->ExperimentUnsaved());
    ASSERT_TRUE(ExitAnswering(kv::mb::Yes, true, saved));  // Save
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text, kv::kUnsavedExitText);

    Start();
    dialogs.answerOpen({saved});
    Menu("mnuFileOpen");
    EXPECT_TRUE(LogHas("Model :: Ideal"));  // the fit was kept
    EXPECT_TRUE(ExitAnswering(kv::mb::Yes));
    EXPECT_EQ(dialogs.shown().back().text, "Exit Program?");
}

// New, Load Experiment and a recent file on an experiment of two scans: the
// question, the answer, and what follows (the command goes on or not, the
// experiment is saved or not).
TEST_F(ExitQuestionTest, NewLoadAndARecentFileAskAsTheExitDoes)
{
    // An experiment of one scan, offered by Load and the recent files.
    const std::string other = kvtest::MakeTempDir() + "/other.exz";
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00103.RA1"});
    dialogs.answerSave(other);
    Menu("mnuFileSave");
    ASSERT_TRUE(ExitAnswering(kv::mb::Yes));

    enum class Command { New, Load, Recent };
    struct Case {
        const char* name;
        bool saveFirst;  // saved before the command: the plain question comes
        int answer;
        std::optional<std::string> saveAs;  // the save dialog's answer, when Save is chosen
        bool goesOn;
    };
    const Case cases[] = {
        {"changed, Save", false, kv::mb::Yes, saved, true},
        {"changed, Save cancelled", false, kv::mb::Yes, std::nullopt, false},
        {"changed, Discard", false, kv::mb::No, {}, true},
        {"changed, Cancel", false, kv::mb::Cancel, {}, false},
        {"saved, Yes", true, kv::mb::Yes, {}, true},
        {"saved, No", true, kv::mb::No, {}, false},
    };
    for (Command command : {Command::New, Command::Load, Command::Recent}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command == Command::New ? "New, " : command == Command::Load ? "Load, " : "Recent, ") +
                         c.name);
            Start();
            ChooseFolder(kFitScans);
            LoadScans({"00101.RA1", "00102.RA1"});
            if (c.saveFirst) {
                dialogs.answerSave(saved);
                Menu("mnuFileSave");
                fs::remove(saved);
            }
            kv::AddToMRU(other);  // the newest recent file
            emit main->Menu("mnuFile")->aboutToShow();  // the recent files listed
            const std::size_t shown = dialogs.shown().size();
            if (c.saveFirst && command == Command::New) {
                // The log was saved with the experiment: New asks nothing
                // and goes on.
                Menu("mnuFileNew");
                EXPECT_EQ(dialogs.shown().size(), shown);
                EXPECT_EQ(kv::gDataSetCount, 0);
                AnswerExit();
                main->close();
                main.reset();
                continue;
            }
            dialogs.answerMsgBox(c.answer);
            if (!c.saveFirst && c.answer == kv::mb::Yes) dialogs.answerSave(c.saveAs);
            if (command == Command::Load && c.goesOn) dialogs.answerOpen({other});
            Menu(command == Command::New ? "mnuFileNew" : command == Command::Load ? "mnuFileOpen" : "mnuRecDocs_0");
            ASSERT_GT(dialogs.shown().size(), shown);
            const kvtest::ShownDialog& asked = dialogs.shown()[shown];
            if (c.saveFirst) {
                EXPECT_EQ(asked.text, command == Command::New ? "Discard current Log contents?" : "Discard Current Experiment?");
            } else {
                EXPECT_EQ(asked.text, command == Command::New ? kv::kUnsavedNewText : kv::kUnsavedOpenText);
                EXPECT_EQ(asked.style, kv::mb::SaveDiscardCancel | kv::mb::Exclamation);
                EXPECT_EQ(asked.title, "Kestrevan");
            }
            const int expectedCount = !c.goesOn ? 2 : command == Command::New ? 0 : 1;
            EXPECT_EQ(kv::gDataSetCount, expectedCount);
            EXPECT_EQ(fs::exists(saved), c.saveAs.has_value());
            if (fs::exists(saved)) {
                EXPECT_EQ(kv::ReadExperimentFile(saved).data.sets.size(), 2u);
            }
            fs::remove(saved);
            AnswerExit();
            main->close();
            main.reset();
        }
    }
}

// A value typed into a box and not yet left belongs to the experiment the
// box shows: New and Load take it before they ask, so Save keeps it, and
// the box no longer writes what it shows into the records that replace it.
TEST_F(ExitQuestionTest, AValueBeingTypedIsTakenBeforeNewOrLoadAsks)
{
    const std::string other = kvtest::MakeTempDir() + "/other.exz";
    Start();
    SetUpThreeScans(0);
    dialogs.answerSave(other);
    Menu("mnuFileSave");
    ASSERT_TRUE(ExitAnswering(kv::mb::Yes));
    const double otherRefConc = kv::ReadExperimentFile(other).data.sets[1].RefConc;
    ASSERT_NE(otherRefConc, 0.7);

    for (const char* command : {"mnuFileNew", "mnuFileOpen"}) {
        SCOPED_TRACE(command);
        Start();
        SetUpThreeScans(0);
        auto* box = Find<QLineEdit>("txtRefConc_1");
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, "0.7");
        dialogs.answerMsgBox(kv::mb::Yes);  // Save
        dialogs.answerSave(saved);
        if (std::string(command) == "mnuFileOpen") dialogs.answerOpen({other});
        Menu(command);
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_EQ(kv::ReadExperimentFile(saved).data.sets[1].RefConc, 0.7);
        if (std::string(command) == "mnuFileOpen") {
            ASSERT_EQ(kv::gDataSetCount, 3);
            EXPECT_EQ(kv::gDataSets(1).RefConc, otherRefConc);
        }
        // Going on to other pages leaves the box; it writes nothing now.
        Find<QTabWidget>("dataTab")->setCurrentIndex(kv::tab::SourceFiles);
        QApplication::processEvents();
        if (std::string(command) == "mnuFileOpen") {
            EXPECT_EQ(kv::gDataSets(1).RefConc, otherRefConc);
        }
        fs::remove(saved);
        AnswerExit();
        main->close();
        main.reset();
    }
}

}  // namespace
