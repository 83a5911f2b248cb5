// The fit charts wired into the fit run: a whole fit, with the data window's
// chart services forwarded to the fit charts.
#include <gtest/gtest.h>

#include <cmath>

#include "core/shared_state.h"
#include "fitwindows/fit_charts.h"
#include "datapresenter/fit_commands.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/fit/fit_fixture.h"
#include "tests/platform/test_support.h"

namespace {

using namespace kv;

// The data window as the fit sees it: the fixture's fake for every box, the
// fit charts for the two chart services (as the data window forwards them).
class ChartingWindow final : public FitWindowServices {
public:
    ChartingWindow(FitWindowServices& boxes, FitCharts& charts) : boxes_(boxes), charts_(charts) {}

    int ModelIndex() override { return boxes_.ModelIndex(); }
    std::string TemperatureText() override { return boxes_.TemperatureText(); }
    int RowBoxValue(RowBox box, int row) override { return boxes_.RowBoxValue(box, row); }
    int GlobalBoxValue(GlobalBox box) override { return boxes_.GlobalBoxValue(box); }
    bool UseDataTicked(int i) override { return boxes_.UseDataTicked(i); }
    void SetGlobalText(GlobalText box, const std::string& t) override { boxes_.SetGlobalText(box, t); }
    void SetRowTexts(int row, const std::string& a, const std::string& b, const std::string& c) override
    {
        boxes_.SetRowTexts(row, a, b, c);
    }
    void SetResultCommandsEnabled(bool on) override { boxes_.SetResultCommandsEnabled(on); }
    void PlotFitData(int k) override { charts_.PlotFitData(k); }
    void CopyChartToLog() override { charts_.CopyChartToLog(); }

private:
    FitWindowServices& boxes_;
    FitCharts& charts_;
};

class FitChartsRunTest : public fittest::FitTest, private kvtest::WithApp {
protected:
    void SetUp() override
    {
        FitTest::SetUp();
        SetUpFitChart(chart);
        InstallFitWindow(&charting);
    }

    // An ideal species, y = c0 exp(Mb w xi) + d with w = rpm^2 1.319007e-10 / T,
    // xi = (r^2 - 6.95^2)/2, every 0.005 cm from 6.80 cm, with a fixed
    // alternating disturbance of 0.002 so that the residuals are not all zero.
    static fittest::RawSet IdealSet(const std::string& name, int rpm, double c0, double d)
    {
        fittest::RawSet s{.name = name, .radius = {}, .signal = {}};
        s.rpm = rpm;
        s.refRadius = 6.95;
        s.refConc = 0.3;
        const double w = rpm * 1.319007e-10 * rpm / 293.15;
        for (int p = 0; p < 60; ++p) {
            const double r = 6.80 + 0.005 * p;
            const double xi = (r * r - 6.95 * 6.95) / 2;
            s.radius.push_back(r);
            s.signal.push_back(c0 * std::exp(5000 * w * xi) + d + (p % 2 ? 0.002 : -0.002));
        }
        return s;
    }

    ChartControl chart;
    RichTextBox logBox;
    FitCharts charts{chart, &logBox};
    ChartingWindow charting{window, charts};
};

TEST_F(FitChartsRunTest, AFitChartsEverySetIntoTheLogAndTheSavedGraphs)
{
    AddSet(IdealSet("IDEAL-20K", 20000, 0.25, 0.01));
    AddSet(IdealSet("IDEAL-30K", 30000, 0.15, -0.005));
    gFitParams.MWB = 4000;
    window.model = 0;
    ASSERT_TRUE(SetupFitSelection());
    window.TickRows(2);
    window.globalBoxes = {{GlobalBox::MWB, 1}};
    gSaveGraphs = true;
    gLogGraphs = true;
    gSubtractOffsets = true;

    cmdFitMe_Click();

    ASSERT_EQ(gGraphCount, 2);
    EXPECT_EQ(logBox.toPlainText().count(QChar::ObjectReplacementCharacter), 2);
    const chart::ChartModel first = chart::ReadChartStream(gSavedGraphs(0));
    EXPECT_EQ(chart::TitleLine0(first), "Graph #1 :: (1) IDEAL-20K : Data Plot");
    // The chart left on screen is the last set's, less its fitted baseline.
    EXPECT_EQ(chart.TitleLine0(), "(2) IDEAL-30K : Data Plot");
    ASSERT_EQ(chart.PointCount(0), 60);
    for (int j = 0; j < 60; ++j) {
        const int i = 60 + 1 + j;  // set 2's points follow set 1's 60
        EXPECT_EQ(chart.PointY(0, j), gY(i) - gA(2));
        EXPECT_EQ(chart.PointY(2, j), gY(i) - gYFit(i));
        // The fit took the disturbance as noise: residuals of about 0.002.
        EXPECT_LT(std::abs(chart.PointY(2, j)), 0.004);
    }
    // The fitted baseline of set 2 is about -0.005: data less baseline start near c0 e^(...) > 0.
    EXPECT_NEAR(gA(2), -0.005, 0.002);
}

}  // namespace
