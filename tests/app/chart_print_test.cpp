// Every chart that Print prints, printed from the running program on A4
// portrait: each keeps the shape it has on screen (a wide chart stays wide on
// the tall page), as large as its print margins allow, centred between them.
#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QTabWidget>

#include <functional>

#include "platform/chart/chart_control.h"
#include "tests/app/pdf_pages.h"
#include "tests/app/program_fixture.h"
#include "tests/support/approach_scans.h"

namespace {

class ChartPrintTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
        main->resize(1280, 800);
        // A4 portrait with no margins of the writer's own: the chart's print
        // margins alone decide where it stands.
        main->SetPrinterChooser([this](QWidget*, bool) -> std::unique_ptr<QPagedPaintDevice> {
            ++printed;
            auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
            writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
            return writer;
        });
    }
    void ShowTab(const char* window, const char* tabs, int index)
    {
        main->mdiArea()->setActiveSubWindow(main->FindSubWindow(window));
        Control<QTabWidget>(window, tabs)->setCurrentIndex(index);
        QApplication::processEvents();
    }
};

TEST_F(ChartPrintTest, EveryChartPrintsAtItsScreenShapeFittedBetweenItsMargins)
{
    FitThreeScans();  // the fit saves its charts for the gallery
    Menu("mnuSimulate");
    Click("frmSim", "cmdSimulate");
    std::vector<std::string> scans;
    const std::string folder = kvtest::MakeTempDir();
    for (int k = 1; k <= 6; ++k) {
        scans.push_back(folder + "/S" + std::to_string(k) + ".RA1");
        kvtest::WriteFileText(scans.back(), kvtest::SimulatedScan(k));
    }
    Menu("mnuMatch");
    dialogs.answerOpen(scans);
    Click("frmMatch", "cmdLoadFiles");
    ShowTab("frmMatch", "SSTab1", 1);
    Click("frmMatch", "cmdDoMatch");
    ShowTab("frmMatch", "SSTab1", 3);
    Click("frmMatch", "cmdMakePlot");

    struct Case {
        const char* window;
        const char* chart;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"frmData", "editTChart",
         [&] {
             main->mdiArea()->setActiveSubWindow(main->FindSubWindow("frmData"));
             Click("cmdEditData_0");
             ShowTab("frmData", "dataTab", 3);
         }},
        {"frmGraphs", "ExportTChart", [&] { Menu("mnuExpGraph"); }},
        {"frmSim", "teeSimul", [&] { ShowTab("frmSim", "tabSim", 2); }},
        {"frmMatch", "teeMatch", [&] { ShowTab("frmMatch", "SSTab1", 1); }},
        {"frmMatch", "TChartDevs", [&] { ShowTab("frmMatch", "SSTab1", 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        c.show();
        auto* chart = Control<kv::ChartControl>(c.window, c.chart);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(chart->isVisible());
        const int before = printed;
        Menu("mnuPrint");
        ASSERT_EQ(printed, before + 1);
        const std::vector<kvtest::PdfPage> pages = kvtest::ReadPdfPages(pdf);
        ASSERT_EQ(pages.size(), 1u);
        const kvtest::PdfPage& page = pages[0];
        ASSERT_EQ(page.images.size(), 1u);
        const kvtest::PdfImage& picture = page.images[0];
        // Its shape on screen, within a pixel of the picture's size.
        const double screen = static_cast<double>(chart->width()) / chart->height();
        EXPECT_NEAR(picture.width / picture.height, screen, screen * 2.0 / std::min(chart->width(), chart->height()));
        // Between the margins (percent of the page), as large as fits, centred.
        const auto& m = chart->model().printMargins;
        const double left = page.width * m.left / 100, right = page.width * (100 - m.right) / 100;
        const double bottom = page.height * m.bottom / 100, top = page.height * (100 - m.top) / 100;
        EXPECT_GE(picture.x, left - 0.5);
        EXPECT_LE(picture.x + picture.width, right + 0.5);
        EXPECT_GE(picture.y, bottom - 0.5);
        EXPECT_LE(picture.y + picture.height, top + 0.5);
        EXPECT_TRUE(std::abs(picture.width - (right - left)) < 0.5 || std::abs(picture.height - (top - bottom)) < 0.5);
        EXPECT_NEAR(picture.x + picture.width / 2, (left + right) / 2, 0.5);
        EXPECT_NEAR(picture.y + picture.height / 2, (bottom + top) / 2, 0.5);
    }
}

}  // namespace
