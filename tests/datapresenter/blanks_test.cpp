#include <gtest/gtest.h>

#include <cmath>

#include "core/shared_state.h"
#include "datapresenter/blank_commands.h"
#include "tests/datapresenter/fake_data_window.h"
#include "tests/datapresenter/make_sets.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::AddSet;
using kvtest::FakeDataWindow;

class BlanksTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
    }
    FakeDataWindow w;
};

// Blank signal: a straight line in radius, so the interpolated value is known
// exactly: yB(r) = 0.5 + 0.25 (r - 6).
double BlankLine(double r) { return 0.5 + 0.25 * (r - 6.0); }

TEST_F(BlanksTest, NoBlankLoaded)
{
    AddSet(w, "s1", 6.0, 0.1, 12);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdBlankData_Click(w, 0);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No Blank Datasets Loaded!");
    EXPECT_EQ(dialogs.shown()[0].title, "Load Blank Sets");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::Exclamation);
}

TEST_F(BlanksTest, ChosenBlankIsSubtractedMarkedLoggedAndOpened)
{
    // Set 1: 5.90 .. 7.10 cm; blanks as data sets 2 and 5: 6.00 .. 7.00 cm.
    AddSet(w, "s1", 5.9, 0.1, 13, [](double) { return 3.0; });
    AddSet(w, "BL_a", 6.0, 0.1, 11, [](double) { return 100.0; });
    AddSet(w, "s3", 6.0, 0.1, 11);
    AddSet(w, "s4", 6.0, 0.1, 11);
    AddSet(w, "BL_b", 6.0, 0.1, 11, BlankLine);
    kv::gDataSets(0).Header = "  R 2 20.0 42000";
    log.clear();
    dialogs.answerPopup(1);  // "5"
    kv::cmdBlankData_Click(w, 0);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].items, (std::vector<std::string>{"2", "5", "Cancel"}));
    EXPECT_EQ(kv::gSelectedBlank, 4);
    EXPECT_FALSE(kv::gBlankCancelled);

    const auto& s = kv::gDataSets(0);
    // Tolerance: a few units in the last place of values near 3.
    EXPECT_NEAR(s.Signal(0), 3.0 - BlankLine(6.0), 1e-14);   // 5.9: below, first blank value
    EXPECT_NEAR(s.Signal(12), 3.0 - BlankLine(7.0), 1e-14);  // 7.1: above, last blank value
    for (int i = 1; i <= 11; ++i) EXPECT_NEAR(s.Signal(i), 3.0 - BlankLine(s.Radius(i)), 1e-14) << i;
    EXPECT_EQ(s.Header.str().substr(0, 20), "  R 2 20.0 42000 BL ");  // leading blanks kept
    EXPECT_FALSE(w.rows[0].blankEnabled);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Dataset #1:: s1 was blanked using\r\nDataset #5:: BL_b",
                       "Number of points outside the range of the blank were :: \r\nBelow : 1\r\nAbove : 1"}));
    EXPECT_EQ(w.focusTaken, 1);
    EXPECT_EQ(kv::gEditSet, 0);
    EXPECT_EQ(s.Edited, 1.0);
    EXPECT_EQ(w.shownTab, kv::tab::Edit);
    EXPECT_EQ(kv::DataRowFor(0).blankEnabled, false);  // also when the row is rebuilt
}

TEST_F(BlanksTest, CancelOrNoChoiceChangesNothing)
{
    AddSet(w, "s1", 6.0, 0.1, 11);
    AddSet(w, "BL_a", 6.0, 0.1, 11);
    const auto before = kv::gDataSets(0);
    dialogs.answerPopup(1);   // "Cancel"
    dialogs.answerPopup(-1);  // closed without a choice
    kv::cmdBlankData_Click(w, 0);
    EXPECT_TRUE(kv::gBlankCancelled);
    kv::cmdBlankData_Click(w, 0);
    EXPECT_EQ(kv::gSelectedBlank, -1);
    EXPECT_EQ(kv::gDataSets(0), before);
    EXPECT_TRUE(w.rows[0].blankEnabled);
}

TEST_F(BlanksTest, SetWhollyOutsideTheBlankIsRefused)
{
    AddSet(w, "low", 5.0, 0.1, 11);  // 5.0 .. 6.0: its last radius equals the blank's first
    AddSet(w, "BL_a", 6.0, 0.1, 11);
    const auto before = kv::gDataSets(0);
    const auto r = kv::SubtractBlank(0, 1);
    EXPECT_EQ(r.outcome, kv::BlankOutcome::WhollyOutside);
    EXPECT_EQ(r.below, 11);
    EXPECT_EQ(r.above, 0);
    log.clear();
    dialogs.answerPopup(0);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdBlankData_Click(w, 0);
    EXPECT_EQ(dialogs.shown().back().text,
              "Dataset #1:: low lies wholly outside the radius range of the blank Dataset #2:: BL_a.\r\n"
              "The dataset was not blanked.");
    EXPECT_EQ(kv::gDataSets(0), before);  // signal and header unchanged
    EXPECT_TRUE(w.rows[0].blankEnabled);
    EXPECT_TRUE(log.empty());
}

TEST_F(BlanksTest, BlankRadiiMustAscend)
{
    AddSet(w, "s", 6.0, 0.1, 11);
    AddSet(w, "BL_back", 6.0, 0.1, 11);
    kv::gDataSets(1).Radius(5) = 6.0;  // goes back
    const auto before = kv::gDataSets(0);
    dialogs.answerPopup(0);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdBlankData_Click(w, 0);
    EXPECT_EQ(dialogs.shown().back().text,
              "The radii of the blank Dataset #2:: BL_back do not ascend.\r\nThe dataset was not blanked.");
    EXPECT_EQ(kv::gDataSets(0), before);

    // Two equal neighbouring radii are stepped over, never divided by.
    AddSet(w, "BL_flat", 6.0, 0.1, 11, BlankLine);
    kv::gDataSets(2).Radius(1) = 6.0;  // blank radii 6.0, 6.0, 6.2, ...
    const auto r = kv::SubtractBlank(0, 2);
    EXPECT_EQ(r.outcome, kv::BlankOutcome::Subtracted);
    const auto& s = kv::gDataSets(0);
    EXPECT_NEAR(s.Signal(0), 6.0 - BlankLine(6.1), 1e-14);  // at 6.0: the later row of the pair
    EXPECT_NEAR(s.Signal(2), 6.2 - BlankLine(6.2), 1e-14);
}

TEST_F(BlanksTest, PointsAtBlankRadiiAndDeletedPoints)
{
    AddSet(w, "s", 6.0, 0.1, 11, [](double) { return 1.0; });
    AddSet(w, "BL_a", 6.0, 0.1, 11, [](double r) { return std::round(r * 10) * 0.01; });
    kv::gDataSets(0).StdErr(4) = -1.0;
    kv::gDataSets(0).UsePoint(4) = false;
    const auto r = kv::SubtractBlank(0, 1);
    EXPECT_EQ(r.below + r.above, 0);
    const auto& s = kv::gDataSets(0);
    const auto& b = kv::gDataSets(1);
    EXPECT_NEAR(s.Signal(0), 1.0 - b.Signal(0), 1e-15);    // first blank radius
    EXPECT_NEAR(s.Signal(4), 1.0 - b.Signal(4), 1e-15);    // a deleted point is blanked too
    EXPECT_NEAR(s.Signal(10), 1.0 - b.Signal(10), 1e-15);  // last blank radius
}

TEST_F(BlanksTest, MarkIsCutAtTheHeaderWidth)
{
    AddSet(w, "s", 6.0, 0.1, 11);
    AddSet(w, "BL_a", 6.0, 0.1, 11);
    kv::gDataSets(0).Header = std::string(254, 'h');
    dialogs.answerPopup(0);
    kv::cmdBlankData_Click(w, 0);
    EXPECT_EQ(kv::gDataSets(0).Header.str(), std::string(254, 'h') + " B");
}

}  // namespace
