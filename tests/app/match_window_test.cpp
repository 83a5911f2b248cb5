// The scan-matching window in the running program: Match menu, a folder of
// simulated scans of one cell approaching equilibrium, "Match Files", the
// report and its plots, "Save Log", printing, closing and reopening.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <cstdlib>

#include <QScreen>

#include "core/format.h"
#include "core/shared_state.h"
#include "matching/ui/frm_match.h"
#include "platform/chart/chart_control.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/twips.h"
#include "tests/app/program_fixture.h"
#include "tests/support/approach_scans.h"

namespace {

using kv::ChartControl;

constexpr int kScans = 12;

class MatchWindowTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
        scans = kvtest::MakeTempDir();
        // Chosen in no particular order; the window sorts them.
        for (int k : {3, 12, 1, 10, 2, 11, 4, 5, 6, 7, 8, 9}) {
            const std::string path = scans + "/S" + std::to_string(k) + ".RA1";
            kvtest::WriteFileText(path, kvtest::SimulatedScan(k));
            chosen.push_back(path);
        }
    }
    kv::frmMatch& Match() { return *qobject_cast<kv::frmMatch*>(main->FindWindow("frmMatch")); }
    template <class T = QWidget>
    T* M(const char* name) { return Control<T>("frmMatch", name); }
    void ShowTab(int t)
    {
        Match().SSTab1->setCurrentIndex(t);
        QApplication::processEvents();
    }
    // A click on the option's round button.
    void ClickOption(QRadioButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked()) << b->objectName().toStdString();
    }
    std::vector<std::string> ReportLines()
    {
        std::vector<std::string> lines;
        std::istringstream in(Match().rtMatchBox->toPlainText().toStdString());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string scans;
    std::vector<std::string> chosen;
};

TEST_F(MatchWindowTest, MatchMenuOpensTheWindowListedInTheWindowMenu)
{
    Menu("mnuMatch");
    ASSERT_NE(main->FindWindow("frmMatch"), nullptr);
    EXPECT_TRUE(Active("frmMatch"));
    EXPECT_EQ(main->FindSubWindow("frmMatch")->windowTitle(), "Match");
    EXPECT_EQ(kv::gMatchHwnd, main->FindWindow("frmMatch"));
    QMenu* window = main->Menu("mnuWindow");
    emit window->aboutToShow();
    QStringList titles;
    for (QAction* a : window->actions()) titles << a->text();
    EXPECT_TRUE(titles.contains("Match")) << titles.join(",").toStdString();

    // The first show: "Load Files" with its defaults, the other tabs disabled.
    kv::frmMatch& m = Match();
    EXPECT_EQ(m.SSTab1->currentIndex(), 0);
    const char* tabs[] = {"Load Files", "Set Range", "Results", "Dev. Plots", "RMS vs Time"};
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(m.SSTab1->tabText(t).toStdString(), tabs[t]);
        EXPECT_EQ(m.SSTab1->isTabEnabled(t), t == 0) << t;
    }
    EXPECT_EQ(m.cmbCellNum->currentText(), "1");
    EXPECT_TRUE(m.optFileFilter[0]->isChecked());
    EXPECT_TRUE(m.optFileFilter[3]->isHidden());  // no electrophoresis filter
    EXPECT_EQ(m.txtLoadByN->value(), 2);
    EXPECT_TRUE(M<QWidget>("matchStatusBar_2")->isHidden());
    EXPECT_EQ(m.property("helpContext").toInt(), 6000);
    EXPECT_EQ(main->FindSubWindow("frmMatch")->property("helpContext").toInt(), 6000);
    // Not smaller than its least size while in normal state.
    QMdiSubWindow* frame = main->FindSubWindow("frmMatch");
    frame->resize(100, 100);
    EXPECT_GE(frame->width(), kv::TwipsToPixels(11775));
    EXPECT_GE(frame->height(), kv::TwipsToPixels(6700));
    // Maximised it has no least size; back to normal it has again.
    frame->showMaximized();
    EXPECT_EQ(frame->minimumSize(), QSize(0, 0));
    frame->showNormal();
    EXPECT_EQ(frame->minimumWidth(), kv::TwipsToPixels(11775));
}

// On a screen of 1280 by 800 the window opens large enough for the results
// report's columns whole (no scrolling sideways) and some thirty of its
// lines, inside the work area.
TEST_F(MatchWindowTest, TheResultsPageShowsTheReportWholeAtTheOpeningSize)
{
    main->resize(1280, 800);
    QApplication::processEvents();
    Menu("mnuMatch");
    kv::frmMatch& m = Match();
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    ShowTab(1);
    Click("frmMatch", "cmdDoMatch");
    ShowTab(2);
    QMdiSubWindow* frame = main->FindSubWindow("frmMatch");
    EXPECT_TRUE(main->mdiArea()->viewport()->rect().contains(frame->geometry()));
    const QTextEdit& report = *m.rtMatchBox;
    EXPECT_LE(report.document()->idealWidth(), report.viewport()->width());
    EXPECT_EQ(report.horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(report.viewport()->height(), 30 * report.fontMetrics().lineSpacing());
}

TEST_F(MatchWindowTest, ASeriesApproachingEquilibriumIsMatchedReportedPlottedAndSaved)
{
    Menu("mnuMatch");
    kv::frmMatch& m = Match();
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    ASSERT_EQ(dialogs.shown().back().kind, "OpenFile");
    EXPECT_EQ(dialogs.shown().back().text, "Load Files For Matching");
    // Natural order: S1 ... S12, so S12 (the last scan) is the reference.
    ASSERT_EQ(m.lisMatchFiles->count(), kScans);
    for (int i = 0; i < kScans; ++i) EXPECT_EQ(m.lisMatchFiles->item(i)->text().toStdString(), "S" + std::to_string(i + 1) + ".RA1");
    EXPECT_EQ(m.txtMatchDir->text().toStdString(), scans);
    EXPECT_TRUE(m.SSTab1->isTabEnabled(1));
    EXPECT_FALSE(m.SSTab1->isTabEnabled(2));
    // Every scan drawn, and the two range lines at 10 % and 90 % of the radius axis.
    EXPECT_EQ(m.teeMatch->SeriesCount(), kScans);
    EXPECT_EQ(m.teeMatch->PointCount(11), 200);
    EXPECT_EQ(m.teeMatch->series(1).color, kv::gSetColors(1));
    ASSERT_EQ(m.teeMatch->ColorLineCount(), 2);
    const double lo = m.teeMatch->AxisMinimum(kv::chart::AxisId::Bottom);
    const double hi = m.teeMatch->AxisMaximum(kv::chart::AxisId::Bottom);
    EXPECT_NEAR(m.teeMatch->colorLine(0).value, lo + 0.1 * (hi - lo), 1e-12);
    EXPECT_NEAR(m.teeMatch->colorLine(1).value, hi - 0.1 * (hi - lo), 1e-12);

    ShowTab(1);
    // The mouse over the chart shows where the lines stand.
    m.teeMatch->colorLine(0).value = 6.85;
    m.teeMatch->colorLine(1).value = 7.15;
    QTest::mouseMove(m.teeMatch, QPoint(m.teeMatch->width() / 2, m.teeMatch->height() / 2));
    EXPECT_EQ(M<QLabel>("matchStatusBar_1")->text(), "6.85, 7.15");
    Click("frmMatch", "cmdDoMatch");
    for (int t = 0; t < 5; ++t) EXPECT_TRUE(m.SSTab1->isTabEnabled(t)) << t;

    // The report: header, one row per scan but the reference, three pictures.
    const auto lines = ReportLines();
    auto find = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(find("Matching Files :: "), 0);
    EXPECT_EQ(lines[static_cast<std::size_t>(find("Current Directory :: "))], "Current Directory :: " + scans);
    EXPECT_GE(find("Reference File :: S12.RA1"), 0);
    EXPECT_GE(find("Fitting Range :: 6.852 to 7.148"), 0);
    const int row1 = find(" 001 :   S1.RA1   001.000   ");
    ASSERT_GE(row1, 0);
    const kv::MatchResults& r = m.state().results;
    for (int i = 0; i < kScans - 1; ++i) {
        const std::string& row = lines[static_cast<std::size_t>(row1 + i)];
        EXPECT_NE(row.find("S" + std::to_string(i + 1) + ".RA1   " + kv::Format((i + 1.0), "000.000") + "   " +
                           kv::Format(r.m_RMS(0, i), " 0.00E+00")),
                  std::string::npos)
            << row;
        // Closer to equilibrium, closer to the reference, in every offset mode.
        for (int k = 0; k < 3 && i > 0; ++k) EXPECT_LT(r.m_RMS(k, i), r.m_RMS(k, i - 1)) << "mode " << k << " scan " << i;
    }
    ASSERT_GT(lines.size(), static_cast<std::size_t>(row1 + kScans - 1));
    EXPECT_EQ(lines[static_cast<std::size_t>(row1 + kScans - 1)], "");  // an empty line after the rows
    EXPECT_EQ(kvtest::Pictures(*m.rtMatchBox->document()), 3);
    EXPECT_EQ(find("Reference File :: "), find("Reference File :: S12.RA1"));  // the reference has no row
    EXPECT_EQ(find(" 012 :"), -1);

    // "RMS vs Time": mode 2, one point per scan at its time in hours.
    ShowTab(4);
    ASSERT_EQ(m.TChartMatchFit2->PointCount(0), kScans - 1);
    EXPECT_EQ(m.TChartMatchFit2->PointX(0, 2), 3.0);
    EXPECT_EQ(m.TChartMatchFit2->PointY(0, 2), r.m_RMS(2, 2));
    EXPECT_EQ(m.TChartMatchFit2->TitleLine0(), "Matched Using Both X & Y Offsets");
    ClickOption(m.optRMSPlot[1]);
    EXPECT_EQ(m.TChartMatchFit2->TitleLine0(), "Matched Using Y Offset Only");
    EXPECT_EQ(m.TChartMatchFit2->PointY(0, 2), r.m_RMS(1, 2));
    // The plot is drawn: its image holds the blue of the points.
    const QImage rms = m.TChartMatchFit2->RenderImage(400, 300);
    int blue = 0;
    for (int y = 0; y < rms.height(); ++y)
        for (int x = 0; x < rms.width(); ++x) blue += rms.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(blue, 11 * 4);

    // "Dev. Plots": a flat placeholder, then every Nth scan or the chosen ones.
    ShowTab(3);
    EXPECT_EQ(m.TChartDevs->SeriesCount(), 1);
    EXPECT_EQ(m.TChartDevs->PointCount(0), 2);
    EXPECT_EQ(m.lisPlotDevs->count(), kScans - 1);
    m.txtPlotByN->setValue(3);
    Click("frmMatch", "cmdMakePlot");
    ASSERT_EQ(m.TChartDevs->SeriesCount(), 4);  // scans 0, 3, 6, 9
    EXPECT_EQ(m.TChartDevs->series(1).title, "S4.RA1");
    EXPECT_EQ(m.TChartDevs->series(1).color, kv::gSetColors(1));
    const int points = r.refPoints();
    ASSERT_EQ(m.TChartDevs->PointCount(1), points);
    EXPECT_EQ(m.TChartDevs->PointY(1, 5), r.Dev(2, 3, 5));
    ClickOption(m.optPlotChoice[1]);
    dialogs.answerMsgBox(kv::mb::OK);
    Click("frmMatch", "cmdMakePlot");
    EXPECT_EQ(dialogs.shown().back().text, "No datasets were selected!  Try Again!");
    m.lisPlotDevs->item(2)->setSelected(true);
    m.lisPlotDevs->item(5)->setSelected(true);
    ClickOption(m.optDevPlot[0]);
    Click("frmMatch", "cmdMakePlot");
    ASSERT_EQ(m.TChartDevs->SeriesCount(), 2);
    EXPECT_EQ(m.TChartDevs->series(1).title, "S6.RA1");
    EXPECT_EQ(m.TChartDevs->PointY(1, 7), r.Dev(0, 5, 7));

    // Printing follows the tab shown.
    Menu("mnuPrint");
    EXPECT_EQ(printed, 1);
    ShowTab(4);
    dialogs.answerMsgBox(kv::mb::OK);
    Menu("mnuPrint");
    EXPECT_EQ(dialogs.shown().back().text, "No printing from this tab!");
    EXPECT_EQ(printed, 1);

    // "Save Log" only on "Results": an RTF that the program reads back.
    EXPECT_TRUE(M<QWidget>("matchStatusBar_2")->isHidden());
    ShowTab(2);
    EXPECT_EQ(M<QLabel>("matchStatusBar_1")->text(), "");
    ASSERT_FALSE(M<QWidget>("matchStatusBar_2")->isHidden());
    const std::string saved = scans + "/Match.rtf";
    dialogs.answerSave(saved);
    Click("frmMatch", "matchStatusBar_2");
    EXPECT_EQ(dialogs.shown().back().kind, "SaveFile");
    EXPECT_EQ(dialogs.shown().back().text, "Save");
    kv::RichTextBox back;
    back.LoadRtf(QString::fromStdString(saved));
    EXPECT_EQ(back.toPlainText(), m.rtMatchBox->toPlainText());
    EXPECT_EQ(kvtest::Pictures(*back.document()), 3);
    Menu("mnuPrint");
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(kvtest::ReadFileText(pdf).substr(0, 5), "%PDF-");

    // A second run appends a second report below the first.
    ShowTab(1);
    Click("frmMatch", "cmdDoMatch");
    EXPECT_EQ(kvtest::Pictures(*m.rtMatchBox->document()), 6);

    // Closing discards everything; the next opening starts afresh.
    main->FindSubWindow("frmMatch")->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->FindWindow("frmMatch"), nullptr);
    Menu("mnuMatch");
    kv::frmMatch& again = Match();
    EXPECT_TRUE(again.rtMatchBox->toPlainText().isEmpty());
    EXPECT_EQ(again.lisMatchFiles->count(), 0);
    EXPECT_FALSE(again.SSTab1->isTabEnabled(1));
}

TEST_F(MatchWindowTest, EveryNthFileAndAFailedLoad)
{
    Menu("mnuMatch");
    kv::frmMatch& m = Match();
    QTest::mouseClick(m.chkLoadByN, Qt::LeftButton);
    m.txtLoadByN->setValue(5);
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    ASSERT_EQ(m.lisMatchFiles->count(), 3);  // sorted files 1, 6 and 11
    EXPECT_EQ(m.lisMatchFiles->item(2)->text(), "S11.RA1");
    // One file only: the series is gone, only "Load Files" stays enabled.
    dialogs.answerOpen({chosen[0]});
    dialogs.answerMsgBox(kv::mb::OK);
    Click("frmMatch", "cmdLoadFiles");
    EXPECT_EQ(dialogs.shown().back().text, "You must select at least two files!  Try Again!");
    EXPECT_EQ(m.lisMatchFiles->count(), 0);
    EXPECT_EQ(m.teeMatch->SeriesCount(), 1);
    EXPECT_EQ(m.teeMatch->PointCount(0), 0);
    EXPECT_EQ(m.teeMatch->ColorLineCount(), 0);
    EXPECT_FALSE(m.SSTab1->isTabEnabled(1));
    // A cancelled dialog changes nothing.
    dialogs.answerOpen({});
    Click("frmMatch", "cmdLoadFiles");
    EXPECT_FALSE(m.SSTab1->isTabEnabled(1));
}

}  // namespace

namespace {

// Screens of the window at every tab and a printed report, as PNG and PDF
// files in the folder KV_RENDER_DIR names (for looking at; run on a display).
TEST_F(MatchWindowTest, RenderScreens)
{
    const char* dir = std::getenv("KV_RENDER_DIR");
    if (!dir) GTEST_SKIP();
    main->setGeometry(QApplication::primaryScreen()->availableGeometry());
    Menu("mnuMatch");
    kv::frmMatch& m = Match();
    main->FindSubWindow("frmMatch")->showMaximized();
    QTest::qWait(300);
    auto shoot = [&](const QString& name) {
        QTest::qWait(300);
        QApplication::primaryScreen()->grabWindow(0).save(QString("%1/%2.png").arg(dir, name));
    };
    shoot("match-0-empty");
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    shoot("match-0-loaded");
    ShowTab(1);
    Click("frmMatch", "cmdDoMatch");
    shoot("match-1-range");
    for (int t = 2; t < 5; ++t) {
        ShowTab(t);
        if (t == 3) Click("frmMatch", "cmdMakePlot");
        if (t == 2) m.rtMatchBox->SetSelStart(0);  // the report from its top
        shoot(QString("match-%1").arg(t));
    }
    main->FindSubWindow("frmMatch")->showNormal();
    shoot("match-normal");
    ShowTab(2);
    pdf = std::string(dir) + "/match-report.pdf";
    Menu("mnuPrint");
    // The same on a landscape page, as a user would choose for the wide rows.
    main->SetPrinterChooser([dir](QWidget*, bool) -> std::unique_ptr<QPagedPaintDevice> {
        auto writer = std::make_unique<QPdfWriter>(QString("%1/match-report-landscape.pdf").arg(dir));
        writer->setPageOrientation(QPageLayout::Landscape);
        return writer;
    });
    Menu("mnuPrint");
}

}  // namespace
