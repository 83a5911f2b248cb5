// Measurement and pagination against page tables worked out by hand.
//
// The recording printer's printable area is 11520 x 15120 twips; with the
// margins at the strips (360 twips each, already outside the printable area)
// all of it is available. A grid column of 960
// twips is measured as 960 + 56.7 = 1016.7; a row is 240 twips. A title in a
// 10-point font is 1.5 x 240 = 360 twips high.
#include "tests/gridprint/gridprint_fixture.h"

namespace kvtest {
namespace {

using kv::gridprint::PageSpan;

constexpr double kTol = 1e-6;

void ExpectSpans(const std::vector<PageSpan>& spans, const std::vector<PageSpan>& want)
{
    ASSERT_EQ(spans.size(), want.size() + 1);  // entry 0 holds nothing
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(spans[i + 1].First, want[i].First);
        EXPECT_EQ(spans[i + 1].Last, want[i].Last);
        EXPECT_NEAR(spans[i + 1].Extent, want[i].Extent, 1e-3);  // caption widths are single precision
    }
}

TEST_F(GridPrintTest, WideAndTallGridCutsIntoColumnAndRowPages)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.CountGridPages();
    EXPECT_EQ(gp.RequestPagesWide(), 2);
    EXPECT_EQ(gp.RequestPagesHigh(), 2);
    // 11 columns of 1016.7 (11183.7) fit 11520; the 12th would not.
    ExpectSpans(gp.ColPages, {{0, 10, 11 * 1016.7}, {11, 14, 4 * 1016.7}});
    // Title 360, then (15120 - 360) / 240 = 61.5: 61 rows on the first page;
    // later pages reserve nothing (title on the first page only).
    ExpectSpans(gp.RowPages, {{0, 60, 360 + 61 * 240.0}, {61, 79, 19 * 240.0}});
    EXPECT_EQ(gp.VisibleCols, 15);
    EXPECT_NEAR(gp.MaxColWidth, 1016.7, kTol);
    EXPECT_FALSE(gp.SetPages());
}

TEST_F(GridPrintTest, RepeatedHeadingsAndTitleReserveTheirBlockOnLaterPages)
{
    auto grid = MakeGrid(150, 3);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.SetTitlePages(1 + 8 + 512);  // title on all pages, headings repeated
    gp.CountGridPages();
    EXPECT_NEAR(gp.Heading.TitleHeight, 360, kTol);
    EXPECT_NEAR(gp.Heading.RepeatBlockHeight, 360 + 240, kTol);
    // Page 1: 61 rows; later pages (15120 - 600) / 240 = 60.5: 60 rows.
    ExpectSpans(gp.RowPages, {{0, 60, 360 + 61 * 240.0}, {61, 120, 600 + 60 * 240.0}, {121, 149, 600 + 29 * 240.0}});
    EXPECT_EQ(gp.RequestPagesWide(), 1);
}

TEST_F(GridPrintTest, HiddenRowsAndColumnsTakeNoRoomAndTrailingHiddenColumnsMakeNoPage)
{
    auto grid = MakeGrid(10, 14);
    grid->SetRowHeight(3, 30);   // exactly two screen pixels: hidden
    grid->SetColWidth(2, 31);    // one twip more: visible
    for (long c = 11; c < 14; ++c) grid->SetColWidth(c, 0);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    EXPECT_EQ(gp.RowHeights[3], 0);
    EXPECT_NEAR(gp.ColWidths[2], 31 + 56.7, kTol);
    EXPECT_EQ(gp.VisibleRows, 9);
    EXPECT_EQ(gp.LastCol, 10);
    // 10 wide columns and one narrow: 0..9 make 9 x 1016.7 + 87.7 = 9237.7,
    // column 10 brings 10254.4; all fit 11520, so one page across.
    EXPECT_EQ(gp.RequestPagesWide(), 1);
}

TEST_F(GridPrintTest, SeveralSectionsOnOneSheet)
{
    auto grid = MakeGrid(320, 2);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.CountGridPages();
    // 11520 / (2033.4 + 373) = 4.79: four sections side by side.
    ASSERT_EQ(gp.RequestSectionsWide(), 4);
    EXPECT_EQ(gp.RequestSectionsHigh(), 2);
    const auto& s = gp.NupSections;
    // Sheet 1 below the 360-twip title: 61 rows per section.
    EXPECT_EQ(s[1][1].First, 0);
    EXPECT_EQ(s[1][1].Last, 60);
    EXPECT_EQ(s[2][1].First, 61);
    EXPECT_EQ(s[2][1].Last, 121);
    EXPECT_EQ(s[4][1].Last, 243);
    // Sheet 2 reserves no title: 15120 / 240 = 63 rows per section.
    EXPECT_EQ(s[1][2].First, 244);
    EXPECT_EQ(s[1][2].Last, 306);
    EXPECT_EQ(s[2][2].First, 307);
    EXPECT_EQ(s[2][2].Last, 319);
}

TEST_F(GridPrintTest, FewRowsShrinkTheSectionCount)
{
    auto grid = MakeGrid(100, 2);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.CountGridPages();
    EXPECT_EQ(gp.RequestSectionsWide(), 2);
    EXPECT_EQ(gp.RequestSectionsHigh(), 1);
}

TEST_F(GridPrintTest, ARowExactlyFillingThePageStaysOnIt)
{
    auto grid = MakeGrid(3, 2, 0, 0);
    // 15120 - 360 title = 14760 = 240 + 240 + 14280.
    grid->SetRowHeight(2, 14280);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.CountGridPages();
    EXPECT_EQ(gp.RequestPagesHigh(), 1);
}

TEST_F(GridPrintTest, AColumnTooWideForAPageBesideRowCaptionsStillEndsTheCut)
{
    // Captions of 6000 twips repeated on every page; data columns of 6000:
    // a later page cannot hold a caption and a column, yet the cut ends with
    // one column per page.
    auto grid = MakeGrid(4, 4, 1, 1);
    for (long c = 0; c < 4; ++c) grid->SetColWidth(c, 6000);
    gp.SetGridToPrint(grid.get());
    gp.SetTitlePages(1 + 4 + 4096);
    gp.CountGridPages();
    EXPECT_EQ(gp.RequestPagesWide(), 4);
    ExpectSpans(gp.ColPages, {{0, 0, 6056.7}, {1, 1, 12113.4}, {2, 2, 12113.4}, {3, 3, 12113.4}});
}

TEST_F(GridPrintTest, PrintLimitsForColumnsOnlyKeepRowZero)
{
    auto grid = MakeGrid(10, 10);
    gp.SetGridToPrint(grid.get());
    gp.SetPrintLimits(2, 4, -1, -2);
    gp.CountGridPages();
    EXPECT_EQ(gp.FirstCol, 2);
    EXPECT_EQ(gp.LastCol, 4);
    EXPECT_EQ(gp.FirstRow, 0);
    EXPECT_EQ(gp.LastRow, 0);
}

TEST_F(GridPrintTest, CallerMarginsTurnWithTheOrientationAndRiseToTheStrips)
{
    auto grid = MakeGrid(3, 3);
    gp.SetMarginUnits(1);
    gp.SetTopMargin(1440);
    gp.SetBottomMargin(720);
    gp.SetLeftMargin(360);
    gp.SetRightMargin(180);
    gp.SetPrinterOrientation(2);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    // Portrait margins on a landscape page: top 360, right 1440, bottom 180
    // (raised to the 360 strip), left 720.
    EXPECT_NEAR(gp.PageMargins.Top, 360, kTol);
    EXPECT_NEAR(gp.PageMargins.Right, 1440, kTol);
    EXPECT_NEAR(gp.PageMargins.Bottom, 360, kTol);
    EXPECT_NEAR(gp.PageMargins.Left, 720, kTol);
}

TEST_F(GridPrintTest, MarginUnitsConvertToTwips)
{
    const struct {
        long units;
        double want;
    } cases[] = {{5, 1440}, {6, 56.7}, {1, 1}, {2, 20}};
    for (const auto& c : cases) {
        gp.SetMarginUnits(c.units);
        gp.SetTopMargin(1);
        auto grid = MakeGrid(2, 2);
        gp.SetGridToPrint(grid.get());
        gp.SetMarginUnits(c.units);
        gp.CountGridPages();
        SCOPED_TRACE(c.units);
        // The margin never lies inside the 360-twip strip.
        EXPECT_NEAR(gp.PageMargins.Top, std::max(c.want, 360.0), 1e-3);
    }
}

TEST_F(GridPrintTest, ScaleToFitGivesTheFontSizeTheLayoutNeeds)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.CountGridPages();
    gp.PagesWideUsed = 1;
    gp.PagesHighUsed = 1;
    // Needed width: (56.7 + 15250.5) x 11520 / 11520 = 15307.2, factor
    // 1.32875 on 11520; height: (360 + 56.7 + 56.7 + 19200) x 15120 / 15120 =
    // 19673.4, factor 1.30115 on 15120. The sample's width limits: 10 pt ->
    // 7.5 pt (7.5 x 1.32875 = 9.97 fits, 7.6 x 1.32875 = 10.10 does not).
    const double size = gp.CalcScaleFactors(false);
    EXPECT_NEAR(size, 7.5, 1e-4);
    EXPECT_TRUE(gp.FontReadable());
    // Proportional compression stretches the height by the width factor too:
    // 1.30115 x 1.32875 = 1.72890, so 5.7 pt (5.7 x 1.72890 = 9.85; 5.8 -> 10.03).
    gp.SetProportionalCompression(true);
    EXPECT_NEAR(gp.CalcScaleFactors(false), 5.7, 1e-4);
}

TEST_F(GridPrintTest, UnreadableScaleWithoutDialogPrintsNothing)
{
    auto grid = MakeGrid(2000, 60);
    gp.SetGridToPrint(grid.get());
    gp.SetRequestPagesWide(1);
    gp.SetRequestPagesHigh(1);
    gp.SetSetPages(true);
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_FALSE(gp.SetPages());
    EXPECT_TRUE(printer.ops.empty());
    EXPECT_FALSE(printer.ended);
}

TEST_F(GridPrintTest, NoPrinterLeavesThePageCountsAtZeroWithoutAMessage)
{
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    gp.SetRequestPagesWide(4);
    printer.usable = false;
    gp.CountGridPages();
    EXPECT_EQ(gp.RequestPagesWide(), 0);
    EXPECT_EQ(gp.RequestPagesHigh(), 0);
    EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace kvtest
