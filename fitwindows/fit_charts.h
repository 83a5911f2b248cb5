// The fit charts: after a completed fit, each fitted set's data, fitted curve
// and residuals on the data window's fit chart, handed on to the log as a
// picture and to the saved-graph list as a chart.
//
// The fit run keeps the completed fit (fit/last_fit.h) and calls, for k = 1
// to the number of fitted sets: PlotFitData(k), then CopyChartToLog(). The data window owns the chart and the log; it builds one
// FitCharts over them and forwards its PlotFitData / CopyChartToLog services
// to it.
#pragma once

namespace kv {

class ChartControl;
class RichTextBox;

// The design of the fit chart (TChartFitting): measured points and fitted
// curve against the left axis (upper 70 % of the plot), residuals and their
// zero line against the custom axis (lower 30 %), left-aligned navy title,
// no legend. Series 0 data, 1 fit, 2 residuals, 3 zero line.
void SetUpFitChart(ChartControl& chart);

class FitCharts {
public:
    // log may be null (no log window): pictures are then not made.
    FitCharts(ChartControl& chart, RichTextBox* log) : chart_(chart), log_(log) {}

    // Draws fit position k (1 .. its sets) from the points and the model
    // values of the last fit, honouring gPlotUsingPSI and gSubtractOffsets;
    // without a last fit it leaves the chart as it was.
    void PlotFitData(int k);
    // Hands the chart on: saved as a graph when gSaveGraphs, a picture at the
    // end of the log when gLogGraphs; the log gets the caret at its end either way.
    void CopyChartToLog();
    // Appends the chart to the saved-graph list.
    void AddChartToGraphList();

private:
    ChartControl& chart_;
    RichTextBox* log_;
};

}  // namespace kv
