// The fit charts of a small fit: what is drawn for each set under the two
// plot options, and how the charts reach the log and the saved-graph list.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>

#include "core/shared_state.h"
#include "fitwindows/fit_charts.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "platform/chart/saved_graphs.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/platform/test_support.h"
#include "tests/support/kv_test.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::ChartControl;
using namespace kv::chart;

// Three fit positions of four points each, from data sets 2, 0 and 1; set 1
// of a two-component fit with soft mass conservation carries its A and B
// pseudo-points after its data.
class FitChartsTest : public kvtest::KvTest, private kvtest::WithApp {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::SetUpFitChart(chart);
        const char* names[] = {"Scan B", "  Scan C  ", "Scan A"};
        kv::gDataSetCount = 3;
        kv::gDataSets.ReDim(0, 3);
        for (int d = 0; d < 3; ++d) kv::gDataSets(d).FileName = names[d];
        kv::gNumSets = 3;
        kv::gFitSetIndex.ReDim(0, 100);
        kv::gFitSetIndex(0) = 2;
        kv::gFitSetIndex(1) = 0;
        kv::gFitSetIndex(2) = 1;
        kv::gMA = 6;
        kv::gA.ReDim(1, 6);
        kv::gA(1) = 0.05;
        kv::gA(2) = -0.02;
        kv::gA(3) = 0.5;
        kv::gNumPoints = 14;
        for (auto* a : {&kv::gX, &kv::gY, &kv::gYFit, &kv::gXi}) a->ReDim(1, 14);
        kv::gPointSet.ReDim(1, 14);
        kv::gNoPlot.ReDim(1, 14);
        int i = 0;
        for (int k = 1; k <= 3; ++k) {
            for (int j = 0; j < 4; ++j) {
                ++i;
                double r = 6.0 + 0.1 * j;
                kv::gX(i) = r;
                kv::gXi(i) = (r * r - 6.2 * 6.2) / 2;
                kv::gYFit(i) = 0.1 * k + 0.2 * j;
                kv::gY(i) = kv::gYFit(i) + (j % 2 ? 0.01 : -0.015);
                kv::gPointSet(i) = k;
            }
            if (k == 1) {
                for (int p = 1; p <= 2; ++p) {
                    ++i;
                    kv::gX(i) = kv::gX(i - p);
                    kv::gY(i) = 99.0;  // far off: would stretch the axes if drawn
                    kv::gYFit(i) = -99.0;
                    kv::gPointSet(i) = 1;
                    kv::gNoPlot(i) = p;
                }
            }
        }
        kv::KeepSharedFitAsLast();
        kv::SetGraphSavedHandler([this](int n) { savedCalls.push_back(n); });
    }
    void TearDown() override
    {
        kv::SetGraphSavedHandler(nullptr);
        KvTest::TearDown();
    }

    // The fit run's calling order.
    void RunCharts(kv::FitCharts& fc)
    {
        for (int k = 1; k <= kv::gNumSets; ++k) {
            fc.PlotFitData(k);
            fc.CopyChartToLog();
        }
    }

    std::vector<QImage> LogPictures()
    {
        std::vector<QImage> out;
        for (QTextBlock b = log.document()->begin(); b != log.document()->end(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    QString name = it.fragment().charFormat().toImageFormat().name();
                    out.push_back(log.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>());
                }
        return out;
    }

    ChartControl chart;
    kv::RichTextBox log;
    std::vector<int> savedCalls;
};

TEST_F(FitChartsTest, DrawsDataFitResidualsAndZeroLineOfOneSet)
{
    kv::FitCharts fc(chart, &log);
    fc.PlotFitData(2);
    EXPECT_EQ(chart.TitleLine0(), "(2) Scan B : Data Plot");
    EXPECT_EQ(chart.axis(AxisId::Bottom).title, "Radius (cm)");
    for (int s = 0; s < 4; ++s) ASSERT_EQ(chart.PointCount(s), 4) << "series " << s;
    for (int j = 0; j < 4; ++j) {
        const int i = 7 + j;  // set 2 begins after set 1's four points and two pseudo-points
        EXPECT_EQ(chart.PointX(0, j), kv::gX(i));
        EXPECT_EQ(chart.PointY(0, j), kv::gY(i));
        EXPECT_EQ(chart.PointY(1, j), kv::gYFit(i));
        EXPECT_EQ(chart.PointY(2, j), kv::gY(i) - kv::gYFit(i));
        EXPECT_EQ(chart.PointY(3, j), 0.0);
        EXPECT_EQ(chart.PointColor(0, j), kRed);
        EXPECT_EQ(chart.PointColor(1, j), kBlue);
        EXPECT_EQ(chart.PointColor(2, j), kBlue);
        EXPECT_EQ(chart.PointColor(3, j), kBlack);
    }
    EXPECT_EQ(chart.series(0).axis, VAxis::Left);
    EXPECT_EQ(chart.series(1).axis, VAxis::Left);
    EXPECT_EQ(chart.series(2).axis, VAxis::Custom);
    EXPECT_EQ(chart.series(3).axis, VAxis::Custom);
}

TEST_F(FitChartsTest, PlotOptionsChooseXAndBaseline)
{
    struct Case {
        bool psi, subtract;
        const char* axisTitle;
    } cases[] = {
        {false, false, "Radius (cm)"},
        {false, true, "Radius (cm)"},
        {true, false, "(R^2-R0^2)/2 (cm^2)"},
        {true, true, "(R^2-R0^2)/2 (cm^2)"},
    };
    kv::FitCharts fc(chart, &log);
    for (const auto& c : cases) {
        kv::gPlotUsingPSI = c.psi;
        kv::gSubtractOffsets = c.subtract;
        fc.PlotFitData(3);
        SCOPED_TRACE(std::string(c.axisTitle) + (c.subtract ? " less baseline" : ""));
        EXPECT_EQ(chart.axis(AxisId::Bottom).title, c.axisTitle);
        const double b = c.subtract ? 0.5 : 0.0;  // gA(3), the baseline of fit position 3
        for (int j = 0; j < 4; ++j) {
            const int i = 11 + j;
            EXPECT_EQ(chart.PointX(0, j), c.psi ? kv::gXi(i) : kv::gX(i));
            EXPECT_EQ(chart.PointX(2, j), c.psi ? kv::gXi(i) : kv::gX(i));
            EXPECT_EQ(chart.PointY(0, j), kv::gY(i) - b);
            EXPECT_EQ(chart.PointY(1, j), kv::gYFit(i) - b);
            EXPECT_EQ(chart.PointY(2, j), kv::gY(i) - kv::gYFit(i));  // residuals either way
        }
    }
}

TEST_F(FitChartsTest, MassConservationPseudoPointsAreNotDrawn)
{
    kv::FitCharts fc(chart, &log);
    fc.PlotFitData(1);
    EXPECT_EQ(chart.TitleLine0(), "(1) Scan A : Data Plot");
    for (int s = 0; s < 4; ++s) EXPECT_EQ(chart.PointCount(s), 4);
    EXPECT_LT(chart.AxisMaximum(AxisId::Left), 2.0);
    EXPECT_GT(chart.AxisMinimum(AxisId::Custom), -1.0);
}

TEST_F(FitChartsTest, AFitOfThreeSetsPutsThreePicturesInTheLogAndSavesThreeGraphs)
{
    kv::gSaveGraphs = true;
    kv::gLogGraphs = true;
    log.setPlainText("Fit report");
    kv::FitCharts fc(chart, &log);
    RunCharts(fc);
    EXPECT_EQ(kv::gGraphCount, 3);
    EXPECT_EQ(savedCalls, (std::vector<int>{1, 2, 3}));
    // Pasted at the caret one after the other: no text and no line break between.
    EXPECT_EQ(log.toPlainText(), QString("Fit report") + QString(3, QChar::ObjectReplacementCharacter));
    const auto pictures = LogPictures();
    ASSERT_EQ(pictures.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        // The k-th picture is set k's chart.
        fc.PlotFitData(k);
        EXPECT_EQ(pictures[k - 1], kv::RenderLogPicture(chart)) << "picture " << k;
        EXPECT_EQ(pictures[k - 1].size(), QSize(400, 360));
        // The saved graph carries the numbered title; the live chart keeps its own.
        ChartModel saved = ReadChartStream(kv::gSavedGraphs(k - 1));
        EXPECT_EQ(TitleLine0(saved), "Graph #" + std::to_string(k) + " :: " + chart.TitleLine0());
        ASSERT_EQ(saved.series.size(), 4u);
        EXPECT_EQ(saved.series[0].points, chart.series(0).points);
    }
    EXPECT_EQ(chart.TitleLine0(), "(3) Scan C : Data Plot");
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1) << "caret at the end";
}

TEST_F(FitChartsTest, SavingWithoutLoggingLeavesTheLogAloneButMovesItsCaretToTheEnd)
{
    kv::gSaveGraphs = true;
    kv::gLogGraphs = false;
    log.setPlainText("line one\nline two");
    QTextCursor c = log.textCursor();
    c.setPosition(2);
    log.setTextCursor(c);
    kv::FitCharts fc(chart, &log);
    fc.PlotFitData(1);
    fc.CopyChartToLog();
    EXPECT_EQ(kv::gGraphCount, 1);
    EXPECT_TRUE(LogPictures().empty());
    EXPECT_EQ(log.toPlainText(), "line one\nline two");
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
}

TEST_F(FitChartsTest, LoggingWithoutSavingSavesNothing)
{
    kv::gSaveGraphs = false;
    kv::gLogGraphs = true;
    kv::FitCharts fc(chart, &log);
    fc.PlotFitData(1);
    fc.CopyChartToLog();
    EXPECT_EQ(kv::gGraphCount, 0);
    EXPECT_TRUE(savedCalls.empty());
    EXPECT_EQ(LogPictures().size(), 1u);
}

TEST_F(FitChartsTest, SavedGraphLoadsIntoTheGalleryChart)
{
    kv::gSaveGraphs = true;
    kv::FitCharts fc(chart, &log);
    fc.PlotFitData(2);
    fc.CopyChartToLog();
    ChartControl gallery;
    gallery.LoadFromStream(kv::gSavedGraphs(0));
    EXPECT_EQ(gallery.TitleLine0(), "Graph #1 :: (2) Scan B : Data Plot");
    EXPECT_EQ(gallery.series(2).points, chart.series(2).points);
    if (const char* dir = std::getenv("KV_FIT_CHART_PICTURES")) {
        // For looking at the charts as a user does.
        chart.ExportBitmap(QString(dir) + "/fit_chart.png", 481, 267);
        kv::RenderLogPicture(chart).save(QString(dir) + "/fit_chart_log.png");
    }
}

}  // namespace
