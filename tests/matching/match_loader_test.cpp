#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "matching/match_reader.h"
#include "tests/support/kv_test.h"

namespace {

using kv::MatchLoadOutcome;
using Names = std::vector<std::string>;

const std::string kData = KV_TEST_DATA_DIR;

class MatchLoaderTest : public kvtest::KvTest {
protected:
    // Copies of the ten-point fixture under the given names, each with its
    // own time (1000 s times its position in `names`) so scans can be told apart.
    std::vector<std::string> MakeScans(const Names& names)
    {
        const std::string dir = kvtest::MakeTempDir();
        const std::string text = kvtest::ReadFileText(kData + "/ten_points.RA1");
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::string t = text;
            char time[8];
            std::snprintf(time, sizeof time, "%7d", static_cast<int>(1000 * k));
            t.replace(t.find("  12345"), 7, time);
            paths.push_back(dir + "/" + names[k]);
            kvtest::WriteFileText(paths.back(), t);
        }
        folder = dir;
        return paths;
    }
    // The times of the loaded scans, in scan order.
    std::vector<int> Times() const
    {
        std::vector<int> t;
        for (int i = 0; i < s.m_ScanCount; ++i) t.push_back(s.m_Scans(i).time);
        return t;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> m;
        for (const auto& d : dialogs.shown()) {
            EXPECT_EQ(d.style, kv::mb::OKOnly);
            EXPECT_EQ(d.title, "");  // the program's title
            m.push_back(d.text);
        }
        return m;
    }

    kv::MatchState s;
    std::string folder;
};

TEST(MatchNameOrder, DigitsCountByTheirValueOtherCharactersByTheirCodes)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"S9.RA1", "S10.RA1", true},  {"S10.RA1", "S9.RA1", false},  // the fault: S9 became the reference
        {"B1", "a9", true},           {"a9", "a10", true},          // upper case before lower case
        {"S1", "S1a", true},          {"S1a", "S1", false},         // a prefix first
        {"S01", "S1", true},          {"S1", "S01", false},         // same value: by the characters
        {"S2x1", "S2x10", true},      {"x10.RA1", "x1a.RA1", false},
        {"S007", "S7", true},         {"S1", "S1", false},
        {"12345678901234567890", "99", false},                       // beyond any integer type
    };
    for (const Case& c : cases) EXPECT_EQ(kv::MatchNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(MatchLoaderTest, NamesSortByTheirCharacterCodesAndTheValueOfTheirDigits)
{
    const auto paths = MakeScans({"a9", "a10", "B1"});
    EXPECT_EQ(kv::LoadMatchFiles(s, paths, {}), MatchLoadOutcome::Loaded);
    EXPECT_EQ(s.files, (Names{"B1", "a9", "a10"}));
    EXPECT_EQ(Times(), (std::vector<int>{2000, 0, 1000}));
    EXPECT_EQ(s.m_ScanCount, 3);
    EXPECT_EQ(s.folder, folder);
    EXPECT_TRUE(s.m_FolderChosen);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MatchLoaderTest, EveryNthFile)
{
    Names names;
    for (int k = 1; k <= 11; ++k) names.push_back("S" + std::to_string(k + 10) + ".RA1");
    const auto paths = MakeScans(names);
    kv::MatchLoadOptions o;
    o.everyNth = true;
    o.n = 3;
    EXPECT_EQ(kv::LoadMatchFiles(s, paths, o), MatchLoadOutcome::Loaded);
    // Sorted files 1, 4, 7 and 10: the tenth is the reference.
    EXPECT_EQ(s.files, (Names{"S11.RA1", "S14.RA1", "S17.RA1", "S20.RA1"}));
    EXPECT_EQ(Times(), (std::vector<int>{0, 3000, 6000, 9000}));
}

TEST_F(MatchLoaderTest, RefusedFilesLeaveTheListInStepWithTheScans)
{
    auto paths = MakeScans({"a.RA1", "c.RA1", "e.RA1"});
    std::filesystem::copy_file(kData + "/nine_points.RA1", folder + "/b.RA1");
    std::filesystem::copy_file(kData + "/one_line.RA1", folder + "/d.RA1");
    paths.push_back(folder + "/b.RA1");
    paths.push_back(folder + "/d.RA1");
    paths.push_back(folder + "/gone.RA1");
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_EQ(kv::LoadMatchFiles(s, paths, {}), MatchLoadOutcome::Loaded);
    EXPECT_EQ(s.files, (Names{"a.RA1", "c.RA1", "e.RA1"}));
    EXPECT_EQ(Times(), (std::vector<int>{0, 1000, 2000}));
    EXPECT_EQ(Messages(), (Names{
                              "Fewer than 10 points were found for the dataset b.RA1.  This dataset will not be loaded",
                              "The dataset d.RA1 could not be read: it has no header line.  This dataset will not be loaded",
                              "The dataset gone.RA1 could not be read: File not found.  This dataset will not be loaded",
                          }));
}

TEST_F(MatchLoaderTest, FewerThanTwoFilesChosen)
{
    const auto paths = MakeScans({"a.RA1", "b.RA1"});
    ASSERT_EQ(kv::LoadMatchFiles(s, paths, {}), MatchLoadOutcome::Loaded);
    EXPECT_EQ(s.stage, kv::MatchStage::Loaded);
    // A cancelled dialog changes nothing.
    EXPECT_EQ(kv::LoadMatchFiles(s, {}, {}), MatchLoadOutcome::Cancelled);
    EXPECT_EQ(s.m_ScanCount, 2);
    EXPECT_EQ(s.stage, kv::MatchStage::Loaded);
    // One file: the previous series is gone all the same.
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_EQ(kv::LoadMatchFiles(s, {paths[0]}, {}), MatchLoadOutcome::Failed);
    EXPECT_EQ(Messages(), Names{"You must select at least two files!  Try Again!"});
    EXPECT_EQ(s.m_ScanCount, 0);
    EXPECT_TRUE(s.files.empty());
    EXPECT_EQ(s.folder, "");
    EXPECT_EQ(s.stage, kv::MatchStage::Empty);
}

TEST(MatchStage, EnabledTabs)
{
    using kv::MatchStage;
    const struct {
        MatchStage stage;
        std::vector<bool> tabs;
    } cases[] = {
        {MatchStage::Empty, {true, false, false, false, false}},
        {MatchStage::Loaded, {true, true, false, false, false}},
        {MatchStage::Matched, {true, true, true, true, true}},
    };
    for (const auto& c : cases)
        for (int t = 0; t < 5; ++t) EXPECT_EQ(kv::MatchTabEnabled(c.stage, t), c.tabs[t]) << t;
    EXPECT_FALSE(kv::MatchTabEnabled(MatchStage::Matched, 5));
}

TEST_F(MatchLoaderTest, FewerThanTwoScansLoaded)
{
    const auto paths = MakeScans({"a.RA1"});
    dialogs.answerMsgBox(kv::mb::OK);
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_EQ(kv::LoadMatchFiles(s, {paths[0], kData + "/nine_points.RA1"}, {}), MatchLoadOutcome::Failed);
    EXPECT_EQ(Messages(),
              (Names{"Fewer than 10 points were found for the dataset nine_points.RA1.  This dataset will not be loaded",
                     "There were less than two datasets with enough\r\npoints for matching.  Please try again!"}));
    EXPECT_EQ(s.files, Names{"a.RA1"});
    EXPECT_EQ(s.m_ScanCount, 1);
}

TEST_F(MatchLoaderTest, LoadingKeepsTheResultsOfTheLastRun)
{
    s.results.m_XOffset.ReDim(0, 0);
    s.results.m_XOffset(0) = 0.25;
    EXPECT_EQ(kv::LoadMatchFiles(s, MakeScans({"a", "b"}), {}), MatchLoadOutcome::Loaded);
    EXPECT_EQ(s.results.m_XOffset(0), 0.25);
}

TEST(MatchOpenDialog, FilterAndStartFolder)
{
    EXPECT_EQ(kv::MatchFileFilter("1", false),
              "XL-A Files (*.RA1)|*.RA1|XL-I Files (*.IP1)|*.IP1|XL-F Files (*.FI1)|*.FI1|All Files (*.*)|*.*");
    EXPECT_EQ(kv::MatchFileFilter("3", true),
              "XL-A Files (*.RA3)|*.RA3|XL-I Files (*.IP3)|*.IP3|XL-F Files (*.FI3)|*.FI3"
              "|Electrophoresis Files (*.EL3)|*.EL3|All Files (*.*)|*.*");
    const struct {
        int option;
        bool showCorrected;
        int index;
    } cases[] = {{0, false, 1}, {1, false, 2}, {2, false, 3}, {4, false, 4},
                 {3, true, 4},  {4, true, 5},  {3, false, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(kv::MatchFilterIndex(c.option, c.showCorrected), c.index) << c.option << c.showCorrected;

    kv::MatchState s;
    s.folder = "  /data/run7 ";
    auto req = kv::MatchOpenRequest(s, "2", 0, false, "/home/u");
    EXPECT_EQ(req.title, "Load Files For Matching");
    EXPECT_EQ(req.initialDir, "/home/u");
    EXPECT_TRUE(req.multiSelect);
    EXPECT_EQ(req.fileName, "");
    EXPECT_EQ(req.filterIndex, 1);
    EXPECT_NE(req.filter.find("(*.RA2)"), std::string::npos);
    s.m_FolderChosen = true;
    req = kv::MatchOpenRequest(s, "2", 4, false, "/home/u");
    EXPECT_EQ(req.initialDir, "/data/run7");
    EXPECT_EQ(req.filterIndex, 4);
}

}  // namespace
