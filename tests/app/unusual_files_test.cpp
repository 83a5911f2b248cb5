// A file that is no regular file (a named pipe, a device, a unix socket, a
// link to a pipe) chosen wherever the program reads a file a user names:
// File > Load Experiment, the recent files, the data window's Load and Load
// Multiple, the matching window's scans. Each is refused at once with the
// system's words in the message that command shows for a file it cannot
// load, and the program goes on.
#include <gtest/gtest.h>

#include <QMenu>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/path_text.h"
#include "matching/ui/frm_match.h"
#include "tests/app/program_fixture.h"
#include "tests/support/unusual_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SpecialFilesTest : public kvtest::ProgramTest {
protected:
    // The texts of the messages shown since `before`.
    std::vector<std::string> ShownSince(std::size_t before)
    {
        std::vector<std::string> texts;
        for (std::size_t k = before; k < dialogs.shown().size(); ++k)
            if (dialogs.shown()[k].kind == "MsgBox") texts.push_back(dialogs.shown()[k].text);
        return texts;
    }
};

TEST_F(SpecialFilesTest, LoadExperimentAndTheRecentFilesRefuseThemAtOnce)
{
    const auto special = kvtest::MakeSpecialFiles(folder, ".exz");
    const kvtest::PipeRescue rescue(special);
    Start();
    for (const auto& f : special) {
        SCOPED_TRACE(f.what);
        const std::string message = kv::PathText(f.path) + " :: File Can't Be Loaded\r\nnot a regular file";
        std::size_t before = dialogs.shown().size();
        dialogs.answerOpen({f.path});
        dialogs.answerMsgBox(kv::mb::OK);
        auto start = Clock::now();
        Menu("mnuFileOpen");
        EXPECT_LT(Clock::now() - start, kvtest::kHang);
        EXPECT_EQ(ShownSince(before), std::vector<std::string>{message});
        EXPECT_EQ(dialogs.shown().back().title, "Kestrevan");
        EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly | kv::mb::Exclamation);

        kv::SavePathSetting("MRU", "1", f.path);
        emit main->Menu("mnuFile")->aboutToShow();
        before = dialogs.shown().size();
        dialogs.answerMsgBox(kv::mb::OK);
        start = Clock::now();
        Menu("mnuRecDocs_0");
        EXPECT_LT(Clock::now() - start, kvtest::kHang);
        EXPECT_EQ(ShownSince(before), std::vector<std::string>{message});
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(kv::gDataSetCount, 0);
    }
}

TEST_F(SpecialFilesTest, TheDataWindowsLoadsRefuseThemAtOnce)
{
    const std::string scans = kvtest::MakeTempDir();
    const auto special = kvtest::MakeSpecialFiles(scans, ".RA1");
    const kvtest::PipeRescue rescue(special);
    Start();
    std::vector<std::string> chosen, messages;
    for (const auto& f : special) {
        chosen.push_back(f.path);
        messages.push_back("The file could not be loaded: the file could not be read (not a regular file).\r\nFile: " +
                           kv::PathText(f.path));
    }
    std::sort(messages.begin(), messages.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind('/')) < b.substr(b.rfind('/'));  // in the order of their names, as loaded
    });
    std::size_t before = dialogs.shown().size();
    dialogs.answerOpen(chosen);
    for (std::size_t k = 0; k < chosen.size(); ++k) dialogs.answerMsgBox(kv::mb::OK);
    auto start = Clock::now();
    Click("cmdMultiLoad");
    EXPECT_LT(Clock::now() - start, kvtest::kHang);
    EXPECT_EQ(ShownSince(before), messages);

    // Load: the file listed when the folder was chosen is a pipe by the time
    // it is loaded.
    const std::string listed = scans + "/00101.RA1";
    fs::copy_file(kvtest::kFitScans + "/00101.RA1", listed);
    ChooseFolder(scans);
    fs::remove(listed);
    ASSERT_EQ(::mkfifo(listed.c_str(), 0600), 0);
    const kvtest::PipeRescue rescueListed({{"listed pipe", listed}});
    before = dialogs.shown().size();
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    start = Clock::now();
    LoadScans({"00101.RA1"});
    EXPECT_LT(Clock::now() - start, kvtest::kHang);
    const std::vector<std::string> shown = ShownSince(before);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Error verifying file " + kv::PathText(listed) + "\r\nnot a regular file");
    EXPECT_EQ(shown[1], "The file could not be loaded: the file could not be read (not a regular file).\r\nFile: " +
                            kv::PathText(listed));
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(SpecialFilesTest, TheMatchingWindowRefusesThemAtOnce)
{
    const auto special = kvtest::MakeSpecialFiles(kvtest::MakeTempDir(), ".RA1");
    const kvtest::PipeRescue rescue(special);
    Start();
    Menu("mnuMatch");
    std::vector<std::string> chosen;
    for (const auto& f : special) chosen.push_back(f.path);
    dialogs.answerOpen(chosen);
    for (std::size_t k = 0; k <= chosen.size(); ++k) dialogs.answerMsgBox(kv::mb::OK);  // and "less than two"
    const std::size_t before = dialogs.shown().size();
    const auto start = Clock::now();
    Click("frmMatch", "cmdLoadFiles");
    EXPECT_LT(Clock::now() - start, kvtest::kHang);
    std::vector<std::string> shown = ShownSince(before);
    ASSERT_EQ(shown.size(), chosen.size() + 1);
    EXPECT_EQ(shown.back(), "There were less than two datasets with enough\r\npoints for matching.  Please try again!");
    shown.pop_back();
    for (const std::string& text : shown)
        EXPECT_NE(text.find(" could not be read: not a regular file.  This dataset will not be loaded"), std::string::npos)
            << text;
    EXPECT_TRUE(main->isVisible());
}

}  // namespace
