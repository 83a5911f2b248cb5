#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPrinter>
#include <QTabWidget>

#include <filesystem>

#include "platform/chart/chart_control.h"
#include "platform/richtext_append.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

class PrintTest : public kvtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Start();
        pdf = folder + "/printed.pdf";
        w->SetPrinterChooser([this](QWidget*, bool selection) -> std::unique_ptr<QPagedPaintDevice> {
            asked.push_back(selection);
            if (cancel) return nullptr;
            return std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
        });
    }
    void Activate(const char* name) { w->mdiArea()->setActiveSubWindow(w->FindSubWindow(name)); }
    std::string pdf;
    std::vector<bool> asked;
    bool cancel = false;
};

TEST_F(PrintTest, TheActiveLogPrintsToPdf)
{
    w->show();
    kv::AppendToRichText(*w->logFile(), "a line to print");
    Activate("frmDocument");
    Item("mnuPrint")->trigger();
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(kvtest::ReadFileText(pdf).substr(0, 5), "%PDF-");
    EXPECT_TRUE(dialogs.shown().empty());
}

// The printer dialog proposes a PDF named after the experiment (the name last
// chosen in the experiment dialogs), else after the window printed.
TEST_F(PrintTest, ThePdfNameProposedIsTheExperimentsOrTheWindows)
{
    w->show();
    Activate("frmDocument");
    EXPECT_EQ(w->PrintDocumentName(), "Log");
    dialogs.answerOpen({folder + "/dimer run.exz"});
    dialogs.answerMsgBox(kv::mb::OK);  // the file is no experiment
    Item("mnuFileOpen")->trigger();
    EXPECT_EQ(w->PrintDocumentName(), "dimer run");
}

TEST_F(PrintTest, ASelectionIsPreselectedAndCancelPrintsNothing)
{
    w->show();
    kv::AppendToRichText(*w->logFile(), "a line to print");
    w->logFile()->SetSelStart(0);
    w->logFile()->SetSelLength(4);
    Activate("frmDocument");
    cancel = true;
    Item("mnuPrint")->trigger();
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(dialogs.shown().empty());
}

// "All" chosen in the printer dialog prints the whole log although a
// selection was preselected; "Selection" prints only the selection.
TEST_F(PrintTest, TheRangeChosenInThePrinterDialogIsHonoured)
{
    w->show();
    for (int i = 0; i < 150; ++i) kv::AppendToRichText(*w->logFile(), "line " + std::to_string(i) + " of a long log");
    w->logFile()->SetSelStart(0);
    w->logFile()->SetSelLength(4);
    Activate("frmDocument");
    QPrinter::PrintRange range = QPrinter::AllPages;
    w->SetPrinterChooser([&](QWidget*, bool selection) -> std::unique_ptr<QPagedPaintDevice> {
        EXPECT_TRUE(selection);
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf));
        printer->setPrintRange(range);
        return printer;
    });
    auto pages = [this] {
        const std::string text = kvtest::ReadFileText(pdf);
        int n = 0;
        for (size_t at = text.find("/Type /Page\n"); at != std::string::npos; at = text.find("/Type /Page\n", at + 1)) ++n;
        return n;
    };
    Item("mnuPrint")->trigger();
    const int all = pages();
    EXPECT_GT(all, 1);
    range = QPrinter::Selection;
    Item("mnuPrint")->trigger();
    EXPECT_EQ(pages(), 1);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(PrintTest, TheDataWindowPrintsOnlyFromItsEditTab)
{
    w->show();
    QWidget* data = w->FindWindow("frmData");
    auto* tabs = new QTabWidget(data);
    tabs->setObjectName("dataTab");
    for (const char* t : {"Source Files", "Loaded Data", "Fit Control", "Edit"}) tabs->addTab(new QWidget, t);
    auto* chart = new kv::ChartControl(tabs->widget(3));
    chart->setObjectName("editTChart");
    chart->resize(200, 100);
    kv::gDataWindowHandle = data;
    Activate("frmData");
    dialogs.answerMsgBox(kv::mb::OK);
    Item("mnuPrint")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "No printing from this tab!");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly);
    EXPECT_TRUE(asked.empty());
    tabs->setCurrentIndex(3);
    Item("mnuPrint")->trigger();
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(kvtest::ReadFileText(pdf).substr(0, 5), "%PDF-");
    kv::gDataWindowHandle = nullptr;
}

}  // namespace
