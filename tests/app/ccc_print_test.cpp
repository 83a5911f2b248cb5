// The cross-correlation table printed from its window, as a user does it:
// a three-set fit, "CCCs", a block of cells dragged, "Print", the choices of
// the "Print Options" dialog, and the pages of the PDF file read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/shared_state.h"
#include "fitwindows/frm_cccs.h"
#include "tests/app/pdf_pages.h"
#include "tests/app/program_fixture.h"

namespace {

using kvtest::PdfPage;
using kvtest::ReadPdfPages;

constexpr const char* kTitle = "Cross-Correlation Coefficients";

class CccPrintTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
    }
    // The table of a three-set fit (seven parameters) in its window.
    void FitThreeSets()
    {
        FitThreeScans();
        Click("cmdShowCCCs");
        grid = Find<QTableWidget>("gridCCC");
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->columnCount(), 7);
    }
    // A drag over the table from one cell to another (0-based data cells).
    void DragCells(int row1, int col1, int row2, int col2)
    {
        QWidget* port = grid->viewport();
        const QPoint from = grid->visualRect(grid->model()->index(row1, col1)).center();
        const QPoint to = grid->visualRect(grid->model()->index(row2, col2)).center();
        Drag(port, from, to);
        QApplication::processEvents();
    }
    // "Print" in the table's window; `inDialog` works the options dialog and
    // leaves it. The pages go to a file of the test's folder, read back.
    std::vector<PdfPage> Print(std::function<void(QWidget&)> inDialog, const std::string& name = "ccc.pdf")
    {
        OnModal("P001", std::move(inDialog));
        const std::string file = folder + "/" + name;
        dialogs.answerSave(file);
        Click("frmCCCs", "cmdPrintMe");
        // KV_RENDER_DIR keeps the pages to look at.
        if (const char* keep = std::getenv("KV_RENDER_DIR"))
            std::filesystem::copy_file(file, std::filesystem::path(keep) / (test_info_name() + "-" + name),
                                       std::filesystem::copy_options::overwrite_existing);
        return ReadPdfPages(file);
    }
    static void PrintButton(QWidget& w) { QTest::mouseClick(w.findChild<QPushButton*>("Command1_0"), Qt::LeftButton); }
    static void ShowTab(QWidget& w, int tab)
    {
        w.findChild<QTabBar*>("TabStrip1")->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    static QString Panel(QWidget& w, int n) { return w.findChild<QLabel*>(QString("Panel_%1").arg(n))->text(); }
    // What the table shows, as it prints (without the blanks that pad it).
    std::string Cell(int row, int col) const { return grid->item(row, col)->text().trimmed().toStdString(); }
    std::string Name(int col) const { return grid->horizontalHeaderItem(col)->text().trimmed().toStdString(); }
    // The texts of a page other than the title and the parameter names, in the order printed.
    std::vector<std::string> NumbersOn(const PdfPage& page) const
    {
        std::vector<std::string> out;
        for (const kvtest::PdfText& t : page.texts) {
            bool name = t.text == kTitle;
            for (int c = 0; c < grid->columnCount(); ++c) name = name || t.text == Name(c);
            if (!name) out.push_back(t.text);
        }
        return out;
    }

    static std::string test_info_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    QTableWidget* grid = nullptr;
};

// The table of a three-set fit is eight columns wide: it fits between the
// margins of a letter page and prints on one sheet, its last column with it.
TEST_F(CccPrintTest, TheWholeTableOfThreeSetsPrintsOnOneSheet)
{
    FitThreeSets();
    const std::vector<PdfPage> pages = Print([](QWidget& w) {
        EXPECT_EQ(Panel(w, 2), "Pages: 1");
        PrintButton(w);
    });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Has(kTitle));
    for (int c = 0; c < 7; ++c) EXPECT_TRUE(pages[0].Has(Name(c))) << Name(c);
    EXPECT_TRUE(pages[0].Has("MW"));
}

// A block of cells dragged in the table: "Selected Range" is offered and
// prints that block alone; with the headings and captions repeated, their
// names stand above and beside it.
TEST_F(CccPrintTest, SelectedRangePrintsTheDraggedBlock)
{
    FitThreeSets();
    // Without a block (one current cell) the range is not offered.
    Print([](QWidget& w) {
        EXPECT_FALSE(w.findChild<QRadioButton*>("Option2_1")->isEnabled());
        PrintButton(w);
    }, "whole.pdf");

    DragCells(1, 3, 2, 4);
    ASSERT_EQ(grid->selectedRanges().size(), 1);
    const std::vector<PdfPage> block = Print([](QWidget& w) {
        auto* range = w.findChild<QRadioButton*>("Option2_1");
        ASSERT_TRUE(range->isEnabled());
        QTest::mouseClick(range, Qt::LeftButton, {}, QPoint(6, range->height() / 2));
        ASSERT_TRUE(range->isChecked());
        EXPECT_EQ(Panel(w, 2), "Pages: 1");
        PrintButton(w);
    });
    ASSERT_EQ(block.size(), 1u);
    const std::vector<std::string> want = {Cell(1, 3), Cell(1, 4), Cell(2, 3), Cell(2, 4)};
    EXPECT_EQ(NumbersOn(block[0]), want);
    for (int c = 0; c < 7; ++c) EXPECT_FALSE(block[0].Has(Name(c))) << Name(c);

    // The table keeps its selection after printing.
    ASSERT_EQ(grid->selectedRanges().size(), 1);
    EXPECT_EQ(grid->selectedRanges()[0].topRow(), 1);
    EXPECT_EQ(grid->selectedRanges()[0].rightColumn(), 4);

    const std::vector<PdfPage> labelled = Print([](QWidget& w) {
        auto* range = w.findChild<QRadioButton*>("Option2_1");
        QTest::mouseClick(range, Qt::LeftButton, {}, QPoint(6, range->height() / 2));
        ShowTab(w, 1);
        for (const char* box : {"Check1_4", "Check1_12"}) {
            auto* b = w.findChild<QCheckBox*>(box);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            ASSERT_TRUE(b->isChecked()) << box;
        }
        PrintButton(w);
    }, "labelled.pdf");
    ASSERT_EQ(labelled.size(), 1u);
    for (int c : {3, 4}) EXPECT_TRUE(labelled[0].Has(Name(c))) << Name(c);
    EXPECT_EQ(NumbersOn(labelled[0]), want);
}

// "Set-Up...": the printer set-up dialog shows the page as it is and offers
// the papers of the Paper Size list, no other; A4 in landscape with two
// copies is applied at once (paper label inside its picture, the paper's own
// width and height beside the turned picture, copies, page count) and the file holds two
// collated copies of landscape A4 pages.
TEST_F(CccPrintTest, SetUpAppliesPaperOrientationAndCopies)
{
    FitThreeSets();
    kv::PageSetupChoice a4;
    a4.paperName = "A4";
    a4.widthMm = 210;
    a4.heightMm = 297;
    a4.orientation = 2;
    a4.copies = 2;
    dialogs.answerPrinterSetup(a4);
    std::vector<std::string> listed;
    const std::vector<PdfPage> pages = Print([&listed](QWidget& w) {
        auto* list = w.findChild<QComboBox*>("cbPaperSize");
        for (int i = 0; i < list->count(); ++i) listed.push_back(list->itemText(i).toStdString());
        ShowTab(w, 2);
        QTest::mouseClick(w.findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
        const QLabel* label = w.findChild<QLabel*>("Label1_8");
        EXPECT_EQ(label->text(), "A4 Landscape");
        const QLabel* icon = w.findChild<QLabel*>("Image1");
        EXPECT_LE(label->width(), icon->width() + 2);  // on two lines within the picture
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
        // The paper's own width and height: only the picture turns.
        EXPECT_EQ(w.findChild<QLabel*>("Label1_3")->text(), "210.0 mm Wide");
        EXPECT_EQ(w.findChild<QLabel*>("Label1_4")->text(), "297.0 mm High");
        EXPECT_GT(icon->width(), icon->height());
        EXPECT_TRUE(w.findChild<QRadioButton*>("optPPS_1")->isChecked());
        EXPECT_EQ(Panel(w, 3), "Copies: 2");
        EXPECT_EQ(w.findChild<QLineEdit*>("Text1_2")->text(), "2");
        EXPECT_EQ(Panel(w, 2), "Pages: 1");
        PrintButton(w);
    });
    ASSERT_EQ(dialogs.pageSetupRequests().size(), 1u);
    const kv::PageSetupChoice& shown = dialogs.pageSetupRequests()[0];
    EXPECT_EQ(shown.paperName, "Letter");
    EXPECT_NEAR(shown.widthMm, 215.9, 0.05);
    EXPECT_NEAR(shown.heightMm, 279.4, 0.05);
    EXPECT_EQ(shown.orientation, 1);
    EXPECT_EQ(shown.copies, 1);
    std::vector<std::string> offered;
    for (const kv::PaperChoice& p : shown.papers) offered.push_back(p.name);
    EXPECT_EQ(offered, listed);
    EXPECT_EQ(offered.size(), 5u);
    ASSERT_EQ(pages.size(), 2u);
    for (const PdfPage& p : pages) {
        EXPECT_NEAR(p.width, 297 / 25.4 * 72, 0.5);
        EXPECT_NEAR(p.height, 210 / 25.4 * 72, 0.5);
    }
    std::vector<std::string> first, second;
    for (const auto& t : pages[0].texts) first.push_back(t.text);
    for (const auto& t : pages[1].texts) second.push_back(t.text);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(pages[0].Has("MW"));
}

// Cancelling the set-up leaves everything as it was.
TEST_F(CccPrintTest, CancelledSetUpChangesNothing)
{
    FitThreeSets();
    dialogs.answerPrinterSetup(std::nullopt);
    const std::vector<PdfPage> pages = Print([](QWidget& w) {
        ShowTab(w, 2);
        const QString paper = w.findChild<QLabel*>("Label1_8")->text();
        QTest::mouseClick(w.findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
        EXPECT_EQ(w.findChild<QLabel*>("Label1_8")->text(), paper);
        EXPECT_EQ(Panel(w, 3), "Copies: 1");
        PrintButton(w);
    });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 612, 0.5);
    EXPECT_NEAR(pages[0].height, 792, 0.5);
}

// Two copies typed in "Number Of Copies" give the pages twice in the file.
TEST_F(CccPrintTest, CopiesAreRepeatedInTheFile)
{
    FitThreeSets();
    const std::vector<PdfPage> pages = Print([](QWidget& w) {
        ShowTab(w, 2);
        auto* copies = w.findChild<QLineEdit*>("Text1_2");
        copies->setFocus();
        copies->selectAll();
        QTest::keyClicks(copies, "2");
        QTest::keyClick(copies, Qt::Key_Tab);
        EXPECT_EQ(Panel(w, 3), "Copies: 2");
        PrintButton(w);
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].texts.size(), pages[1].texts.size());
    EXPECT_TRUE(pages[1].Has(kTitle));
}

// "Default" puts the margins back and counts the pages again at once.
TEST_F(CccPrintTest, DefaultMarginsRecountThePages)
{
    FitThreeSets();
    Print([](QWidget& w) {
        ShowTab(w, 4);
        auto* left = w.findChild<QLineEdit*>("Text1_6");
        left->setFocus();
        left->selectAll();
        QTest::keyClicks(left, "150");  // millimetres or inches: far wider than half the page
        QTest::keyClick(left, Qt::Key_Tab);
        const QString narrowed = Panel(w, 2);
        EXPECT_NE(narrowed, "Pages: 1");
        QTest::mouseClick(w.findChild<QPushButton*>("Command1_3"), Qt::LeftButton);
        EXPECT_EQ(Panel(w, 2), "Pages: 1");
        PrintButton(w);
    });
}

// The title's "Font..." asks in a dialog titled "Select Title Font"; the
// options dialog shows no stray boxes.
TEST_F(CccPrintTest, TitleFontDialogAndNoStrayBoxes)
{
    FitThreeSets();
    dialogs.answerFont(std::nullopt);
    Print([](QWidget& w) {
        for (const char* stray : {"Check1_7", "Check1_8"}) EXPECT_FALSE(w.findChild<QCheckBox*>(stray)->isVisible()) << stray;
        ShowTab(w, 1);
        QTest::mouseClick(w.findChild<QPushButton*>("Command1_4"), Qt::LeftButton);
        PrintButton(w);
    });
    int fonts = 0;
    for (const kvtest::ShownDialog& d : dialogs.shown()) {
        if (d.kind != "Font") continue;
        ++fonts;
        EXPECT_EQ(d.title, "Select Title Font");
    }
    EXPECT_EQ(fonts, 1);
}

// Page numbers at the top on the title's line keep clear of the title,
// wherever the two are placed.
TEST_F(CccPrintTest, PageNumbersOnTheTitleLineKeepClearOfTheTitle)
{
    FitThreeSets();
    struct Case {
        int location;  // "Top Right", "Top Centre", "Top Left"
        const char* justify;
    };
    const Case cases[] = {{2, "Option5_0"}, {1, "Option5_1"}, {0, "Option5_2"}, {0, "Option5_0"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + " " + c.justify);
        const std::vector<PdfPage> pages = Print([&c](QWidget& w) {
            ShowTab(w, 1);
            auto* justify = w.findChild<QRadioButton*>(c.justify);
            QTest::mouseClick(justify, Qt::LeftButton, {}, QPoint(6, justify->height() / 2));
            ShowTab(w, 4);
            auto* all = w.findChild<QRadioButton*>("Option4_2");  // "Number all pages"
            QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
            w.findChild<QComboBox*>("Combo1_1")->setCurrentIndex(c.location);
            PrintButton(w);
        }, "numbers" + std::to_string(++n) + ".pdf");
        ASSERT_EQ(pages.size(), 1u);
        const kvtest::PdfText* title = pages[0].Find(kTitle);
        const kvtest::PdfText* number = pages[0].Find("Page: 1");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(number, nullptr);
        EXPECT_NEAR(number->y, title->y, 1e-6);  // the same line
        // Disjoint: the number ends before the title starts, or starts after its last character.
        EXPECT_TRUE(number->lastX < title->x || number->x > title->lastX)
            << "number " << number->x << ".." << number->lastX << ", title " << title->x << ".." << title->lastX;
    }
}

}  // namespace
