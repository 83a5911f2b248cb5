// Cross-correlation coefficients from a hand-made covariance matrix: values,
// the log table, highlighting and held parameters in the window, and the
// covariance that is not valid.
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/cross_correlation.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_cccs.h"
#include "fitwindows/grid_print_service.h"
#include "tests/fit/render_png.h"
#include "tests/support/kv_test.h"

namespace {

// Covariance of three parameters, coefficients worked by hand:
//   r12 = 3 / sqrt(4 * 9) = 0.5,  r13 = -1.6 / sqrt(4 * 1) = -0.8,  r23 = 0.
// A fourth parameter with variance 0 has r = 0 everywhere, its diagonal too.
class CccTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        const std::vector<std::vector<double>> c = {
            {4.0, 3.0, -1.6, 0.0}, {3.0, 9.0, 0.0, 0.0}, {-1.6, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
        const std::vector<std::string> names = {"MW", "LnK1", "Offset 1", "Alpha"};
        kv::gMA = 4;
        kv::gCovar.ReDim(1, 4, 1, 4);
        kv::gIA.ReDim(1, 4);
        kv::gParamNames.ReDim(1, 4);
        for (int i = 1; i <= 4; ++i) {
            kv::gIA(i) = 1;
            kv::gParamNames(i) = names[static_cast<std::size_t>(i - 1)];
            for (int j = 1; j <= 4; ++j) kv::gCovar(i, j) = c[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        }
        kv::gCriticalCCC = 0.6;
        kv::gDataWindowProp = 0x00FFF0E0;  // a light blue
        kv::gCovarSingular = false;
    }
};

TEST_F(CccTest, CoefficientsOfAKnownCovariance)
{
    struct Case {
        int i, j;
        double r;
        const char* grid;
    };
    const std::vector<Case> cases = {
        {1, 1, 1.0, "  1.000"}, {1, 2, 0.5, "  0.500"},  {2, 1, 0.5, "  0.500"},  {1, 3, -0.8, " -0.800"},
        {2, 3, 0.0, "  0.000"}, {4, 4, 0.0, "  0.000"}, {1, 4, 0.0, "  0.000"}, {3, 3, 1.0, "  1.000"},
    };
    for (const Case& c : cases) {
        const auto r = kv::CrossCorrelation(kv::gCovar, c.i, c.j);
        ASSERT_TRUE(r.has_value()) << c.i << "," << c.j;
        EXPECT_NEAR(*r, c.r, 1e-15) << c.i << "," << c.j;
        EXPECT_EQ(kv::CccGridText(r), c.grid) << c.i << "," << c.j;
    }
}

TEST_F(CccTest, VariancesOfOppositeSignGiveNoCoefficientAndNoFailure)
{
    kv::gCovar(2, 2) = -9.0;
    EXPECT_FALSE(kv::CrossCorrelation(kv::gCovar, 1, 2).has_value());
    EXPECT_EQ(kv::CccGridText(std::nullopt), "    n/a");
    EXPECT_EQ(kv::CccLogField(std::nullopt).size(), 11u);
}

TEST_F(CccTest, LogTableLinesUpInElevenCharacterFields)
{
    kv::gMA = 2;
    const std::vector<std::string> expected = {
        " ",
        "==============================",
        "Cross-Correlation Coefficients",
        "==============================",
        "               MW        LnK1    ",
        "         MW   1.000      0.500   ",
        "       LnK1   0.500      1.000   ",
        " ",
    };
    EXPECT_EQ(kv::CccLogLines(), expected);
    // A negative value's minus sign takes the last blank before the digits.
    EXPECT_EQ(kv::CccLogField(-0.8), "  -0.800   ");
    EXPECT_EQ(kv::CccLogField(0.512), "   0.512   ");
}

TEST_F(CccTest, NoFitGivesTitleAndEmptyHeading)
{
    kv::gMA = 0;
    const std::vector<std::string> expected = {" ", std::string(30, '='), "Cross-Correlation Coefficients",
                                               std::string(30, '='), std::string(11, ' '), " "};
    EXPECT_EQ(kv::CccLogLines(), expected);
}

TEST_F(CccTest, SingularCovarianceGivesAMessageInsteadOfNumbers)
{
    kv::gCovarSingular = true;
    kv::frmCCCs& w = kv::CccsWindow();
    w.hide();
    const int rowsBefore = w.gridCCC->rowCount();
    dialogs.answerMsgBox(kv::mb::OK);
    w.ShowCCCs();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Cross-Correlation Coefficients");
    EXPECT_NE(dialogs.shown()[0].text.find("singular"), std::string::npos);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.gridCCC->rowCount(), rowsBefore);

    w.cmdCopyMe->click();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], kv::CccRefusal());
    for (const std::string& line : log) EXPECT_EQ(line.find("0.500"), std::string::npos);
}

TEST_F(CccTest, CovarianceSmallerThanTheParameterVectorOrARunningFitIsRefused)
{
    {
        kv::FitBusyScope busy;
        EXPECT_EQ(kv::CccRefusal(), "A calculation is running: halt it or wait until it ends.");
    }
    EXPECT_TRUE(kv::CccRefusal().empty());
    kv::gCovar.ReDim(1, 2, 1, 2);
    EXPECT_FALSE(kv::CccRefusal().empty());
    const std::vector<std::string> lines = kv::CccLogLines();
    EXPECT_EQ(lines[4], kv::CccRefusal());
}

TEST_F(CccTest, GridTextsHighlightAndHeldParameters)
{
    kv::gIA(3) = 0;  // "Offset 1" held
    kv::gCriticalCCC = 0.5;  // |r12| = 0.5 exactly: not strong
    kv::gCovar(2, 4) = kv::gCovar(4, 2) = 0.0;
    kv::gCovar(1, 2) = kv::gCovar(2, 1) = 5.4;  // r12 = 0.9: strong
    kv::frmCCCs& w = kv::CccsWindow();
    w.ShowCCCs();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.objectName(), "frmCCCs");
    EXPECT_EQ(w.windowTitle(), "Cross-Correlation Coefficients");
    ASSERT_EQ(w.gridCCC->rowCount(), 4);
    ASSERT_EQ(w.gridCCC->columnCount(), 4);
    EXPECT_EQ(w.TextMatrix(0, 1), "MW          ");   // as stored, 12 characters
    EXPECT_EQ(w.TextMatrix(3, 0), "Offset 1    ");
    EXPECT_EQ(w.TextMatrix(1, 2), "  0.900");
    EXPECT_EQ(w.TextMatrix(1, 1), "  1.000");
    kvtest::RenderPng(w, "frmCCCs");

    const QColor base = w.gridCCC->palette().color(QPalette::Base);
    EXPECT_EQ(w.CellBackColor(1, 2), kv::frmCCCs::StrongColor());
    EXPECT_EQ(w.CellBackColor(2, 1), kv::frmCCCs::StrongColor());
    EXPECT_EQ(w.CellBackColor(1, 1), base);   // |r| = 1 is never strong
    EXPECT_EQ(w.CellBackColor(2, 4), base);
    // r13 = -0.8 is strong, but parameter 3 is held: grey wins.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(w.CellBackColor(3, k), w.HeldColor()) << k;
        EXPECT_EQ(w.CellBackColor(k, 3), w.HeldColor()) << k;
    }

    // Equal to the critical value: not coloured.
    kv::gCovar(1, 2) = kv::gCovar(2, 1) = 3.0;
    w.ShowCCCs();
    EXPECT_EQ(w.CellBackColor(1, 2), base);

    // A second fill with fewer parameters keeps nothing of the first.
    kv::gMA = 2;
    kv::gIA(2) = 0;
    w.ShowCCCs();
    EXPECT_EQ(w.gridCCC->rowCount(), 2);
    EXPECT_EQ(w.gridCCC->columnCount(), 2);
    EXPECT_EQ(w.CellBackColor(1, 2), w.HeldColor());
    EXPECT_EQ(w.CellBackColor(1, 1), base);

    // The close box only hides the window.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(&kv::CccsWindow(), &w);
}

// The window takes the size its grid needs, so a fit of seven parameters
// shows all seven columns and rows; it never grows past the screen.
TEST_F(CccTest, TheWindowSizesToItsGrid)
{
    const int n = 7;
    kv::gMA = n;
    kv::gCovar.ReDim(1, n, 1, n);
    kv::gIA.ReDim(1, n);
    kv::gParamNames.ReDim(1, n);
    for (int i = 1; i <= n; ++i) {
        kv::gIA(i) = 1;
        kv::gParamNames(i) = "RefConc(" + std::to_string(i) + ") ";
        for (int j = 1; j <= n; ++j) kv::gCovar(i, j) = i == j ? 1.0 : 0.1;
    }
    kv::frmCCCs& w = kv::CccsWindow();
    w.resize(w.minimumSize());
    w.ShowCCCs();
    QApplication::processEvents();
    const QTableWidget& grid = *w.gridCCC;
    EXPECT_LE(grid.horizontalHeader()->length(), grid.viewport()->width());
    EXPECT_LE(grid.verticalHeader()->length(), grid.viewport()->height());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w.frameGeometry()));
    w.close();
}

TEST_F(CccTest, LoadingTheWindowRecordsItsHandle)
{
    {
        kv::frmCCCs w;
        EXPECT_EQ(kv::gCCCsHwnd, &w);
        EXPECT_NEAR(w.width(), w.minimumWidth() * 8000.0 / 6000.0, 1.0);
    }
    EXPECT_EQ(kv::gCCCsHwnd, nullptr);
}

TEST_F(CccTest, PrintHandsTheGridAndItsSettingsToThePrintService)
{
    struct Recorder : kv::GridPrintService {
        std::vector<kv::GridPrintJob> jobs;
        void PrintGrid(const kv::GridPrintJob& job) override { jobs.push_back(job); }
    } recorder;
    kv::InstallGridPrintService(&recorder);
    kv::frmCCCs& w = kv::CccsWindow();
    w.ShowCCCs();
    w.cmdPrintMe->click();
    kv::InstallGridPrintService(nullptr);
    ASSERT_EQ(recorder.jobs.size(), 1u);
    const kv::GridPrintJob& job = recorder.jobs[0];
    EXPECT_EQ(job.grid, w.gridCCC);
    EXPECT_EQ(job.reportTitle, "Cross-Correlation Coefficients");
    EXPECT_TRUE(job.allowDialogue);
    EXPECT_EQ(job.titlePages, 9);
    EXPECT_EQ(job.effects, 115);
    EXPECT_EQ(w.cmdPrintMe->text(), "Print");
    EXPECT_EQ(w.cmdPrintMe->toolTip(), "Print CCC table");
    EXPECT_EQ(w.cmdCopyMe->text(), "Copy to Log");
    EXPECT_EQ(w.cmdCopyMe->toolTip(), "Copy the CCC table to the log");
    EXPECT_EQ(w.cmdCopyMe->objectName(), "cmdCopyMe");
    EXPECT_EQ(w.gridCCC->objectName(), "gridCCC");
    // Buttons side by side, "Print" on the left, under the grid.
    EXPECT_LT(w.cmdPrintMe->x(), w.cmdCopyMe->x());
    EXPECT_EQ(w.cmdPrintMe->y(), w.cmdCopyMe->y());
    EXPECT_GT(w.cmdPrintMe->y(), w.gridCCC->y() + w.gridCCC->height());
}

}  // namespace
