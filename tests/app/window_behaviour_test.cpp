// How the program's windows behave as a user moves between them: child
// windows opened over a maximised one, results that belong to an earlier fit,
// the edit chart after opening an experiment, tiling on a small screen, the
// reference-concentration tool over its owner, the log's title bar and the
// matching window's RMS chart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWindow>

#include <cmath>
#include <functional>
#include <utility>
#include <filesystem>

#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "matching/ui/frm_match.h"
#include "platform/chart/chart_control.h"
#include "tests/app/program_fixture.h"
#include "tests/support/approach_scans.h"

namespace {

using kvtest::kFitScans;

class WindowBehaviourTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
    }
    QMdiSubWindow* Frame(const char* window) const { return main->FindSubWindow(window); }
    QRect WorkArea() const { return main->mdiArea()->viewport()->rect(); }
    // A maximised child fills the work area; any other shows its title bar
    // (its frame is larger than the window inside it at the top).
    void ExpectWholeFrame(const char* window)
    {
        QMdiSubWindow* f = Frame(window);
        ASSERT_NE(f, nullptr) << window;
        EXPECT_TRUE(f->isVisible()) << window;
        if (f->isMaximized()) {
            EXPECT_EQ(f->geometry(), WorkArea()) << window;
        } else {
            EXPECT_GT(f->widget()->geometry().top(), 4) << window << ": no title bar";
            EXPECT_TRUE(WorkArea().contains(f->geometry())) << window;
        }
    }
};

// Over a maximised data window, Match and Graphs > Export open whole (with
// their frame, or maximised in their turn), and take their designed size
// when restored.
TEST_F(WindowBehaviourTest, ChildWindowsOpenWholeOverAMaximisedDataWindow)
{
    main->resize(1280, 800);
    QApplication::processEvents();
    Frame("frmData")->showMaximized();
    QApplication::processEvents();
    Menu("mnuMatch");
    QApplication::processEvents();
    ExpectWholeFrame("frmMatch");
    EXPECT_TRUE(Active("frmMatch"));
    Frame("frmMatch")->showNormal();
    QApplication::processEvents();
    ExpectWholeFrame("frmMatch");
    EXPECT_GT(Frame("frmMatch")->width(), 600);

    // The gallery, first shown by Graphs > Export over the maximised data window.
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1"});
    Click("cmdEditData_0");
    Frame("frmData")->showMaximized();
    QApplication::processEvents();
    auto* chart = Find<kv::ChartControl>("editTChart");
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ControlModifier, chart->rect().center());
    QApplication::processEvents();
    ASSERT_EQ(kv::gGraphCount, 1);
    Menu("mnuExpGraph");
    QApplication::processEvents();
    ExpectWholeFrame("frmGraphs");
    Frame("frmGraphs")->showNormal();
    QApplication::processEvents();
    ExpectWholeFrame("frmGraphs");
}

// A new set-up and fit, and File > New, take the cross-correlation table
// away: the window is hidden and holds no table of an earlier fit.
TEST_F(WindowBehaviourTest, CrossCorrelationsOfAnEarlierFitAreNotKept)
{
    FitThreeScans();
    Click("cmdShowCCCs");
    auto* grid = Find<QTableWidget>("gridCCC");
    ASSERT_EQ(grid->rowCount(), 7);
    ASSERT_TRUE(WindowMenuEntries().contains("Cross-Correlation Coefficients"));

    // Set 3 out of the fit: set up and fit again.
    auto* use3 = Find<QCheckBox>("chkUseData_2");
    ASSERT_NE(use3, nullptr);
    use3->click();
    ASSERT_FALSE(use3->isChecked());
    Click("cmdSetFit");
    EXPECT_FALSE(Frame("frmCCCs")->isVisible());
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_FALSE(WindowMenuEntries().contains("Cross-Correlation Coefficients"));
    Click("cmdFitMe");
    EXPECT_FALSE(Frame("frmCCCs")->isVisible());
    Click("cmdShowCCCs");
    EXPECT_EQ(grid->rowCount(), 5);  // two baselines, two concentrations, the molar mass

    dialogs.answerMsgBox(kv::mb::No);  // Discard: not saved since it changed
    Menu("mnuFileNew");
    EXPECT_FALSE(Frame("frmCCCs")->isVisible());
    EXPECT_EQ(grid->rowCount(), 0);
}

// After an experiment is opened from the recent files, the Edit tab shows no
// placeholder and no set of the experiment before.
TEST_F(WindowBehaviourTest, TheEditTabAfterOpeningShowsNoPlaceholderOrEarlierSet)
{
    // Never a placeholder, even before anything is loaded; no set to act on
    // before a row's "Edit" shows one.
    auto* chart = Find<kv::ChartControl>("editTChart");
    EXPECT_EQ(chart->TitleLine0(), "");
    EXPECT_EQ(kv::gEditSet, -1);

    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});
    Click("cmdEditData_1");
    ASSERT_EQ(kv::gEditSet, 1);
    const std::string experiment = folder + "/two.exz";
    dialogs.answerSave(experiment);
    Menu("mnuFileSave");
    ASSERT_TRUE(std::filesystem::exists(experiment));

    emit main->Menu("mnuFile")->aboutToShow();
    dialogs.answerMsgBox(kv::mb::Yes);  // "Discard Current Experiment?"
    Menu("mnuRecDocs_0");
    ASSERT_EQ(kv::gDataSetCount, 2);
    main->mdiArea()->setActiveSubWindow(Frame("frmData"));
    auto* tabs = Find<QTabWidget>("dataTab");
    ASSERT_TRUE(tabs->isTabEnabled(kv::tab::Edit));
    tabs->setCurrentIndex(kv::tab::Edit);
    QApplication::processEvents();
    EXPECT_EQ(chart->TitleLine0(), "");
    EXPECT_EQ(chart->PointCount(0), 0);
    for (int t = 0; t < chart->ColorLineCount(); ++t) EXPECT_FALSE(chart->colorLine(t).active) << t;
    EXPECT_EQ(kv::gEditSet, -1);  // the rubber band acts on no set
}

// Tile Vertical on a 1280 x 800 screen leaves the data window the width its
// controls need, inside the work area: Fit, Calc. CI and CCCs are in view.
// Beside the log the two fit the work area; a third window too wide to join
// them covers part of them.
TEST_F(WindowBehaviourTest, TileVerticalLeavesTheDataWindowUsable)
{
    main->resize(1280, 800);
    QApplication::processEvents();
    FitThreeScans();
    Click("cmdShowCCCs");
    for (int shown : {2, 3}) {
        SCOPED_TRACE(shown);
        if (shown == 2) Frame("frmCCCs")->hide();
        else Frame("frmCCCs")->show();
        Menu("mnuWindowTileVertical");
        QApplication::processEvents();
        const QRect area = WorkArea();
        for (const char* button : {"cmdFitMe", "cmdCalcCI", "cmdShowCCCs"}) {
            auto* b = Find<QWidget>(button);
            const QRect at(b->mapTo(main->mdiArea()->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(area.contains(at)) << button;
        }
        if (shown == 2) {
            for (const char* w : {"frmData", "frmDocument"}) EXPECT_TRUE(area.contains(Frame(w)->geometry())) << w;
        }
    }
}

// With all seven windows open on a 1280 x 800 screen, Tile Horizontal and
// Tile Vertical keep every window whole inside the work area (which shows
// no scroll bar then) with its title bar in view to bring it to the front;
// the active window stays active, whole and in front.
TEST_F(WindowBehaviourTest, TilingKeepsEveryWindowWholeAndReachable)
{
    main->resize(1280, 800);
    QApplication::processEvents();
    FitThreeScans();
    Click("cmdShowCCCs");
    Click("cmdPreviewFit");
    Menu("mnuExpGraph");
    Menu("mnuSimulate");
    Menu("mnuMatch");
    const char* const windows[] = {"frmDocument", "frmData", "frmCCCs", "frmPreview", "frmGraphs", "frmSim", "frmMatch"};
    QWidget* viewport = main->mdiArea()->viewport();
    for (const char* tile : {"mnuWindowTileHorizontal", "mnuWindowTileVertical"}) {
        SCOPED_TRACE(tile);
        main->mdiArea()->setActiveSubWindow(Frame("frmData"));
        Menu(tile);
        QApplication::processEvents();
        EXPECT_EQ(viewport->size(), main->mdiArea()->contentsRect().size()) << "no scroll bar";
        EXPECT_TRUE(Active("frmData"));
        for (const char* window : windows) {
            SCOPED_TRACE(window);
            QMdiSubWindow* f = Frame(window);
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(f->isVisible());
            EXPECT_TRUE(WorkArea().contains(f->geometry()));
            // A point of its title bar where a click reaches it.
            const int titleY = f->y() + f->widget()->y() / 2;
            bool reachable = false;
            for (int x = f->x() + 1; x < f->geometry().right() && !reachable; x += 2) {
                const QWidget* hit = viewport->childAt(x, titleY);
                reachable = hit && (hit == f || f->isAncestorOf(hit));
            }
            EXPECT_TRUE(reachable);
        }
        // The data window, active, is whole in front: nothing covers its corners
        // (within its rounded frame).
        const QRect data = Frame("frmData")->geometry().adjusted(4, 4, -4, -4);
        for (const QPoint& corner : {data.topLeft(), data.topRight(), data.bottomLeft(), data.bottomRight()}) {
            const QWidget* hit = viewport->childAt(corner);
            EXPECT_TRUE(hit && (hit == Frame("frmData") || Frame("frmData")->isAncestorOf(hit)));
        }
    }
}

// Closing the simulation or matching window, or the preview, hands the
// activation to the data window, not to the log, which would take what is
// typed next.
TEST_F(WindowBehaviourTest, ClosingAChildWindowActivatesTheDataWindow)
{
    FitThreeScans();
    const std::pair<const char*, std::function<void()>> opened[] = {
        {"frmSim", [&] { Menu("mnuSimulate"); }},
        {"frmMatch", [&] { Menu("mnuMatch"); }},
        {"frmPreview", [&] { Click("cmdPreviewFit"); }},
    };
    for (const auto& [window, open] : opened) {
        SCOPED_TRACE(window);
        main->mdiArea()->setActiveSubWindow(Frame("frmDocument"));
        open();
        QApplication::processEvents();
        ASSERT_TRUE(Active(window));
        Frame(window)->close();
        QApplication::processEvents();
        EXPECT_TRUE(Active("frmData"));
        EXPECT_FALSE(main->logFile()->hasFocus());
    }
    // A window hidden while another is active leaves that one active.
    Click("cmdPreviewFit");
    QApplication::processEvents();
    main->mdiArea()->setActiveSubWindow(Frame("frmDocument"));
    ASSERT_EQ(main->mdiArea()->activeSubWindow(), Frame("frmDocument"));
    Frame("frmPreview")->hide();
    QApplication::processEvents();
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), Frame("frmDocument"));
}

// The reference-concentration tool stays above the main window it was opened from.
TEST_F(WindowBehaviourTest, TheReferenceConcentrationToolStaysAboveItsOwner)
{
    FitThreeScans();
    auto* box = Find<QLineEdit>("txtRefConc_0");
    QTest::mouseDClick(box, Qt::LeftButton);
    QApplication::processEvents();
    kv::frmSetRefConc* tool = kv::SetRefConcWindow();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->isVisible());
    EXPECT_TRUE(tool->isWindow());
    ASSERT_NE(tool->windowHandle(), nullptr);
    EXPECT_EQ(tool->windowHandle()->transientParent(), main->windowHandle());
    QTest::mouseClick(tool->cmdCancel, Qt::LeftButton);
}

// The log cannot be closed, so its title bar offers no close button: a click
// anywhere along it never asks the log to close.
TEST_F(WindowBehaviourTest, TheLogShowsNoCloseButton)
{
    QMdiSubWindow* log = Frame("frmDocument");
    ASSERT_NE(log, nullptr);
    struct CloseCounter : QObject {
        int closes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close) ++closes;
            return false;
        }
    } counter;
    log->installEventFilter(&counter);
    QStyleOptionTitleBar bar;
    bar.initFrom(log);
    const int height = log->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, log);
    for (int x = log->width() / 2; x < log->width(); x += 2) {
        QTest::mouseClick(log, Qt::LeftButton, {}, QPoint(x, height / 2));
        QApplication::processEvents();
        if (log->windowState() != Qt::WindowNoState) log->showNormal();
    }
    log->removeEventFilter(&counter);
    EXPECT_EQ(counter.closes, 0);
    EXPECT_TRUE(log->isVisible());
}

// The RMS-against-time chart keeps its extreme points clear of the frame.
TEST_F(WindowBehaviourTest, TheMatchRmsChartLeavesAMarginAroundItsPoints)
{
    const std::string scans = kvtest::MakeTempDir();
    std::vector<std::string> chosen;
    for (int k = 1; k <= 8; ++k) {
        const std::string path = scans + "/S" + std::to_string(k) + ".RA1";
        kvtest::WriteFileText(path, kvtest::SimulatedScan(k));
        chosen.push_back(path);
    }
    Menu("mnuMatch");
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    auto& match = *qobject_cast<kv::frmMatch*>(main->FindWindow("frmMatch"));
    match.SSTab1->setCurrentIndex(1);
    QApplication::processEvents();
    Click("frmMatch", "cmdDoMatch");
    match.SSTab1->setCurrentIndex(4);
    QApplication::processEvents();
    using kv::chart::AxisId;
    for (kv::ChartControl* chart : {match.TChartMatchFit2, match.TChartMatchFit}) {
        const auto& points = chart->model().series.at(0).points;
        ASSERT_FALSE(points.empty());
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const auto& p : points) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        // A marker is 3 pixels from its centre: at least that between the points and the frame.
        const int marker = chart->model().series.at(0).markerSize + 1;
        auto px = [&](AxisId a, double v) { return chart->ValueToPixel(a, v); };
        EXPECT_GE(px(AxisId::Bottom, x0) - px(AxisId::Bottom, chart->AxisMinimum(AxisId::Bottom)), marker);
        EXPECT_GE(px(AxisId::Bottom, chart->AxisMaximum(AxisId::Bottom)) - px(AxisId::Bottom, x1), marker);
        EXPECT_GE(px(AxisId::Left, y0) - px(AxisId::Left, chart->AxisMaximum(AxisId::Left)), 0);
        EXPECT_GE(px(AxisId::Left, chart->AxisMinimum(AxisId::Left)) - px(AxisId::Left, y0), marker);
        EXPECT_GE(px(AxisId::Left, y1) - px(AxisId::Left, chart->AxisMaximum(AxisId::Left)), marker);
    }
}

}  // namespace
