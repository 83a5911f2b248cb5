// Cell text fitting, alignment codes, colours, merged cells and pictures.
// The printer font is 10 points: 120 twips a character, 240 a line; the cell
// padding is 56.7 twips and one printer pixel 2.4 twips (600 dpi).
#include "tests/gridprint/gridprint_fixture.h"

namespace kvtest {
namespace {

using kv::gridprint::CellTextRec;
using kv::gridprint::RecordedOp;

constexpr double kTol = 1e-3;

class CellTextTest : public GridPrintTest {
protected:
    void SetUp() override
    {
        GridPrintTest::SetUp();
        grid = MakeGrid(3, 3);
        gp.SetGridToPrint(grid.get());
    }
    CellTextRec Fit(const std::string& text, double chars, double height = 240)
    {
        CellTextRec rec;
        rec.CellText = text;
        rec.AreaWidth = static_cast<float>(56.7 + chars * 120);
        rec.AreaHeight = static_cast<float>(height);
        return gp.TruncateAndWrapCells(rec);
    }
    std::unique_ptr<kv::gridprint::GridTable> grid;
};

TEST_F(CellTextTest, TruncationCutsAtTheFirstLineBreakAndAtTheWidth)
{
    const struct {
        const char* text;
        double chars;
        const char* want;
    } cases[] = {{"abcd", 4, "abcd"}, {"abcde", 4, "abcd"}, {"ab\rcd", 9, "ab"}, {"ab\ncd", 9, "ab"},
                 {"  ab  ", 9, "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CellTextRec r = Fit(c.text, c.chars);
        EXPECT_EQ(r.LineCount, 0);
        EXPECT_EQ(r.FittedText, c.want);
        EXPECT_NEAR(r.FitWidth, 120.0 * std::string(c.want).size(), kTol);
    }
    const CellTextRec empty = Fit("", 4);
    EXPECT_EQ(empty.FittedText, "");
    EXPECT_EQ(empty.FitHeight, 0);
}

TEST_F(CellTextTest, WrappingBreaksAtBlanksAndCarriageReturns)
{
    grid->SetWordWrap(true);
    const struct {
        const char* text;
        double chars;
        std::vector<std::string> lines;  // one line: FittedText
    } cases[] = {
        {"aa bb cc", 5, {"aa bb", "cc"}},
        {"aa\r\nbb", 9, {"aa", "bb"}},
        {"aa\nbb", 9, {"aabb"}},
        {"aa\r\rbb", 9, {"aa", "", "bb"}},
        {"abcdefghij", 4, {"abcdefghij"}},  // one word wider than the cell stays whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CellTextRec r = Fit(c.text, c.chars, 2000);
        if (c.lines.size() == 1) {
            EXPECT_EQ(r.LineCount, 0);
            EXPECT_EQ(r.FittedText, c.lines[0]);
        } else {
            EXPECT_EQ(r.LineCount, static_cast<int>(c.lines.size()));
            EXPECT_EQ(r.Lines, c.lines);
        }
    }
    // Three lines in a cell that holds two: 3 x 240 > 500 - 4.8; two lines fit.
    const CellTextRec r = Fit("aa bb cc", 2, 500);
    EXPECT_EQ(r.LineCount, 2);
    EXPECT_NEAR(r.FitHeight, 480, kTol);
}

TEST_F(CellTextTest, ARunContinuedFromAnEarlierPageKeepsTheRestOfItsText)
{
    CellTextRec rec;
    rec.CellText = "abcdefgh";
    rec.AreaWidth = 5000;
    rec.AreaHeight = 240;
    rec.PriorWidth = static_cast<float>(56.7 + 3 * 120);
    const CellTextRec r = gp.TruncateAndWrapCells(rec);
    EXPECT_EQ(r.CellText, "defgh");
    EXPECT_EQ(r.PriorWidth, 0);
    EXPECT_EQ(r.AreaWidth, 5000);
}

TEST_F(CellTextTest, AlignmentCodes)
{
    grid->SetColAlignment(0, 7);
    grid->SetColAlignment(1, 9);
    grid->SetColAlignment(2, 9);
    grid->SetText(1, 1, "3.25");
    grid->SetText(2, 1, "2024-05-01");
    grid->SetText(2, 2, "word");
    gp.GetColumnAlignments();
    EXPECT_EQ(gp.ColAlignments[0], 40);
    EXPECT_EQ(gp.ColAlignments[1], 24);
    EXPECT_EQ(gp.ColAlignments[2], 18);
    grid->Cell(1, 1).alignment = 8;
    EXPECT_EQ(gp.GetCellAlignment(1, 1), 72);
    grid->Cell(1, 1).alignment = 0;
    EXPECT_EQ(gp.GetCellAlignment(1, 1), 1);
}

TEST_F(CellTextTest, AGeneralColumnIsJudgedByItsFirstAndLastRowsOnly)
{
    auto tall = MakeGrid(200, 2);
    for (long r = 1; r < 200; ++r) tall->SetText(r, 1, std::to_string(r));
    tall->SetText(60, 1, "word");
    gp.SetGridToPrint(tall.get());
    gp.GetColumnAlignments();
    EXPECT_EQ(gp.ColAlignments[1], 24);
    tall->SetText(50, 1, "word");
    gp.GetColumnAlignments();
    EXPECT_EQ(gp.ColAlignments[1], 18);
}

TEST_F(GridPrintTest, MergedRunDownAColumnPrintsOneBoxWithItsTextOnce)
{
    auto grid = MakeGrid(6, 3);
    grid->SetMergeCells(3);
    grid->SetMergeCol(1, true);
    for (long r = 1; r <= 3; ++r) grid->SetText(r, 1, "A");
    grid->SetText(0, 1, "A");  // heading row: never merges into the data rows
    gp.SetGridToPrint(grid.get());
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    int texts = 0;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Text && op.text == "A") ++texts;
    EXPECT_EQ(texts, 2);  // the heading cell and the run
    bool runBox = false;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Rect && std::abs(op.h - 720) < kTol && std::abs(op.x - 1016.7) < kTol) runBox = true;
    EXPECT_TRUE(runBox);
}

TEST_F(GridPrintTest, MergedRunAlongARowSpansItsColumns)
{
    auto grid = MakeGrid(3, 5);
    grid->SetMergeCells(2);
    grid->SetMergeRow(1, true);
    for (long c = 1; c <= 3; ++c) grid->SetText(1, c, "B");
    gp.SetGridToPrint(grid.get());
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    int texts = 0;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Text && op.text == "B") ++texts;
    EXPECT_EQ(texts, 1);
    bool wide = false;
    for (const RecordedOp& op : printer.ops)
        if (op.kind == RecordedOp::Rect && std::abs(op.w - 3 * 1016.7) < kTol) wide = true;
    EXPECT_TRUE(wide);
}

TEST_F(GridPrintTest, ColoursFollowTheEffectFlags)
{
    auto grid = MakeGrid(3, 3);
    grid->Cell(1, 1).backColor = 0x00FF00;
    grid->Cell(2, 2).backColor = 0;  // black counts as unset
    gp.SetGridToPrint(grid.get());
    gp.SetSetEffects(1 + 2 + 16);
    gp.CountGridPages();
    EXPECT_EQ(gp.GetColours(1, 1).back, 0x00FF00);
    EXPECT_EQ(gp.GetColours(2, 2).back, 0xFFFFFF);
    EXPECT_EQ(gp.GetColours(0, 1).back, grid->backColorFixed);
    gp.Options().PrintBackColours = false;
    gp.Options().ShadeHeadings = true;
    EXPECT_EQ(gp.GetColours(0, 1).back, static_cast<long>(0x8000000Fu - 0x100000000u));
    EXPECT_EQ(gp.GetColours(1, 1).back, 0xFFFFFF);
}

TEST_F(GridPrintTest, CellPicturesArePlacedByTheirAlignmentAndCropped)
{
    auto grid = MakeGrid(2, 2);
    grid->SetRowHeight(1, 600);
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(Qt::red);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    gp.CellPadding = 56.7f;
    const struct {
        int alignment;
        double x, y;  // twips inside the cell at (0, 0), 1016.7 x 600
    } cases[] = {
        {0, 56.7, 2.4},
        // Picture 300 x 150 twips; centre: round(716.7) \ 2 = 358; middle: 450 \ 2 = 225.
        {4, 358, 225},
        // Right bottom: round(1016.7 - 300 - 2.4) = 714; round(600 - 150 - 2.4) = 448.
        {8, 714, 448},
        {12, 56.7, 2.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        printer.ops.clear();
        grid->Cell(1, 1).pictureAlignment = c.alignment;
        grid->SetRow(1);
        grid->SetCol(1);
        gp.PrintCellPicture(pic, 0, 0, 1016.7f, 600);
        ASSERT_EQ(printer.ops.size(), 1u);
        // Device pixels of 2.4 twips: positions are rounded to whole pixels.
        EXPECT_NEAR(printer.ops[0].x, c.x, 1.2);
        EXPECT_NEAR(printer.ops[0].y, c.y, 1.2);
        EXPECT_NEAR(printer.ops[0].w, 300, 1.2);
    }
    // A cell too small crops the picture: room 600 - 56.7 = 543.3 -> 36 pixels
    // wide would fit all 20; 200 twips high -> 13 - 2 = 11 rows fit all 10;
    // 100 twips high -> 6 - 2 = 4 rows.
    printer.ops.clear();
    grid->Cell(1, 1).pictureAlignment = 0;
    gp.PrintCellPicture(pic, 0, 0, 600, 100);
    ASSERT_EQ(printer.ops.size(), 1u);
    EXPECT_NEAR(printer.ops[0].h, 4 * 15, 1.2);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(GridPrintTest, ARunAlongARowAcrossAPageBreakPrintsItsRestOnTheNextPage)
{
    auto grid = MakeGrid(3, 15);
    grid->SetMergeCells(2);
    grid->SetMergeRow(1, true);
    for (long c = 9; c <= 12; ++c) grid->SetText(1, c, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    gp.SetGridToPrint(grid.get());
    gp.SetMergeRule(1 + 4);  // across horizontal page breaks
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    ASSERT_EQ(printer.pagesStarted, 2);
    // Columns 9 and 10 end page 1: 2033.4 - 56.7 = 1976.7 twips hold 16 characters.
    const kv::gridprint::RecordedOp* first = printer.FindText("ABCDEFGHIJKLMNOP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->page, 1);
    EXPECT_NEAR(first->x, 9 * 1016.7 + 56.7, 1e-3);  // left-aligned: the run goes on
    const kv::gridprint::RecordedOp* rest = printer.FindText("QRSTUVWXYZ");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->page, 2);
    EXPECT_NEAR(rest->x, 56.7, 1e-3);
}

TEST_F(GridPrintTest, WithinEachPageARunStopsAtThePageEdge)
{
    auto grid = MakeGrid(3, 15);
    grid->SetMergeCells(2);
    grid->SetMergeRow(1, true);
    for (long c = 8; c <= 11; ++c) grid->SetText(1, c, "AB");
    gp.SetGridToPrint(grid.get());
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    int count = 0;
    for (const auto& op : printer.ops)
        if (op.kind == kv::gridprint::RecordedOp::Text && op.text == "AB") ++count;
    EXPECT_EQ(count, 2);  // one run on each page
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(GridPrintTest, RunsDownAColumnStandOverTheirColumnBesideRepeatedCaptions)
{
    auto grid = MakeGrid(6, 15);
    grid->SetMergeCells(3);
    grid->SetMergeCol(12, true);
    for (long r = 1; r <= 3; ++r) grid->SetText(r, 12, "M");
    gp.SetGridToPrint(grid.get());
    gp.SetTitlePages(1 + 4 + 4096);  // row captions on every page
    gp.SetPageNumbering(1);
    gp.PrintGridAPI();
    // Page 2: caption column 0, then columns 11, 12: column 12 at 2 x 1016.7.
    bool found = false;
    for (const auto& op : printer.ops)
        if (op.kind == kv::gridprint::RecordedOp::Rect && op.page == 2 && std::abs(op.h - 720) < 1e-3) {
            EXPECT_NEAR(op.x, 2 * 1016.7, 1e-3);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(printer.FindText("M")->page, 2);
}

}  // namespace
}  // namespace kvtest

#include <QHeaderView>

#include "gridprint/table_widget_source.h"

namespace kvtest {
namespace {

TEST_F(GridPrintTest, ATableWidgetPrintsWithItsHeadersAsHeadingsAndCaptions)
{
    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({"A", "B"});
    table.setVerticalHeaderLabels({"x", "y"});
    table.setItem(1, 1, new QTableWidgetItem("0.5"));
    table.item(1, 1)->setBackground(QColor(255, 255, 0));
    table.setColumnWidth(0, 64);
    table.setRowHeight(0, 30);
    kv::gridprint::TableWidgetSource source(table);
    EXPECT_EQ(source.Rows(), 3);
    EXPECT_EQ(source.TextMatrix(0, 2), "B");
    EXPECT_EQ(source.TextMatrix(2, 0), "y");
    EXPECT_EQ(source.TextMatrix(2, 2), "0.5");
    EXPECT_EQ(source.ColWidth(1), 64 * 15.0);
    EXPECT_EQ(source.RowHeight(1), 30 * 15.0);
    source.SetRow(2);
    source.SetCol(2);
    EXPECT_EQ(source.CellBackColor(), 0x00FFFF);
    gp.SetGridToPrint(&source);
    gp.SetReportTitle("Cross-Correlation Coefficients");
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.PrintComplete());
    EXPECT_NE(printer.FindText("0.5"), nullptr);
    EXPECT_NE(printer.FindText("B"), nullptr);
}

TEST_F(GridPrintTest, ATableWidgetsFontNameReachesThePrintAsLatinOneLikeEveryText)
{
    QTableWidget table(1, 1);
    table.setFont(QFont(QString::fromUtf8("M\u00E9di\u00E9val")));
    kv::gridprint::TableWidgetSource source(table);
    EXPECT_EQ(source.Font().Name, "M\xE9" "di\xE9" "val");
}

}  // namespace
}  // namespace kvtest
