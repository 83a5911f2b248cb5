#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/path_text.h"
#include "core/shared_state.h"
#include "datapresenter/loaders.h"
#include "datasets/scan_file.h"
#include "datapresenter/export_commands.h"
#include "datasets/text_export.h"
#include "tests/datapresenter/fake_data_window.h"
#include "tests/datapresenter/make_sets.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::AddSet;
using kvtest::FakeDataWindow;
namespace fs = std::filesystem;

class TextExportTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        dir = kvtest::MakeTempDir();
        w.source.folder = KV_TEST_DATA_DIR;
    }
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    FakeDataWindow w;
    std::string dir;
};

TEST_F(TextExportTest, ExportedSetsReadBackWithTheSamePoints)
{
    // A loaded scan (deleted point, negative signal) and a set blank-subtracted in memory.
    w.source = {kv::scan::FileKind::Scan, 0, {true, false, false, false}, KV_TEST_DATA_DIR, "00012.RA1"};
    kv::cmdLoadFile_Click(w);
    AddSet(w, "second.dat", 6.0, 0.05, 20, [](double r) { return (r - 6.0) * 0.125; });
    kv::gDataSets(1).StdErr(3) = -1.0;
    dialogs.answerFolder(dir);
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(w.validations, 1);
    EXPECT_FALSE(kv::gSaveOffsetCorrected);
    EXPECT_EQ(Files(), (std::vector<std::string>{"12_2A42280.dat", "second.dat"}));

    const std::string text = kvtest::ReadFileText(dir + "/12_2A42280.dat");
    const auto lines = kv::scan::SplitLines(text);
    EXPECT_EQ(lines[0].size(), 256u);
    EXPECT_EQ(lines[1], kv::gDataSets(0).Header.str());
    EXPECT_EQ(lines[5], "   6.1000  -2.50000E-001    1.00000E+000");
    EXPECT_EQ(lines[7], "   6.3000   3.50000E-001   -1.00000E+000");
    EXPECT_EQ(text.substr(256, 2), "\r\n");

    for (int i = 0; i < 2; ++i) {
        const auto& d = kv::gDataSets(i);
        kv::scan::ScanData back;
        ASSERT_TRUE(kv::scan::read(dir + "/" + d.FileName.trimmed(), {0.0f, 100.0f}, back).ok());
        EXPECT_EQ(back.comment, d.Comment.str());
        EXPECT_EQ(back.header, d.Header);
        ASSERT_EQ(back.points.size(), static_cast<std::size_t>(d.NumPoints));
        for (int k = 0; k < d.NumPoints; ++k) {
            // Radii carry four decimals (error at most 5e-5 cm), signals and
            // third columns six significant digits (relative error at most 5e-6).
            EXPECT_NEAR(back.points[k].v, d.Radius(k), 5e-5) << k;
            EXPECT_NEAR(back.points[k].signal, d.Signal(k), std::fabs(d.Signal(k)) * 5e-6) << k;
            EXPECT_NEAR(back.points[k].third, d.StdErr(k), std::fabs(d.StdErr(k)) * 5e-6) << k;
        }
    }
}

TEST_F(TextExportTest, OffsetCorrectedSignals)
{
    AddSet(w, "a.dat", 6.0, 0.1, 10, [](double) { return 0.75; });
    kv::gDataSets(0).Offset = 0.25;
    dialogs.answerFolder(dir + "/");
    kv::mnuFileSaveCorrected_Click(w);
    EXPECT_TRUE(kv::gSaveOffsetCorrected);
    const auto lines = kv::scan::SplitLines(kvtest::ReadFileText(dir + "/a.dat"));
    EXPECT_EQ(lines[2], "   6.0000   5.00000E-001    1.00000E+000");
}

TEST_F(TextExportTest, DuplicateNamesAndCancelWriteNothing)
{
    AddSet(w, "same.dat", 6.0, 0.1, 10);
    AddSet(w, "same.dat", 6.0, 0.1, 10);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(dialogs.shown()[0].text, "There are duplicate names in the loaded data files!\r\n"
                                       "Please rename before attempting to save data files.");
    EXPECT_EQ(dialogs.shown()[0].title, "Duplicate File Names!");
    kv::gDataSets(1).FileName = "Same.dat";  // letter case counts
    dialogs.answerFolder("");
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(dialogs.shown().back().title, "Save All Data Sets");
    EXPECT_TRUE(Files().empty());
}

TEST_F(TextExportTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    AddSet(w, "a.dat", 6.0, 0.1, 10);
    AddSet(w, "b.dat", 6.0, 0.1, 10);
    kvtest::WriteFileText(dir + "/a.dat", "keep me");
    kvtest::WriteFileText(dir + "/b.dat", "replace me");
    dialogs.answerFolder(dir);
    dialogs.answerMsgBox(kv::mb::No);
    dialogs.answerMsgBox(kv::mb::Yes);
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(dialogs.shown()[1].text, kv::PathText(dir) + "/a.dat already exists!  Overwrite?");
    EXPECT_EQ(dialogs.shown()[1].style, kv::mb::YesNo);
    EXPECT_EQ(kvtest::ReadFileText(dir + "/a.dat"), "keep me");
    EXPECT_EQ(kvtest::ReadFileText(dir + "/b.dat").substr(0, 7), "comment");
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.dat", "b.dat"}));  // no temporary file left
}

TEST_F(TextExportTest, AnExportThroughALinkReplacesTheNamedFileAndKeepsItsMode)
{
    AddSet(w, "a.dat", 6.0, 0.1, 10);
    const kvtest::LinkedFile f = kvtest::MakePrivateLinkedFile(dir, "a.dat");
    dialogs.answerFolder(dir);
    dialogs.answerMsgBox(kv::mb::Yes);  // overwrite
    kv::mnuFileSaveSets_Click(w);
    EXPECT_TRUE(kvtest::IsSymlink(f.link));
    EXPECT_EQ(kvtest::FileMode(f.target), 0600u);
    EXPECT_EQ(kvtest::ReadFileText(f.target).substr(0, 7), "comment");
    EXPECT_TRUE(kvtest::LeftoverTemporaries(dir).empty());
}

TEST_F(TextExportTest, NamesThatAreNotPlainFileNamesAreRefusedAndTheOthersWritten)
{
    EXPECT_TRUE(kv::IsPlainFileName("12_2A42280.dat"));
    EXPECT_TRUE(kv::IsPlainFileName("a b..c"));
    for (const char* bad : {"", ".", "..", "../up.dat", "sub/x.dat", "a\\b", "tab\there", "\x7f"})
        EXPECT_FALSE(kv::IsPlainFileName(bad)) << bad;

    const std::string target = dir + "/out";
    fs::create_directory(target);
    AddSet(w, "../escape.dat", 6.0, 0.1, 10);
    AddSet(w, "good.dat", 6.0, 0.1, 10);
    AddSet(w, "..", 6.0, 0.1, 10);
    dialogs.answerFolder(target);
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(dialogs.shown()[1].text,
              "Dataset ../escape.dat was not saved: its name is not a plain file name.\r\nFile: " + kv::PathText(target) + "/");
    EXPECT_EQ(log.back(), "Not saved:: " + kv::PathText(target) + "/ :: its name is not a plain file name");
    EXPECT_FALSE(fs::exists(dir + "/escape.dat"));
    EXPECT_TRUE(fs::exists(target + "/good.dat"));
}

// A set's name is a text; its file is named as the file system spells it:
// a name made of a file name beyond Latin-1, and a Latin-1 name from an older
// experiment or typed by the user.
TEST_F(TextExportTest, NamesBeyondAsciiBecomeFileNamesAsTheFileSystemSpellsThem)
{
    AddSet(w, "\\u27979?\\u35797?_2A42280.dat", 6.0, 0.1, 10);  // made of "测试.RA1"
    AddSet(w, "L\xF6sung.dat", 6.0, 0.1, 10);                 // "Lösung.dat" in Latin-1
    dialogs.answerFolder(dir);
    kv::mnuFileSaveSets_Click(w);
    EXPECT_EQ(Files(), (std::vector<std::string>{"L\xC3\xB6sung.dat", "\xE6\xB5\x8B\xE8\xAF\x95_2A42280.dat"}));
    EXPECT_TRUE(dialogs.shown().size() == 1u);  // the folder picker, nothing refused
}

TEST_F(TextExportTest, AFileThatCannotBeWrittenIsReportedAndTheOthersWritten)
{
    AddSet(w, "blocked.dat", 6.0, 0.1, 10);
    AddSet(w, "fine.dat", 6.0, 0.1, 10);
    fs::create_directory(dir + "/blocked.dat");  // a folder where the file should go
    kvtest::WriteFileText(dir + "/blocked.dat/inside", "x");
    dialogs.answerFolder(dir);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::mnuFileSaveSets_Click(w);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text, "Dataset blocked.dat was not saved: the file could not be written (Is a folder).\r\nFile: " +
                                           kv::PathText(dir) + "/blocked.dat");
    EXPECT_EQ(log.back().substr(0, 13 + kv::PathText(dir).size()), "Not saved:: " + kv::PathText(dir) + "/");
    EXPECT_TRUE(fs::is_regular_file(dir + "/fine.dat"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"blocked.dat", "fine.dat"}));
}

}  // namespace
