// The "Print Options" dialog: its initialisation from the option bits and its
// commands, driven offscreen.
#include "tests/gridprint/gridprint_fixture.h"

#include <QGroupBox>
#include <QStatusBar>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "gridprint/pdf_surface.h"

namespace kvtest {
namespace {

using kv::gridprint::P001;

class DialogTest : public GridPrintTest {
protected:
    void SetUp() override
    {
        GridPrintTest::SetUp();
        grid = MakeGrid(80, 15);
        gp.SetGridToPrint(grid.get());
        gp.SetAllowDialogue(true);
    }
    // Initialises the dialog and counts the pages as the run does before it
    // shows the dialog.
    P001& Initialised()
    {
        gp.CountGridPages();
        gp.CountPages(true);
        return gp.Window();
    }
    std::unique_ptr<kv::gridprint::GridTable> grid;
};

TEST_F(DialogTest, DefaultsSeedTheControls)
{
    P001& w = Initialised();
    EXPECT_EQ(gp.Settings().TitlePages, 3141);
    EXPECT_EQ(gp.Settings().SetEffects, 99);
    EXPECT_EQ(gp.Settings().PageNumbering, 19);
    EXPECT_TRUE(w.Option3[1]->isChecked());
    EXPECT_TRUE(w.Option4[1]->isChecked());
    EXPECT_EQ(w.Combo1[1]->currentIndex(), 0);
    EXPECT_EQ(w.Combo1[1]->currentText(), "Top Right");
    // Effects 99: grid lines and shading ticked, line colours enabled but
    // unticked, text and background colours unticked, pictures off.
    EXPECT_TRUE(w.Check1[2]->isChecked());
    EXPECT_TRUE(w.Check1[3]->isEnabledTo(&w));
    EXPECT_FALSE(w.Check1[3]->isChecked());
    EXPECT_FALSE(w.Check1[1]->isChecked());
    EXPECT_FALSE(w.Check1[0]->isChecked());
    EXPECT_TRUE(w.Check1[9]->isChecked());
    EXPECT_FALSE(w.Check1[13]->isChecked());
    EXPECT_TRUE(gp.Options().PrintCellFonts);
    EXPECT_TRUE(gp.Options().PrintGridLines && gp.Options().ShadeHeadings);
    // A grid that does not merge hides the merged-cells frame.
    EXPECT_TRUE(w.Frame1[14]->isHidden());
    EXPECT_FALSE(w.Option2[1]->isEnabledTo(&w));
    EXPECT_EQ(w.Label1[1]->text(), "2 Sheets Wide");
    EXPECT_EQ(w.Label1[2]->text(), "2 Sheets High");
    EXPECT_EQ(w.Panels[1]->text(), "Pages: 4");
    EXPECT_EQ(w.findChild<QCheckBox*>("Check1_4"), w.Check1[4]);
}

TEST_F(DialogTest, OptionBitsTable)
{
    const struct {
        long titlePages, pageNumbering;
        int placement, mode, location, justify;
    } cases[] = {
        {1 + 8 + 16, 3, 4, 1, 0, 0},
        {1 + 4 + 256, 1 + 4 + 16 + 128, 1, 2, 5, 2},
        {1 + 32 + 128, 1 + 8 + 2048, 3, 0, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titlePages);
        gp.SetTitlePages(c.titlePages);
        gp.SetPageNumbering(c.pageNumbering);
        P001& w = Initialised();
        EXPECT_TRUE(w.Option3[static_cast<size_t>(c.placement)]->isChecked());
        EXPECT_EQ(gp.Heading.TitlePlacement, c.placement);
        EXPECT_EQ(gp.Options().PageNumberMode, c.mode);
        EXPECT_EQ(gp.Options().PageNumberPos, c.location);
        EXPECT_EQ(w.Combo1[1]->currentIndex(), c.location);
        EXPECT_EQ(gp.Heading.TitleJustify, c.justify);
    }
}

TEST_F(DialogTest, BackgroundColoursDisableShading)
{
    gp.SetSetEffects(1 + 16 + 32);
    P001& w = Initialised();
    EXPECT_TRUE(w.Check1[0]->isChecked());
    EXPECT_FALSE(w.Check1[9]->isEnabledTo(&w));
    EXPECT_TRUE(w.Check1[9]->isChecked());
    EXPECT_TRUE(gp.Options().ShadeHeadings);
}

TEST_F(DialogTest, EffectCheckBoxesDependOnEachOther)
{
    gp.SetSetEffects(1 + 2 + 4 + 32);
    P001& w = Initialised();
    w.show();
    w.TabStrip1->setCurrentIndex(3);  // "Effects"
    EXPECT_EQ(w.CurrentFrame, 8);
    EXPECT_TRUE(w.Check1[2]->isVisible());
    QTest::mouseClick(w.Check1[2], Qt::LeftButton, {}, QPoint(8, 10));  // grid lines off
    EXPECT_FALSE(gp.Options().PrintGridLines);
    EXPECT_FALSE(w.Check1[3]->isEnabled());
    EXPECT_FALSE(gp.Options().PrintGridLineColours);
    EXPECT_TRUE(w.Check1[3]->isChecked());
    w.Check1[2]->setChecked(true);
    EXPECT_TRUE(gp.Options().PrintGridLineColours);
    w.Check1[0]->setChecked(true);  // background colours on: shading off
    EXPECT_FALSE(gp.Options().ShadeHeadings);
    w.Check1[0]->setChecked(false);
    EXPECT_TRUE(gp.Options().ShadeHeadings);
    w.Check1[13]->setChecked(true);
    EXPECT_TRUE(gp.ProportionalCompression());
    w.Check1[13]->setChecked(false);
    EXPECT_TRUE(gp.ProportionalCompression());
    w.hide();
}

TEST_F(DialogTest, SelectionRuleOffersTheSelectedRange)
{
    const struct {
        long rule;
        bool enabled, chosen;
    } cases[] = {{2, false, false}, {4, true, false}, {4 + 8, true, true}, {4 + 16, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        grid->SetRow(2);
        grid->SetCol(1);
        grid->SetRowSel(5);  // several rows of one column
        gp.SetSelectionPrintRule(c.rule);
        P001& w = Initialised();
        EXPECT_EQ(w.Option2[1]->isEnabledTo(&w), c.enabled);
        EXPECT_EQ(gp.Options().PrintSelectedRange, c.chosen);
    }
}

TEST_F(DialogTest, PagesPrefillTheListAndTheReadOutCountsIt)
{
    P001& w = Initialised();
    w.Option2[2]->setChecked(true);
    EXPECT_EQ(w.Text1[8]->text(), "1-4");
    w.Text1[8]->setText("1,3-4");
    w.Text1_LostFocus(8);
    EXPECT_EQ(gp.PageList, (std::vector<long>{1, 3, 4}));
    EXPECT_EQ(w.Panels[1]->text(), "Pages: 3 of 4");
    dialogs.answerMsgBox(kv::mb::OK);
    w.Text1[8]->setText(",");
    w.Text1_LostFocus(8);
    EXPECT_TRUE(gp.PageList.empty());
    EXPECT_EQ(dialogs.shown().back().title, "Selected Pages");
    EXPECT_EQ(dialogs.shown().back().text, "Selected page range invalid, please try again.");
}

TEST_F(DialogTest, SheetFieldsAndSpinButtonsStayWithinTheirLimits)
{
    P001& w = Initialised();
    w.Option1[1]->setChecked(true);
    w.Text1[0]->setText("");
    w.Text1_LostFocus(0);
    EXPECT_EQ(w.Text1[0]->text(), "1");
    w.Text1[0]->setText("9");
    w.Text1_LostFocus(0);
    EXPECT_EQ(w.Text1[0]->text(), "2");
    EXPECT_EQ(gp.PagesWideUsed, 2);
    w.UpDown1_UpClick(0);
    EXPECT_EQ(w.Text1[0]->text(), "2");
    w.UpDown1_DownClick(0);
    w.UpDown1_DownClick(0);
    EXPECT_EQ(w.Text1[0]->text(), "1");
    w.Text1[2]->setText("");
    w.UpDown1_UpClick(2);
    EXPECT_EQ(w.Text1[2]->text(), "1");
    w.Text1[2]->setText("x");
    w.UpDown1_UpClick(2);
    EXPECT_EQ(w.Text1[2]->text(), "2");
    EXPECT_EQ(w.Panels[2]->text(), "Copies: 2");
}

TEST_F(DialogTest, MarginStepsStopAtTheStripAndMarkTheMarginsExplicit)
{
    P001& w = Initialised();
    gp.PageMargins.Top = 360 + 20;
    w.UpDown1_DownClick(3);
    EXPECT_NEAR(gp.PageMargins.Top, 360, 1e-9);
    w.UpDown1_DownClick(3);
    EXPECT_NEAR(gp.PageMargins.Top, 360, 1e-9);
    EXPECT_TRUE(gp.PageMargins.SetByCaller);
    // A typed margin that is not a number goes back to the strip.
    gp.PageMargins.Top = 1000;
    EXPECT_TRUE(gp.MarginTextToTwips(4, "abc"));
    EXPECT_NEAR(gp.PageMargins.Top, 360, 1e-9);
    EXPECT_EQ(w.Text1[4]->text(), "6");  // 360 / 56.7 = 6.35 mm
    // 25 twips or less does not recount.
    EXPECT_FALSE(gp.MarginTextToTwips(4, "6.7"));  // 379.89, 19.89 from 360
}

TEST_F(DialogTest, PrintWarnsWhenTheScaledTextWouldBeUnreadable)
{
    auto huge = MakeGrid(2000, 60);
    gp.SetGridToPrint(huge.get());
    onDialog = [this](P001& w) {
        w.Option1[1]->setChecked(true);
        w.Text1[0]->setText("1");
        w.Text1_LostFocus(0);
        w.Text1[1]->setText("1");
        w.Text1_LostFocus(1);
        dialogs.answerMsgBox(kv::mb::OK);
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
        EXPECT_EQ(dialogs.shown().back().title, "Text Font Too Small To Read");
        QTest::mouseClick(w.Command1[1], Qt::LeftButton);
    };
    gp.PrintGridAPI();
    EXPECT_TRUE(printer.ops.empty());
    EXPECT_TRUE(gp.PrintComplete());
}

TEST_F(DialogTest, ScaleToFitPrintsOnTheRequestedSheets)
{
    onDialog = [](P001& w) {
        w.Option1[1]->setChecked(true);
        w.Text1[0]->setText("1");
        w.Text1_LostFocus(0);
        w.Text1[1]->setText("1");
        w.Text1_LostFocus(1);
        QTest::mouseClick(w.Command1[0], Qt::LeftButton);
    };
    gp.PrintGridAPI();
    EXPECT_TRUE(gp.ScaleToFit);
    EXPECT_EQ(printer.pagesStarted, 1);
    EXPECT_NE(printer.FindText("r79c14"), nullptr);
    // The size that the scale factors give for one sheet (pagination tests): 7.5 pt.
    EXPECT_NEAR(printer.FindText("r0c0")->font.Size, 7.5, 1e-4);
}

// With KV_GRIDPRINT_LOOK_DIR set, saves a picture of every tab to look at.
TEST_F(DialogTest, EveryTabCanBePictured)
{
    P001& w = Initialised();
    w.show();
    const char* dir = std::getenv("KV_GRIDPRINT_LOOK_DIR");
    for (int tab = 0; tab < 5; ++tab) {
        w.TabStrip1->setCurrentIndex(tab);
        const QImage shot = w.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (dir) shot.save(QString("%1/tab%2.png").arg(dir).arg(tab));
    }
    w.hide();
}

TEST_F(DialogTest, APrintedGridBecomesAPdf)
{
    const std::string dir = MakeTempDir();
    const char* look = std::getenv("KV_GRIDPRINT_LOOK");
    const std::string path = look ? std::string(look) : dir + "/grid.pdf";
    kv::gridprint::PdfSurface pdf(path);
    kv::gridprint::GridPrinter engine(pdf);
    auto g = MakeGrid(12, 5);
    g->SetColWidth(0, 1400);
    g->SetText(0, 0, "Set");
    for (long c = 1; c < 5; ++c) g->SetText(0, c, "Param " + std::to_string(c));
    for (long r = 1; r < 12; ++r)
        for (long c = 1; c < 5; ++c) g->SetText(r, c, std::to_string((r * 7 + c * 3) % 10) + ".125");
    g->Cell(3, 2).backColor = 0x00FFFF;
    engine.LocaleMeasure = 0;
    engine.SetGridToPrint(g.get());
    engine.SetReportTitle("Cross-Correlation Coefficients");
    engine.SetTitlePages(9 + 128);
    engine.SetSetEffects(115);
    engine.SetPageNumbering(1 + 4 + 16 + 256);
    engine.PrintGridAPI();
    ASSERT_TRUE(engine.PrintComplete());
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[5] = {};
    EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::string(head), "%PDF");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

}  // namespace
}  // namespace kvtest
