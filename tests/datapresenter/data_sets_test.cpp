#include <gtest/gtest.h>

#include "core/shared_state.h"
#include "datapresenter/data_set_commands.h"
#include "datasets/ref_radius.h"
#include "tests/datapresenter/fake_data_window.h"
#include "tests/datapresenter/make_sets.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::AddSet;
using kvtest::FakeDataWindow;

class DataSetsTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::gGoodColor = 0x00FF00;
        kv::gDeletedColor = 0x0000FF;
        kv::gDataWindowProp = 0x8000000F;
    }
    // Five sets: s1, BL_s2 (a blank), s3 (blank-subtracted), s4 (edited), s5.
    void LoadFive()
    {
        for (const char* n : {"s1", "BL_s2", "s3", "s4", "s5"}) AddSet(w, n, 6.0, 0.1, 12);
        kv::gDataSets(2).Header = "R 2 20.0 42000 BL";
        kv::gDataSets(3).Edited = 1.0;
        for (int i = 0; i < 5; ++i) w.rows[i] = kv::DataRowFor(i);
        w.rows[0].useTicked = false;  // the user unticked set 1
        w.rows[4].useTicked = false;  // and set 5
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> n;
        for (int i = 0; i < kv::gDataSetCount; ++i) n.push_back(kv::gDataSets(i).FileName.trimmed());
        return n;
    }
    FakeDataWindow w;
};

TEST_F(DataSetsTest, RowsShowBlanksBlankedAndEditedSets)
{
    LoadFive();
    EXPECT_EQ(kv::DataRowFor(0).editColor, kv::kEditButtonRed);
    EXPECT_TRUE(kv::DataRowFor(0).blankEnabled);
    const auto blank = kv::DataRowFor(1);
    EXPECT_FALSE(blank.useTicked);
    EXPECT_FALSE(blank.useEnabled);
    EXPECT_FALSE(blank.blankEnabled);
    EXPECT_EQ(blank.editCaption, "View");
    EXPECT_EQ(blank.editToolTip, "View this blank");
    EXPECT_EQ(blank.editColor, kv::gDataWindowProp);
    EXPECT_FALSE(kv::DataRowFor(2).blankEnabled);
    EXPECT_TRUE(kv::DataRowFor(2).useEnabled);
    EXPECT_EQ(kv::DataRowFor(3).editColor, kv::kEditButtonGreen);
    EXPECT_EQ(kv::DataRowFor(3).number, "4");
}

TEST_F(DataSetsTest, UnloadingOneBeforeTheLastClosesTheGapAndRebuildsRows)
{
    LoadFive();
    log.clear();
    kv::cmdRemoveData_Click(w, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"s1", "s3", "s4", "s5"}));
    EXPECT_EQ(log, (std::vector<std::string>{"Removed Dataset #2:: BL_s2\r\n", "Dataset(s) currently loaded ::",
                                             "Dataset #1:: s1", "Dataset #2:: s3", "Dataset #3:: s4",
                                             "Dataset #4:: s5", " "}));
    EXPECT_EQ(w.rowsRemoved, std::vector<int>{4});
    ASSERT_EQ(w.rows.size(), 4u);
    EXPECT_EQ(w.rows[1].name, "s3");
    EXPECT_FALSE(w.rows[1].blankEnabled);  // still blank-subtracted
    EXPECT_EQ(w.rows[2].editColor, kv::kEditButtonGreen);
    for (const auto& [i, row] : w.rows) EXPECT_TRUE(row.useTicked) << i;  // every non-blank ticked again
    EXPECT_FALSE(w.tabEnabled[kv::tab::FitControl]);
    EXPECT_EQ(kv::gDataSets.ubound(), 4);  // one spare element
}

TEST_F(DataSetsTest, UnloadingTheLastKeepsTheOtherRows)
{
    LoadFive();
    log.clear();
    kv::cmdRemoveData_Click(w, 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"s1", "BL_s2", "s3", "s4"}));
    EXPECT_EQ(log.front(), "Removed Dataset #5:: s5\r\n");
    EXPECT_EQ(log.size(), 7u);
    EXPECT_FALSE(w.rows[0].useTicked);  // the user's choice stays
    EXPECT_EQ(w.rowsRemoved, std::vector<int>{4});
    EXPECT_EQ(kv::gDataSets.ubound(), 4);
    EXPECT_EQ(kv::gDataSets(4).FileName.trimmed(), "s5");  // the spare element
}

TEST_F(DataSetsTest, UnloadingTheOnlySetAndUnloadingAll)
{
    AddSet(w, "only", 6.0, 0.1, 12);
    kv::cmdRemoveData_Click(w, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Removed Dataset #1:: only", "No datasets are currently loaded.\r\n"}));
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_FALSE(w.saveMenusEnabled);
    EXPECT_EQ(kv::gDataSets.ubound(), 0);
    EXPECT_TRUE(w.rowsRemoved.empty());
    for (int t : {1, 2, 3}) EXPECT_FALSE(w.tabEnabled[t]);
    EXPECT_EQ(w.shownTab, kv::tab::SourceFiles);

    LoadFive();
    log.clear();
    kv::cmdRemoveAllData_Click(w);
    EXPECT_EQ(log, std::vector<std::string>{"\r\n*** Removed All Datasets. ***\r\n"});
    // From the last row down: the window closes each gap, so counting up
    // would leave rows 2 and 4 behind.
    EXPECT_EQ(w.rowsRemoved, (std::vector<int>{4, 3, 2, 1}));
    ASSERT_EQ(w.rows.size(), 1u);
    EXPECT_EQ(w.rows.begin()->first, 0);
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(kv::gDataSets.ubound(), 0);
    EXPECT_EQ(kv::gDataSets(0), kv::DataSetRecord{});
    AddSet(w, "next", 6.0, 0.1, 12);
    EXPECT_EQ(kv::gDataSetCount, 1);
}

TEST_F(DataSetsTest, UnloadingTheSetOnTheEditChartLeavesNothingToEdit)
{
    LoadFive();
    kv::cmdEditData_Click(w, 2);
    kv::gDataSets(3).StdErr(0) = -1.0;
    kv::cmdRemoveData_Click(w, 2);
    EXPECT_EQ(kv::gEditSet, -1);
    EXPECT_FALSE(w.chartShown);
    EXPECT_FALSE(w.chart.editable);
    kv::cmdRestoreAll_Click(w);  // acts on nothing
    EXPECT_EQ(kv::gDataSets(2).StdErr(0), -1.0);  // s4, now at index 2, untouched

    kv::cmdEditData_Click(w, 3);  // s5
    kv::cmdRemoveData_Click(w, 0);
    EXPECT_EQ(kv::gEditSet, 2);   // follows s5 to its new index
    EXPECT_EQ(kv::gDataSets(kv::gEditSet).FileName.trimmed(), "s5");

    kv::cmdRemoveAllData_Click(w);
    EXPECT_EQ(kv::gEditSet, -1);
    EXPECT_FALSE(kv::EditSetValid());
}

TEST_F(DataSetsTest, OpeningASetOnTheEditChart)
{
    LoadFive();
    kv::gDataSets(0).StdErr(2) = -1.0;
    kv::cmdEditData_Click(w, 0);
    EXPECT_EQ(kv::gEditSet, 0);
    EXPECT_EQ(kv::gDataSets(0).Edited, 1.0);
    EXPECT_EQ(w.rows[0].editColor, kv::kEditButtonGreen);
    EXPECT_TRUE(w.chart.editable);
    EXPECT_EQ(w.chart.title, "s1");
    ASSERT_EQ(w.chart.points.size(), 12u);
    EXPECT_EQ(w.chart.points[2].color, kv::gDeletedColor);
    EXPECT_EQ(w.chart.points[3].color, kv::gGoodColor);
    EXPECT_EQ(w.chart.meniscus, 6.0);
    EXPECT_DOUBLE_EQ(w.chart.base, 7.1);
    EXPECT_EQ(w.shownTab, kv::tab::Edit);

    kv::cmdEditData_Click(w, 1);  // a blank: view only
    EXPECT_FALSE(w.chart.editable);
    EXPECT_EQ(kv::gDataSets(1).Edited, 0.0);
    EXPECT_EQ(w.rows[1].editColor, kv::gDataWindowProp);
}

TEST_F(DataSetsTest, RestoreAllBringsEveryPointBackAndMovesTheReferenceRadius)
{
    LoadFive();
    auto& d = kv::gDataSets(0);
    d.StdErr(0) = -1.0;
    d.UsePoint(0) = false;
    d.StdErr(5) = -2.5;
    d.UsePoint(5) = false;
    d.RefRadius = kv::CalcRefRadius(0);
    kv::cmdEditData_Click(w, 0);
    kv::cmdRestoreAll_Click(w);
    for (int i = 0; i < d.NumPoints; ++i) {
        EXPECT_GT(d.StdErr(i), 0.0);
        EXPECT_TRUE(d.UsePoint(i));
    }
    EXPECT_EQ(d.StdErr(5), 2.5);
    for (const auto& p : w.chart.points) EXPECT_EQ(p.color, kv::gGoodColor);
    EXPECT_EQ(d.RefRadius, static_cast<double>(static_cast<float>((1.1 + 1.1) / 3 + 6.0)));
}

TEST_F(DataSetsTest, InfoShowsCommentAndHeader)
{
    LoadFive();
    kv::cmdShowInfo_Click(w, 3);
    EXPECT_EQ(w.commentLines, "comment of s4\r\nR 2 20.0 42000");
}

}  // namespace
