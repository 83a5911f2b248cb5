// The print run as the recording printer sees it: where titles, page numbers,
// headings and cells land, which pages start, and what a cancel leaves.
//
// Positions are twips from the printable area's top-left corner. With the
// margins at the strips, the margin lines are x0 = y0 = 0 and the right
// margin line is x1 = 11520. A 10-point character is 120 twips wide.
#include "tests/gridprint/gridprint_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "core/dialogs.h"

namespace kvtest {
namespace {

using kv::gridprint::RecordedOp;

constexpr double kTol = 1e-6;

TEST_F(GridPrintTest, PagesGoAcrossFirstThenDownAndNumbersFollowThePages)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.SetPageNumbering(1 + 2 + 16);  // after the first page, top right
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_EQ(gp.PrintProgress(), 4);
    EXPECT_EQ(printer.pagesStarted, 4);
    EXPECT_TRUE(printer.ended);
    // Page 2 is the second page across: columns 11.. of rows 0..60.
    const RecordedOp* cell = printer.FindText("r0c11");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->page, 2);
    EXPECT_NEAR(cell->x, 56.7, kTol);  // left-aligned text: the cell padding
    // Page 3 begins the second row of pages with row 61 at the top margin line.
    cell = printer.FindText("r61c0");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->page, 3);
    EXPECT_NEAR(cell->y, 0, kTol);
    // Page 1 carries no number; page 3's number ends two X widths before the
    // right margin line: 11520 - width("Page: 3XX") = 11520 - 9 x 120.
    EXPECT_EQ(printer.FindText("Page: 1"), nullptr);
    const RecordedOp* number = printer.FindText("Page: 3");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->page, 3);
    EXPECT_NEAR(number->x, 11520 - 9 * 120, kTol);
    EXPECT_NEAR(number->y, 0, kTol);
    // The title stands on page 1 only, at the margin lines; rows start below it.
    const RecordedOp* title = printer.FindText("Report");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->page, 1);
    EXPECT_NEAR(title->x, 0, kTol);
    EXPECT_TRUE(title->font.Bold);
    EXPECT_TRUE(title->font.Underline);
    EXPECT_NEAR(printer.FindText("r0c0")->y, 360, kTol);
    // Grid lines are outlined in the system button-text colour (negative as a Long).
    bool outlined = false;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Rect && op.outlined && op.color == static_cast<long>(0x80000012u - 0x100000000u))
            outlined = true;
    EXPECT_TRUE(outlined);
    // The selection is back where it was; the grid reference is released.
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(gp.Grid(), nullptr);
}

TEST_F(GridPrintTest, PageNumberPositionsAndPageOfTotal)
{
    const struct {
        long bits;
        double x;
        double y;
    } cases[] = {
        // Bottom left, inside the bottom margin: 15120 - 240 - 0 (margin at the strip).
        {1 + 4 + 32 + 256, 0, 15120 - 240},
        // Top centre: (11520 - width("Page: 1 of 1")) / 2 = (11520 - 1440) / 2.
        {1 + 4 + 2048 + 256, (11520 - 1440) / 2.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        printer.ops.clear();
        auto grid = MakeGrid(4, 3);
        gp.SetGridToPrint(grid.get());
        gp.SetPageNumbering(c.bits);
        gp.PrintGridAPI();
        const RecordedOp* number = printer.FindText("Page: 1 of 1");
        ASSERT_NE(number, nullptr);
        EXPECT_NEAR(number->x, c.x, kTol);
        EXPECT_NEAR(number->y, c.y, kTol);
    }
}

TEST_F(GridPrintTest, CentredTitleOverFourPagesAcrossIsSplitOverTheMiddlePages)
{
    auto grid = MakeGrid(4, 40);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("ABCDE");
    gp.SetTitlePages(1 + 16 + 128);  // once each row of pages, centred
    gp.SetPageNumbering(1);          // no page numbers
    gp.PrintGridAPI();
    EXPECT_EQ(printer.pagesStarted, 4);
    const RecordedOp* left = printer.FindText("AB");
    const RecordedOp* right = printer.FindText("CDE");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->page, 2);
    EXPECT_NEAR(left->x, 11520 - 4 * 120, kTol);  // ends two X widths before x1
    EXPECT_EQ(right->page, 3);
    EXPECT_NEAR(right->x, 0, kTol);
    EXPECT_EQ(printer.FindText("ABCDE"), nullptr);
}

TEST_F(GridPrintTest, CentredTitleIsCentredBetweenTheMarginLines)
{
    auto grid = MakeGrid(4, 3);
    gp.SetMarginUnits(1);
    gp.SetLeftMargin(1800);  // x0 = 1800 - 360 = 1440; U = 11520 - 1440
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Title");
    gp.SetTitlePages(1 + 4 + 128);
    gp.PrintGridAPI();
    const RecordedOp* title = printer.FindText("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->x, 1440 + (10080 - 600) / 2.0, kTol);
}

TEST_F(GridPrintTest, RepeatedHeadingsAndSubTitles)
{
    auto grid = MakeGrid(150, 3);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.SetSubHeadings({"first sub", "second sub"});
    gp.SetSubHeadJustify(3);                 // right
    gp.SetTitlePages(1 + 8 + 512);           // all pages, headings repeated
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    EXPECT_EQ(printer.pagesStarted, 3);
    // Title 360 + two sub-title lines 480: the block 840, then (15120 - 840) /
    // 240 = 59.5: rows 0..58 on page 1. Later pages: title and sub-titles
    // again (840), heading row 0, then rows from 59.
    std::vector<RecordedOp> page2 = printer.TextsOn(2);
    const RecordedOp* heading = nullptr;
    const RecordedOp* firstRow = nullptr;
    for (const RecordedOp& op : page2) {
        if (op.text == "r0c1") heading = &op;
        if (op.text == "r59c1") firstRow = &op;
    }
    ASSERT_NE(heading, nullptr);
    EXPECT_NEAR(heading->y, 840, kTol);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_NEAR(firstRow->y, 840 + 240, kTol);
    const RecordedOp* sub = printer.FindText("second sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_NEAR(sub->x, 11520 - (2 * 120 + 10 * 120), kTol);
    // The title's line end moves one line (240); its block reserves 1.5 lines.
    EXPECT_NEAR(sub->y, 240 + 240, kTol);
    // The sub-titles are cleared at the end of the run.
    EXPECT_TRUE(gp.Settings().SubHeadings.empty());
}

TEST_F(GridPrintTest, APageListPrintsOnlyItsPagesAndTheFirstPrintedPageStartsNoNewSheet)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.PageList = {3};
    // The page list is emptied by the options initialisation: set it in the dialog.
    onDialog = [](kv::gridprint::P001& w) {
        w.Option2[2]->setChecked(true);
        w.Text1[8]->setText("3");
        w.Text1_LostFocus(8);
        w.Command1_Click(0);
    };
    gp.SetAllowDialogue(true);
    gp.PrintGridAPI();
    EXPECT_EQ(gp.PrintProgress(), 1);
    EXPECT_EQ(printer.pagesStarted, 1);
    EXPECT_NE(printer.FindText("r61c0"), nullptr);
    EXPECT_EQ(printer.FindText("r0c0"), nullptr);
}

TEST_F(GridPrintTest, CancelInTheDialogPrintsNothingAndRestoresTheSelection)
{
    auto grid = MakeGrid(10, 5);
    grid->SetRow(3);
    grid->SetCol(2);
    grid->SetRowSel(1);
    grid->SetColSel(4);
    gp.SetGridToPrint(grid.get());
    gp.SetAllowDialogue(true);
    onDialog = [](kv::gridprint::P001& w) { QTest::mouseClick(w.Command1[1], Qt::LeftButton); };
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_EQ(gp.PrintProgress(), 0);
    EXPECT_TRUE(printer.ops.empty());
    EXPECT_FALSE(printer.ended);
    // Restored with its anchor at the top left.
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->RowSel(), 3);
    EXPECT_EQ(grid->ColSel(), 4);
}

TEST_F(GridPrintTest, EscapeInTheDialogCancelsTheRun)
{
    auto grid = MakeGrid(10, 5);
    gp.SetGridToPrint(grid.get());
    gp.SetAllowDialogue(true);
    onDialog = [](kv::gridprint::P001& w) {
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
    };
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_TRUE(printer.ops.empty());
    EXPECT_FALSE(gp.Window().isVisible());
}

TEST_F(GridPrintTest, NUpPrintsSectionsSideBySide)
{
    auto grid = MakeGrid(300, 2);
    gp.SetGridToPrint(grid.get());
    gp.SetReportTitle("Report");
    gp.SetMultiColumnPrint(1);
    gp.SetPageNumbering(1 + 4 + 16 + 256);
    gp.PrintGridAPI();
    EXPECT_EQ(printer.pagesStarted, 2);
    // Section 2 of sheet 1 starts with row 61, offset by 2033.4 + 373 twips.
    const RecordedOp* cell = printer.FindText("r61c0");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->page, 1);
    EXPECT_NEAR(cell->x, 2033.4 + 373 + 56.7, 1e-3);
    EXPECT_NEAR(cell->y, 360, kTol);
    EXPECT_NE(printer.FindText("Page: 2 of 2"), nullptr);
}

TEST_F(GridPrintTest, NoPrinterShowsThePrinterProblemMessage)
{
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    printer.usable = false;
    dialogs.answerMsgBox(kv::mb::OK);
    gp.PrintGridAPI();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Printer Problems");
    EXPECT_EQ(dialogs.shown()[0].style, 16);
    EXPECT_EQ(dialogs.shown()[0].text,
              "This program encountered a problem when checking\non the default printer for your system.\n"
              "The Error Code was: 484\nProblem getting printer information from the system. Make sure the printer is set up correctly.\n\nThis problem must be corrected before printing can continue.");
    EXPECT_FALSE(gp.PrintComplete());
}

TEST_F(GridPrintTest, AFailureWhilePrintingAsksOnceAndDropsTheJob)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.PrintGridAPI();
    ASSERT_TRUE(printer.ended);
    // A run after the grid reference was released (no grid): reported once
    // as an unexpected error, nothing printed.
    printer.ops.clear();
    printer.ended = false;
    dialogs.answerMsgBox(kv::mb::Abort);
    gp.PrintGridAPI();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Unexpected Error");
    EXPECT_EQ(dialogs.shown()[0].style, 50);
    EXPECT_EQ(dialogs.shown()[0].text.rfind("Unexpected Error Occured.\nPlease note details.\n", 0), 0u);
    EXPECT_NE(dialogs.shown()[0].text.find("\nin Sub:PrintGrid"), std::string::npos);
    EXPECT_FALSE(printer.ended);
    EXPECT_TRUE(printer.ops.empty());
}

TEST_F(GridPrintTest, ParsePageListTable)
{
    const struct {
        const char* text;
        std::vector<long> want;
    } cases[] = {{"1-3,5", {1, 2, 3, 5}}, {"5-3", {5, 3}},      {"2,2", {2, 2}}, {"1-3-5", {1, 3, 4, 5}},
                 {"-4", {4}},             {"a", {}},            {"", {}},        {"1 2", {1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gp.ParsePageList(c.text), c.want);
        EXPECT_EQ(gp.PageListCount, static_cast<long>(c.want.size()));
    }
}

TEST_F(GridPrintTest, ParsePageListRefusesNumbersAndRangesBeyondItsLimits)
{
    dialogs.answerMsgBox(kv::mb::Abort);
    dialogs.answerMsgBox(kv::mb::Abort);
    EXPECT_THROW(gp.ParsePageList("99999999999"), kv::gridprint::AbortError);
    EXPECT_THROW(gp.ParsePageList("1-2000000000"), kv::gridprint::AbortError);
    EXPECT_EQ(gp.PageListCount, 0);
    EXPECT_NE(dialogs.shown()[0].text.find("Overflow\nin Function:ParsePageList"), std::string::npos);
}

TEST_F(GridPrintTest, SettingsTable)
{
    gp.SetPrintCopies(0);
    EXPECT_EQ(gp.Settings().PrintCopies, 1);
    gp.SetPrintCopies(-5);
    EXPECT_EQ(gp.Settings().PrintCopies, 1);
    gp.SetPrintCopies(2);
    EXPECT_EQ(gp.Settings().PrintCopies, 2);
    gp.SetRequestPagesWide(-3);
    gp.SetRequestPagesHigh(2);
    gp.SetSetPages(true);
    EXPECT_FALSE(gp.SetPages());
    gp.SetTitleFontSize(2);
    EXPECT_EQ(gp.Settings().TitleFont->Size, 16);
    auto grid = MakeGrid(2, 2);
    gp.SetGridToPrint(grid.get());
    gp.SetTitleFontSize(0.5);
    EXPECT_EQ(gp.Settings().TitleFont->Size, 10);
    gp.SetTitleFontSize(5);
    EXPECT_EQ(gp.Settings().TitleFont->Size, 30);
    gp.SetPrintLimits(7, 8, 9, 10);
    gp.SetPrintLimits(-1, 5, 2, 1);
    EXPECT_EQ(gp.Settings().FirstLimitCol, 7);
    EXPECT_EQ(gp.Settings().LastLimitCol, 5);
    EXPECT_EQ(gp.Settings().FirstLimitRow, 2);
    EXPECT_EQ(gp.Settings().LastLimitRow, 10);
    EXPECT_EQ(kv::gridprint::GridPrinter::NumericOnly('a', ",-"), 0);
    EXPECT_EQ(kv::gridprint::GridPrinter::NumericOnly(',', ",-"), ',');
    EXPECT_EQ(kv::gridprint::GridPrinter::NumericOnly('.'), 0);
    EXPECT_EQ(kv::gridprint::GridPrinter::NumericOnly(8), 8);
    EXPECT_THROW(gp.SetSubHeadJustify(40000), kv::RuntimeError);
}

TEST_F(GridPrintTest, PrintGridWithNoSettingsPrintsWithoutTheDialog)
{
    auto grid = MakeGrid(4, 3);
    gp.PrintGrid(*grid, 0, "Title", 0);
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_EQ(gp.Settings().SetEffects, 32);
    EXPECT_EQ(gp.Settings().PageNumbering, 19);
    EXPECT_EQ(gp.Heading.TitlePlacement, 0);  // omitted
    EXPECT_EQ(printer.FindText("Title"), nullptr);
    EXPECT_TRUE(gp.Settings().TitleFont->Bold);
    // Shaded headings without grid lines: every cell filled, no outline.
    bool filled = false;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Rect) {
            filled = true;
            EXPECT_FALSE(op.outlined);
        }
    EXPECT_TRUE(filled);
}

}  // namespace
}  // namespace kvtest
