#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/path_text.h"
#include "core/shared_state.h"
#include "datapresenter/loaders.h"
#include "datasets/ref_radius.h"
#include "datasets/scan_file.h"
#include "tests/datapresenter/fake_data_window.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::FakeDataWindow;
namespace fs = std::filesystem;

const std::string kDir = KV_TEST_DATA_DIR;
const std::string kHeader = "R 2 20.0 42000   12345 1.2345E+0 280 1";

class LoadersTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        w.source.folder = kDir;
    }
    void Choose(int kind, int centrepiece, std::array<bool, 4> channels, const std::string& file)
    {
        w.source.fileKind = static_cast<kv::scan::FileKind>(kind);
        w.source.centrepiece = centrepiece;
        w.source.channels = channels;
        w.source.selectedFile = file;
    }
    const kv::DataSetRecord& Set(int i) { return kv::gDataSets(i); }
    FakeDataWindow w;
};

TEST_F(LoadersTest, EightChannelLoadMakesOneSetPerTickedChannel)
{
    kv::gHeaderLine2 = "R 9 20.0 11111   12345 1.2345E+0 999 1";  // another file's header: not used
    Choose(0, 2, {true, false, true, false}, "00021.RA1");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 2);
    EXPECT_EQ(Set(0).FileName.trimmed(), "21_2A42280.dat");
    EXPECT_EQ(Set(1).FileName.trimmed(), "21_2C42280.dat");
    EXPECT_EQ(Set(0).NumPoints, 32);  // 6.03 .. 6.34 in steps of 0.01, both ends
    EXPECT_DOUBLE_EQ(Set(0).Radius(0), 6.03);
    EXPECT_DOUBLE_EQ(Set(0).Radius(31), 6.34);
    EXPECT_DOUBLE_EQ(Set(1).Radius(0), 6.65);
    EXPECT_DOUBLE_EQ(Set(1).Radius(Set(1).NumPoints - 1), 6.96);
    EXPECT_EQ(w.rowsCreated, (std::vector<int>{0, 1}));
    EXPECT_TRUE(w.tabEnabled[kv::tab::LoadedData]);
    EXPECT_TRUE(w.tabEnabled[kv::tab::Edit]);
    EXPECT_FALSE(w.tabEnabled[kv::tab::FitControl]);
    EXPECT_TRUE(w.saveMenusEnabled);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Source:: " + kDir + "/00021.RA1\r\nDataset #1:: 21_2A42280.dat\r\n");
    EXPECT_EQ(log[1], "Source:: " + kDir + "/00021.RA1\r\nDataset #2:: 21_2C42280.dat\r\n");
}

TEST_F(LoadersTest, SixChannelWindowsOverlapAndTwoChannelsIgnoreTheBoxes)
{
    Choose(0, 1, {true, true, false, false}, "00021.RA1");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 2);
    EXPECT_DOUBLE_EQ(Set(0).Radius(Set(0).NumPoints - 1), 6.3);
    EXPECT_DOUBLE_EQ(Set(1).Radius(0), 6.2);  // 6.2 .. 6.3 lie in both sets

    Choose(0, 0, {false, true, false, false}, "00021.RA1");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_EQ(Set(2).FileName.trimmed(), "21_2A42280.dat");
    EXPECT_EQ(Set(2).NumPoints, 171);  // 5.6 .. 7.3

    Choose(0, 2, {false, false, false, false}, "00021.RA1");
    kv::cmdLoadFile_Click(w);
    EXPECT_EQ(kv::gDataSetCount, 3);  // no channel ticked: nothing, silently
}

TEST_F(LoadersTest, BlankIsOneSetOverTheWholeCell)
{
    Choose(0, 2, {true, true, true, true}, "00021.RA1");
    kv::cmdLoadBlank_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(Set(0).FileName.trimmed(), "BL_21_2A42280.dat");
    EXPECT_EQ(Set(0).NumPoints, 171);
    EXPECT_FALSE(w.rows[0].useEnabled);
    EXPECT_EQ(w.rows[0].editCaption, "View");
}

TEST_F(LoadersTest, RecordFieldsOfALoadedSet)
{
    Choose(0, 0, {true, false, false, false}, "00012.RA1");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 1);
    const auto& d = Set(0);
    const std::string path = kDir + "/00012.RA1";
    EXPECT_EQ(d.FileName.trimmed(), "12_2A42280.dat");
    EXPECT_EQ(d.Folder.trimmed(), kDir + "/");
    EXPECT_EQ(d.Comment.trimmed(), "Absorbance scan, cell 2, three-digit exponents :: " + path);
    EXPECT_EQ(d.Header.str(), kv::scan::LineBuffer(kHeader));
    EXPECT_EQ(d.RunSpeed, 42000);
    EXPECT_EQ(d.Temperature, 20.0f);
    EXPECT_EQ(d.Wavelength, 280);
    EXPECT_EQ(d.Offset, 0.0);
    EXPECT_EQ(d.ExtCoeff, 1.0);
    EXPECT_EQ(d.ExtCoeff2, 1.0);
    EXPECT_EQ(d.ALoad, 1e-6);
    EXPECT_EQ(d.BLoad, 1e-6);
    EXPECT_EQ(d.Edited, 0.0);
    EXPECT_EQ(d.RefConc, 0.5);
    EXPECT_EQ(d.RefConc2, 0.5);
    ASSERT_EQ(d.NumPoints, 12);
    EXPECT_EQ(d.Rmen, 5.8);
    EXPECT_EQ(d.Rbase, 6.9);
    EXPECT_EQ(d.RefRadius, static_cast<double>(static_cast<float>((1.1 + 1.1) / 3 + 5.8)));
    EXPECT_EQ(d.Signal(3), -0.25);
    EXPECT_FALSE(d.UsePoint(5));
    EXPECT_EQ(d.StdErr(5), -1.0);
    EXPECT_TRUE(d.UsePoint(7));
    EXPECT_EQ(d.StdErr(7), 1.0);
    EXPECT_EQ(kv::gLineBuf.str(), kv::scan::LineBuffer("   6.9000   6.50000E-001    1.00000E+000"));
    EXPECT_EQ(w.refreshes, 1);
    EXPECT_GE(kv::gDataSets.ubound(), 1);  // a spare element follows the sets
}

TEST_F(LoadersTest, GeneratedNames)
{
    const std::string h = kv::scan::LineBuffer(kHeader);
    const std::string fl = kv::scan::LineBuffer("F 4 20.0 42499   10001 1.2345E+0 488 1");
    const std::string el = kv::scan::LineBuffer("E 1            1234567 280");
    struct Case {
        int kind, cp;
        std::array<bool, 4> ch;
        std::string file, header;
        bool blank;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, 2, {true, false, true, false}, "00012.RA1", h, false, {"12_2A42280.dat", "12_2C42280.dat"}},
        {0, 2, {true, false, true, false}, "00012.RA1", h, true, {"BL_12_2A42280.dat"}},
        {0, 0, {}, "40001.RA1", h, false, {"40001_2A42280.dat"}},
        {0, 0, {}, "ab123.RA1", h, false, {"ab123_2A42280.dat"}},
        {0, 0, {}, "scan12.RA1", h, false, {"scan12_2A42280.dat"}},
        {0, 0, {}, "99999.RA1", h, false, {"99999_2A42280.dat"}},
        {0, 0, {}, "9E+99.RA1", h, false, {"9E+99_2A42280.dat"}},
        {2, 0, {}, "C00034.FI2", fl, false, {"34_4C42488.dat"}},  // 42499 rpm: 42 krpm
        {2, 0, {}, "C00034.FI2", fl, true, {"BL_34_4C42488.dat"}},
        {3, 0, {}, "00034.EL1", el, false, {"00034_1A0280.EL1"}},
        {3, 0, {}, "00034.EL1", el, true, {"BL_00034_1A0280.dat"}},
        {1, 0, {}, "sample.dat", h, false, {"sample.dat"}},
        {1, 0, {}, "sample.dat", h, true, {"BL_sample.dat"}},
        {1, 0, {}, "BL_sample.dat", h, true, {"BL_sample.dat"}},
        // Names made of file names beyond Latin-1 ("Läufe 测试"): its characters as texts write them.
        {1, 0, {}, "L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95.dat", h, false, {"L\xE4ufe \\u27979?\\u35797?.dat"}},
        {0, 0, {}, "\xE6\xB5\x8B\xE8\xAF\x95.RA1", h, false, {"\\u27979?\\u35797?_2A42280.dat"}},
        {3, 0, {}, "\xE6\xB5\x8B.EL1", el, false, {"\\u27979?_1A0280.EL1"}},
        // Six characters, the first the channel letter: taken whole.
        {2, 0, {}, "\xE6\xB5\x8B" "00034.FI2", fl, false, {"34_4\\u27979?42488.dat"}},
    };
    for (const auto& c : cases) {
        kv::SourceChoice src;
        src.fileKind = static_cast<kv::scan::FileKind>(c.kind);
        src.centrepiece = c.cp;
        src.channels = c.ch;
        std::vector<std::string> names;
        for (const auto& s : kv::SetsToLoad(src, c.file, c.header, c.blank)) names.push_back(s.name);
        EXPECT_EQ(names, c.names) << c.file;
    }
    // Fluorescence speed to whole krpm, halves to even.
    kv::SourceChoice src;
    src.fileKind = kv::scan::FileKind::Fluorescence;
    auto speedName = [&](const std::string& rpm) {
        return kv::SetsToLoad(src, "C00034.FI2", kv::scan::LineBuffer("F 4 20.0 " + rpm + " 488"), false)[0].name;
    };
    EXPECT_EQ(speedName("42500"), "34_4C420.dat");
    EXPECT_EQ(speedName("43500"), "34_4C440.dat");
}

TEST_F(LoadersTest, ElectrophoresisRadiusIsTheRootOfTwiceV)
{
    Choose(3, 0, {true, false, false, false}, "00034.EL1");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(Set(0).FileName.trimmed(), "00034_1A0280.EL1");
    EXPECT_EQ(Set(0).Radius(0), 2.0);  // v = 2
    EXPECT_EQ(Set(0).Radius(11), std::sqrt(15.0));
    EXPECT_EQ(Set(0).RunSpeed, 1);
    EXPECT_EQ(Set(0).Temperature, 20.0f);
    EXPECT_EQ(Set(0).Wavelength, 280);
    // The window applies to v: 12.5 lies inside 0 .. 20 and gives radius 5.
    const std::string dir = kvtest::MakeTempDir();
    std::string text = "c\r\nE 1\r\n";
    for (int i = 0; i < 10; ++i) text += "12.5 1\r\n";
    kvtest::WriteFileText(dir + "/x.EL1", text);
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Electrophoresis, dir + "/x.EL1", "x", dir, 0.0f, 20.0f));
    EXPECT_EQ(Set(1).Radius(0), 5.0);
}

TEST_F(LoadersTest, CommentKeepsTheTailOfThePathWithinTwoHundredCharacters)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string path = dir + "/scan.RA1";
    std::string body = kHeader + "\r\n";
    for (int i = 0; i < 10; ++i) body += "6." + std::to_string(i) + " 1\r\n";
    kvtest::WriteFileText(path, std::string(190, 'c') + "\r\n" + body);
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, path, "a", dir, 5.6f, 7.3f));
    EXPECT_EQ(Set(0).Comment.trimmed(), std::string(190, 'c') + " :: " + path.substr(path.size() - 10));
    kvtest::WriteFileText(path, std::string(200, 'c') + "\r\n" + body);
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, path, "b", dir, 5.6f, 7.3f));
    EXPECT_EQ(Set(1).Comment.str(), std::string(200, 'c') + " :: " + std::string(52, ' '));
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::PlainData, path, "c", dir, 5.6f, 7.3f));
    EXPECT_EQ(Set(2).Comment.trimmed(), std::string(200, 'c'));
    // A name longer than 32 characters is cut.
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, path, std::string(40, 'n'), dir, 5.6f, 7.3f));
    EXPECT_EQ(Set(3).FileName.str(), std::string(32, 'n'));
}

// A scan in a folder named beyond Latin-1: the set's name, folder, comment
// and log line are texts that show the names as the file system spells them;
// the record's fields are cut between characters, never inside one.
TEST_F(LoadersTest, AFolderAndFileNamedBeyondLatinOneAreKeptWhole)
{
    const std::string runs = kvtest::MakeTempDir() + "/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";  // Läufe 测试
    const std::string file = "\xE6\xB5\x8B\xE8\xAF\x95.RA1";                                        // 测试.RA1
    std::string body = kHeader + "\r\n";
    for (int i = 0; i < 10; ++i) body += "6." + std::to_string(i) + " 1\r\n";
    kvtest::WriteFileText(runs + "/" + file, std::string(180, 'c') + "\r\n" + body);
    w.source.folder = runs;
    Choose(0, 0, {true, false, false, false}, file);
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(Set(0).FileName.trimmed(), "\\u27979?\\u35797?_2A42280.dat");
    EXPECT_EQ(Set(0).Folder.trimmed(), kv::PathText(runs) + "/");
    // 20 bytes left for the path: "测试.RA1" takes exactly those, the "/" before it would not fit.
    EXPECT_EQ(Set(0).Comment.trimmed(), std::string(180, 'c') + " :: \\u27979?\\u35797?.RA1");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Source:: " + kv::PathText(runs + "/" + file) + "\r\nDataset #1:: \\u27979?\\u35797?_2A42280.dat\r\n");

    // One more character would cut the path's "测" in half: the tail stops after it.
    kvtest::WriteFileText(runs + "/" + file, std::string(181, 'c') + "\r\n" + body);
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, runs + "/" + file, "x", runs, 5.6f, 7.3f));
    EXPECT_EQ(Set(1).Comment.trimmed(), std::string(181, 'c') + " :: \\u35797?.RA1");
    // A name of 41 bytes keeps the whole characters within 32.
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, runs + "/" + file, "a" + kv::PathText("\xE6\xB5\x8B\xE6\xB5\x8B\xE6\xB5\x8B\xE6\xB5\x8B\xE6\xB5\x8B"),
                                 runs, 5.6f, 7.3f));
    EXPECT_EQ(Set(2).FileName.str(), "a\\u27979?\\u27979?\\u27979?" + std::string(7, ' '));
    // A folder whose text is longer than the record's field: cut between characters.
    std::string deep = runs;
    while (kv::PathText(deep).size() < 300) deep += "/\xE6\xB5\x8B";
    ASSERT_TRUE(kv::LoadDataFile(w, kv::scan::FileKind::Scan, runs + "/" + file, "y", deep, 5.6f, 7.3f));
    const std::string folder = Set(3).Folder.trimmed();
    EXPECT_EQ(folder, kv::TextHeadWithin(kv::PathText(deep), 256));
    EXPECT_GT(folder.size(), 240u);
    EXPECT_TRUE(folder.back() == '?' || folder.back() == '/') << folder;  // "/\u27979?" repeated, none cut
}

TEST_F(LoadersTest, TenPointsLoadNinePointsAreRefusedWithMessageAndLog)
{
    Choose(1, 0, {true, false, false, false}, "sample.dat");
    kv::cmdLoadFile_Click(w);
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(Set(0).NumPoints, 10);
    EXPECT_EQ(Set(0).Comment.trimmed(), "hand typed plain data");
    EXPECT_EQ(Set(0).RunSpeed, 8000);
    EXPECT_EQ(Set(0).Temperature, 4.0f);

    log.clear();
    dialogs.answerMsgBox(kv::mb::OK);
    Choose(0, 0, {true, false, false, false}, "00009.RA1");
    kv::cmdLoadFile_Click(w);
    EXPECT_EQ(kv::gDataSetCount, 1);
    const std::string path = kDir + "/00009.RA1";
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Fewer than 10 points were found for the dataset 9_2A42280.dat.  "
                                       "This dataset will not be loaded\r\nFile: " + path);
    EXPECT_EQ(log, std::vector<std::string>{"Not loaded:: " + path +
                                            " :: fewer than 10 points lie inside the radius window"});
    EXPECT_EQ(w.rowsCreated.size(), 1u);
}

TEST_F(LoadersTest, FilesThatCannotBeLoadedAreReportedAndAddNothing)
{
    const std::string dir = kvtest::MakeTempDir();
    kvtest::WriteFileText(dir + "/bin.RA1", std::string("c\r\nR 1\r\n6.0\0\0\x01 1\r\n", 17));
    w.source.folder = dir;
    // "Load" tests for binary files first.
    dialogs.answerMsgBox(kv::mb::OK);
    Choose(0, 0, {true, false, false, false}, "bin.RA1");
    kv::cmdLoadFile_Click(w);
    EXPECT_EQ(dialogs.shown().back().text, kv::PathText(dir) + "/bin.RA1 is a binary file!");
    EXPECT_EQ(dialogs.shown().back().title, "Invalid Data File");
    EXPECT_EQ(log, std::vector<std::string>{"Not loaded:: " + kv::PathText(dir) + "/bin.RA1 :: the file is a binary file"});
    // "Load Multiple" does not, and the reader refuses the file.
    dialogs.answerMsgBox(kv::mb::OK);
    kv::LoadMultiChannel(w, "bin.RA1", dir);
    EXPECT_EQ(dialogs.shown().back().text,
              "The file could not be loaded: the file is a binary file.\r\nFile: " + kv::PathText(dir) + "/bin.RA1");
    EXPECT_EQ(log.back(), "Not loaded:: " + kv::PathText(dir) + "/bin.RA1 :: the file is a binary file");
    // A missing file.
    dialogs.answerMsgBox(kv::mb::OK);
    kv::LoadMultiChannel(w, "gone.RA1", dir);
    EXPECT_EQ(dialogs.shown().back().text, "The file could not be loaded: the file could not be read "
                                           "(No such file or directory).\r\nFile: " + kv::PathText(dir) + "/gone.RA1");
    // More than 2048 points inside the window; a radius out of range.
    std::string many = "c\r\n" + kHeader + "\r\n";
    for (int i = 0; i < 2049; ++i) many += "6.5 1\r\n";
    kvtest::WriteFileText(dir + "/many.RA1", many);
    kvtest::WriteFileText(dir + "/huge.RA1", "c\r\n" + kHeader + "\r\n1E39 1\r\n");
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::LoadMultiChannel(w, "many.RA1", dir);
    EXPECT_EQ(dialogs.shown().back().text, "Dataset many_2A42280.dat was not loaded: more than 2048 points lie "
                                           "inside the radius window.\r\nFile: " + kv::PathText(dir) + "/many.RA1");
    kv::LoadMultiChannel(w, "huge.RA1", dir);
    EXPECT_EQ(log.back(), "Not loaded:: " + kv::PathText(dir) + "/huge.RA1 :: line 3 holds a number out of range");
    // A header number that does not fit its field: the speed in columns 9-14.
    std::string badHeader = "c\r\nR 2 20.0 9E+99\r\n";
    for (int i = 0; i < 10; ++i) badHeader += "6." + std::to_string(i) + " 1\r\n";
    kvtest::WriteFileText(dir + "/speed.dat", badHeader);
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_FALSE(kv::LoadDataFile(w, kv::scan::FileKind::PlainData, dir + "/speed.dat", "speed.dat", dir, 5.6f, 7.3f));
    EXPECT_EQ(log.back(), "Not loaded:: " + kv::PathText(dir) + "/speed.dat :: line 2 holds a number out of range");
    // A file cut short inside its header line: no points.
    kvtest::WriteFileText(dir + "/cut.RA1", "comment\r\nR 2 20.");
    dialogs.answerMsgBox(kv::mb::OK);
    kv::LoadMultiChannel(w, "cut.RA1", dir);
    EXPECT_EQ(log.back(), "Not loaded:: " + kv::PathText(dir) + "/cut.RA1 :: fewer than 10 points lie inside the radius window");
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_TRUE(w.rowsCreated.empty());
    EXPECT_EQ(w.refreshes, 0);
}

TEST_F(LoadersTest, LoadMultipleSortsTheNamesAndNamesEachSetFromItsOwnHeader)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string dense = kvtest::ReadFileText(kDir + "/00021.RA1");
    auto withHeader = [&](const std::string& header) {
        std::string s = dense;
        s.replace(s.find(kHeader), kHeader.size(), header);
        return s;
    };
    kvtest::WriteFileText(dir + "/c.RA1", withHeader("R 3 20.0 30000   12345 1.2345E+0 230 1"));
    kvtest::WriteFileText(dir + "/A.RA1", withHeader("R 1 20.0 42000   12345 1.2345E+0 280 1"));
    // Leading blanks: the header's columns count from its first non-blank character.
    kvtest::WriteFileText(dir + "/b.RA1", withHeader("   R 2 20.0 50000   12345 1.2345E+0 250 1"));
    w.source.folder = "/elsewhere";
    Choose(0, 1, {true, true, true, false}, "");
    dialogs.answerOpen({dir + "/c.RA1", dir + "/A.RA1", dir + "/b.RA1"});
    kv::cmdMultiLoad_Click(w);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Load Multiple Files");
    EXPECT_EQ(dialogs.shown()[0].items[0], "XL-A/XL-I Files (*.IP*;*.RA*)|*.IP*;*.RA*");
    std::vector<std::string> names;
    for (int i = 0; i < kv::gDataSetCount; ++i) names.push_back(Set(i).FileName.trimmed());
    EXPECT_EQ(names, (std::vector<std::string>{"A_1A42280.dat", "A_1B42280.dat", "A_1C42280.dat", "b_2A50250.dat",
                                               "b_2B50250.dat", "b_2C50250.dat", "c_3A30230.dat", "c_3B30230.dat",
                                               "c_3C30230.dat"}));
    EXPECT_EQ(Set(0).Folder.trimmed(), kv::PathText(dir));  // as the dialog gave it, no trailing separator
}

TEST_F(LoadersTest, LoadMultipleFilterPerKindAndCancel)
{
    const std::string expected[] = {"XL-A/XL-I Files (*.IP*;*.RA*)|*.IP*;*.RA*", "DAT Files (*.DAT) | *.DAT",
                                    "FI Files (*.FI*) | *.FI*", "EL Files (*.EL*) | *.EL*"};
    for (int kind = 0; kind < 4; ++kind) {
        Choose(kind, 0, {true, false, false, false}, "");
        dialogs.answerOpen({});
        kv::cmdMultiLoad_Click(w);
        EXPECT_EQ(dialogs.shown().back().items[0], expected[kind]);
    }
    EXPECT_EQ(kv::gDataSetCount, 0);
}

// "Load Multiple" reports its progress file by file and may be cancelled
// between two files: the files before are loaded whole (every channel's set),
// the others not at all, and the log says where it stopped.
TEST_F(LoadersTest, LoadMultipleCancelledStopsBetweenTwoFiles)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string scan = kvtest::ReadFileText(kDir + "/00021.RA1");
    const std::vector<std::string> files = {"e.RA1", "b.RA1", "d.RA1", "a.RA1", "c.RA1"};  // loaded a .. e
    std::vector<std::string> paths;
    for (const std::string& f : files) {
        kvtest::WriteFileText(dir + "/" + f, scan);
        paths.push_back(dir + "/" + f);
    }
    struct Case {
        int cancelAt;  // -1: never
        int filesLoaded;
        std::vector<int> steps;
    };
    const Case cases[] = {{0, 0, {0}}, {1, 1, {0, 1}}, {3, 3, {0, 1, 2, 3}}, {-1, 5, {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        kv::ResetSharedState();
        kv::InitConstants();
        w = FakeDataWindow{};
        log.clear();
        Choose(0, 1, {true, false, true, false}, "");  // two sets a file
        dialogs.answerOpen(paths);
        if (c.cancelAt >= 0) dialogs.cancelProgressAt(c.cancelAt);
        kv::cmdMultiLoad_Click(w);

        const auto& progress = dialogs.progress().back();
        EXPECT_EQ(progress.title, "Load Multiple Files");
        EXPECT_EQ(progress.total, 5);
        EXPECT_EQ(progress.steps, c.steps);
        ASSERT_EQ(kv::gDataSetCount, 2 * c.filesLoaded);
        for (int i = 0; i < kv::gDataSetCount; ++i) {
            const std::string letter(1, static_cast<char>('a' + i / 2));
            EXPECT_EQ(Set(i).FileName.trimmed(), letter + "_2" + (i % 2 ? "C" : "A") + "42280.dat");
        }
        EXPECT_EQ(static_cast<int>(w.rowsCreated.size()), kv::gDataSetCount);
        if (c.cancelAt >= 0) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "Load Multiple:: cancelled after " + std::to_string(c.filesLoaded) + " of 5 files.");
        }
        EXPECT_EQ(static_cast<int>(log.size()), kv::gDataSetCount + (c.cancelAt >= 0 ? 1 : 0));
    }
}

// The program holds at most 10,000 data sets: "Load" refuses one more with
// a message, "Load Multiple" stops with one message for the files left.
TEST_F(LoadersTest, NoSetIsLoadedBeyondTheMostTheProgramHolds)
{
    // The count alone says the program is full; no record is read then.
    kv::gDataSetCount = kv::kMaxDataSets;
    Choose(0, 0, {true, false, false, false}, "00021.RA1");
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdLoadFile_Click(w);
    EXPECT_EQ(dialogs.shown().back().text, "Dataset 21_2A42280.dat was not loaded: 10,000 data sets are loaded, the "
                                           "most the program holds.\r\nFile: " + kDir + "/00021.RA1");
    dialogs.answerOpen({kDir + "/00021.RA1", kDir + "/00021.RA1"});
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdMultiLoad_Click(w);
    EXPECT_EQ(dialogs.shown().back().text,
              "10,000 data sets are loaded, the most the program holds: 2 of 2 files were not loaded.");
    EXPECT_EQ(log.back(), "Load Multiple:: 2 of 2 files were not loaded: 10,000 data sets are loaded, the most the "
                          "program holds.");
    EXPECT_EQ(kv::gDataSetCount, kv::kMaxDataSets);
    EXPECT_TRUE(w.rowsCreated.empty());
    kv::gDataSetCount = 0;
}

}  // namespace
