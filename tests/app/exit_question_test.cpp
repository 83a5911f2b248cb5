// Leaving the program: an experiment that changed since it was last saved or
// opened is offered for saving first (Save, Discard, Cancel); otherwise the
// plain "Exit Program?".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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

}  // namespace
