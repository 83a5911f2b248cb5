// Printers, papers and the keys the dialog's fields accept.
#include "tests/gridprint/gridprint_fixture.h"

#include <QTest>

#include "core/dialogs.h"

namespace kvtest {
namespace {

using kv::gridprint::PrinterChoice;

TEST_F(GridPrintTest, SetPrinterChoosesByIndexNameOrPort)
{
    printer.printerList = {{"Laser One", "LPT1:"}, {"Inkjet", "USB001"}, {"PDF", "FILE:"}};
    const struct {
        PrinterChoice choice;
        int want;
    } cases[] = {
        {PrinterChoice(2L), 2},         {PrinterChoice(3L), 0},
        {PrinterChoice(-1L), 0},        {PrinterChoice(std::string("  inkJET ")), 1},
        {PrinterChoice(std::string("lpt1:")), 0}, {PrinterChoice(std::string("usb001")), 1},
        {PrinterChoice(std::string("nothing")), 0}, {PrinterChoice(), 0},
    };
    auto grid = MakeGrid(3, 3);
    for (const auto& c : cases) {
        printer.SelectPrinter(0);
        gp.SetSetPrinter(c.choice);
        gp.SetGridToPrint(grid.get());
        gp.CountGridPages();
        EXPECT_EQ(printer.CurrentPrinter(), c.want);
        EXPECT_EQ(gp.Window().Panels[0]->text().toStdString(), printer.printerList[static_cast<size_t>(c.want)].deviceName);
    }
}

TEST_F(GridPrintTest, PapersWithoutNamesAreNamedByTheirSize)
{
    printer.paperList = {{"", 9, 2100, 2970}, {"", 256, 1000, 1000}, {"Odd", 25, 1200, 1800}};
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    ASSERT_EQ(gp.PaperList.size(), 4u);
    EXPECT_EQ(gp.PaperList[1].PaperName, "210mm x 297mm");
    EXPECT_EQ(gp.PaperList[2].PaperName, "Custom");
    gp.LocaleMeasure = 1;
    EXPECT_EQ(gp.PaperSizeText(1), "8.27in x 11.69in");
    EXPECT_EQ(gp.MarginStep, 144);
    // A code without a name of its own takes the driver's name for it.
    printer.SetPaperSize(25);
    EXPECT_EQ(gp.CurrentPaperName(), "Odd");
    EXPECT_EQ(kv::gridprint::GridPrinter::PaperNameOfCode(25), "");
    EXPECT_EQ(kv::gridprint::GridPrinter::PaperNameOfCode(30), "Envelope");
}

TEST_F(GridPrintTest, PaperInfoIsPortraitOnALandscapePrinter)
{
    printer.SetOrientation(2);
    const kv::gridprint::PaperInfoRec info = gp.GetPaperInfo();
    EXPECT_NEAR(info.PaperHeight, 15840 / 56.7, 1e-3);
    EXPECT_NEAR(info.PaperWidth, 12240 / 56.7, 1e-3);
    EXPECT_EQ(info.PaperName, "Letter");
    EXPECT_EQ(printer.Orientation(), 2);
}

TEST_F(GridPrintTest, FieldsAcceptOnlyTheirKeys)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    kv::gridprint::P001& w = gp.Window();
    w.show();
    w.TabStrip1->setCurrentIndex(4);
    w.Text1[4]->clear();
    QTest::keyClicks(w.Text1[4], "1.5a");
    EXPECT_EQ(w.Text1[4]->text(), "15");  // millimetres: no point
    gp.LocaleMeasure = 1;
    w.Text1[4]->clear();
    QTest::keyClicks(w.Text1[4], "1.5a");
    EXPECT_EQ(w.Text1[4]->text(), "1.5");
    w.TabStrip1->setCurrentIndex(0);
    w.Text1[8]->setEnabled(true);
    w.Text1[8]->clear();
    QTest::keyClicks(w.Text1[8], "1-3, x5");
    EXPECT_EQ(w.Text1[8]->text(), "1-3,5");
    w.hide();
}

TEST_F(GridPrintTest, PrintAfterAnEditThatChangesThePageCountWarnsFirst)
{
    auto grid = MakeGrid(80, 3);
    gp.SetGridToPrint(grid.get());
    gp.SetAllowDialogue(true);
    int prints = 0;
    onDialog = [&](kv::gridprint::P001& w) {
        // A larger top margin typed but not yet left: the count is stale.
        gp.EditPending = true;
        gp.PageMargins.Top = 8000;
        dialogs.answerMsgBox(kv::mb::OK);
        w.Command1_Click(0);
        EXPECT_EQ(dialogs.shown().back().title, "Page Count Change");
        EXPECT_EQ(dialogs.shown().back().style, 64);
        ++prints;
        w.Command1_Click(0);  // the second Print goes ahead
    };
    gp.PrintGridAPI();
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(printer.pagesStarted, 3);  // 80 rows on 3 pages under a 8000-twip top margin
}

}  // namespace
}  // namespace kvtest
