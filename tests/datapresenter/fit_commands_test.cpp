#include <gtest/gtest.h>

#include "core/format.h"
#include "datapresenter/fit_commands.h"
#include "tests/fit/fit_fixture.h"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

class FitSetupTest : public FitTest {
protected:
    void Sets(int count)
    {
        for (int i = 0; i < count; ++i) AddSet(RawSet{.name = "S" + std::to_string(i), .radius = {6.0}, .signal = {0.1}});
    }
};

TEST_F(FitSetupTest, TickedSetsInDataSetOrderWithoutGaps)
{
    Sets(4);
    window.useData = {false, true, false, true};
    window.model = 7;
    gUseMassCons = gCalcLoadConc = gConstrainKRatios = true;
    ASSERT_TRUE(SetupFitSelection());
    EXPECT_EQ(gNumSets, 2);
    EXPECT_EQ(gFitSetIndex(0), 1);
    EXPECT_EQ(gFitSetIndex(1), 3);
    EXPECT_EQ(gFitModel, 7);
    EXPECT_TRUE(gHeteroModel);
    EXPECT_FALSE(gUseMassCons || gCalcLoadConc || gConstrainKRatios);
    EXPECT_EQ(window.resultCommands, std::vector<bool>{false});
    EXPECT_TRUE(dialogs.shown().empty());
    // The global boxes show gFitParams in display units.
    EXPECT_EQ(window.globalTexts.size(), 9u);
    EXPECT_EQ(window.globalTexts[GlobalText::N1mer], FormatForDisplay(gFitParams.N1mer));
}

TEST_F(FitSetupTest, SecondSetupUnlinksEveryRowAndResetsCellGeometry)
{
    Sets(3);
    ASSERT_TRUE(SetupFitSelection());
    gLinkTo(2) = 1;
    gCellType(1) = 4;
    ASSERT_TRUE(SetupFitSelection());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(gLinkTo(r), r);
        EXPECT_EQ(gCellType(r), 0);
    }
    EXPECT_EQ(gLinkTo.ubound(), 2);
}

TEST_F(FitSetupTest, NoTickedSetShowsTheMessageAndLeavesTheRest)
{
    Sets(2);
    ASSERT_TRUE(SetupFitSelection());
    window.useData = {false, false};
    dialogs.answerMsgBox(mb::OK);
    EXPECT_FALSE(SetupFitSelection());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No datasets were chosen to be fitted!");
    EXPECT_EQ(dialogs.shown()[0].title, "No Sets Chosen");
    EXPECT_EQ(dialogs.shown()[0].style, mb::OKOnly);
    EXPECT_EQ(gNumSets, 0);
    EXPECT_EQ(gLinkTo.ubound(), 1);  // kept from the earlier set-up
}

TEST_F(FitSetupTest, MoreThan101TickedSetsAreRefused)
{
    Sets(102);
    dialogs.answerMsgBox(mb::OK);
    EXPECT_FALSE(SetupFitSelection());
    EXPECT_EQ(gNumSets, 0);
}

TEST_F(FitSetupTest, NamesAreTrimmedInTheRecordAndShortenedForDisplay)
{
    AddSet(RawSet{.name = "   LEADING", .radius = {6.0}, .signal = {0.1}});
    ASSERT_TRUE(SetupFitSelection());
    EXPECT_EQ(std::string(std::string_view(gDataSets(0).FileName)).substr(0, 8), "LEADING ");
    EXPECT_EQ(FitRowNameText("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(FitRowNameText("ABCDEFGHIJKLMNOPQ"), "...DEFGHIJKLMNOPQ");
    EXPECT_EQ(FitRowNameText("\\u27979?BCDEFGHIJKLMNOP"), "\\u27979?BCDEFGHIJKLMNOP");  // 16 characters
    EXPECT_EQ(FitRowNameText("ABC\\u27979?EFGHIJKLMNOPQ"), "...\\u27979?EFGHIJKLMNOPQ");  // 17: the last 14
}

TEST_F(FitSetupTest, DisplayTexts)
{
    EXPECT_EQ(TemperatureText(20.0f), "20");
    EXPECT_EQ(TemperatureText(19.5f), "19.5");
    gFitParams.LnK1 = 2.302585;
    gKFormat = 1;
    EXPECT_EQ(GlobalDisplayTexts()[static_cast<int>(GlobalText::LnK1)], "1.0000");
    gKFormat = 2;
    EXPECT_EQ(GlobalDisplayTexts()[static_cast<int>(GlobalText::LnK1)], "10.0000");
    gFitParams.LnK1 = 800;  // e^800 is beyond a Double
    EXPECT_EQ(GlobalDisplayTexts()[static_cast<int>(GlobalText::LnK1)], "n/a");
    gKFormat = 3;
    EXPECT_EQ(GlobalDisplayTexts()[static_cast<int>(GlobalText::LnK1)], "");
}

TEST_F(FitSetupTest, NothingChangesWhileAFitIsBusy)
{
    Sets(2);
    FitBusyScope busy;
    EXPECT_FALSE(SetupFitSelection());
    EXPECT_EQ(gNumSets, 0);
    EXPECT_EQ(gFitModel, -1);
}

}  // namespace
