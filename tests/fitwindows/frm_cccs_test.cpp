// The cross-correlation window over a hand-made covariance matrix: the
// refusal of a singular covariance, the grid's texts, highlighting and held
// parameters, its size, its handle and what Print hands the print service.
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
#include "fitwindows/frm_cccs.h"
#include "fitwindows/grid_print_service.h"
#include "tests/fit/ccc_fixture.h"
#include "tests/fitwindows/render_png.h"
#include "tests/support/kv_test.h"

namespace {

class CccTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kvtest::SetKnownCovariance();
    }
};

TEST_F(CccTest, SingularCovarianceGivesAMessageInsteadOfNumbers)
{
    kv::gCovarSingular = true;
    kv::KeepSharedFitAsLast();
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

TEST_F(CccTest, GridTextsHighlightAndHeldParameters)
{
    kv::gIA(3) = 0;  // "Offset 1" held
    kv::gCriticalCCC = 0.5;  // |r12| = 0.5 exactly: not strong
    kv::gCovar(2, 4) = kv::gCovar(4, 2) = 0.0;
    kv::gCovar(1, 2) = kv::gCovar(2, 1) = 5.4;  // r12 = 0.9: strong
    kv::KeepSharedFitAsLast();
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
    kv::KeepSharedFitAsLast();
    w.ShowCCCs();
    EXPECT_EQ(w.CellBackColor(1, 2), base);

    // A second fill with fewer parameters keeps nothing of the first.
    kv::gMA = 2;
    kv::gIA(2) = 0;
    kv::KeepSharedFitAsLast();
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
