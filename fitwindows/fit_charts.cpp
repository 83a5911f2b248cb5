#include "fitwindows/fit_charts.h"

#include "core/checked.h"
#include "core/format.h"
#include "core/shared_state.h"
#include "fit/last_fit.h"
#include "fitwindows/preview_chart.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/saved_graphs.h"
#include "platform/richtext/rich_text_box.h"

namespace kv {

using chart::AxisId;

namespace {

enum FitSeries { kData = 0, kFit = 1, kResiduals = 2, kZeroLine = 3 };

// Text 13 pixels high at 96 pixels per inch.
constexpr double kFitChartFontSize = 9.75;

chart::Series MakeSeries(chart::SeriesKind kind, chart::Rgb color, chart::Marker marker, chart::VAxis axis)
{
    chart::Series s;
    s.kind = kind;
    s.color = color;
    s.marker = marker;
    s.markerSize = 1;
    s.axis = axis;
    return s;
}

}  // namespace

void SetUpFitChart(ChartControl& chart)
{
    chart::ChartModel m;
    m.background = chart::kWhite;
    m.legendVisible = false;
    m.zoomEnabled = true;
    m.titleAlign = chart::TitleAlign::Left;
    m.titleFont.color = chart::kNavy;
    m.titleFont.size = kFitChartFontSize;
    for (chart::Axis* a : {&m.bottom, &m.left, &m.custom}) {
        a->titleFont.size = kFitChartFontSize;
        a->labelFont.size = kFitChartFontSize;
    }
    m.bottom.title = "Radius (cm)";
    m.left.title = "Concentration";
    m.left.startPercent = 0;
    m.left.endPercent = 70;
    m.custom.visible = true;
    m.custom.startPercent = 70;
    m.custom.endPercent = 100;
    using chart::Marker;
    using chart::SeriesKind;
    using chart::VAxis;
    m.series = {
        MakeSeries(SeriesKind::Point, chart::kRed, Marker::Cross, VAxis::Left),
        MakeSeries(SeriesKind::Line, chart::kBlue, Marker::None, VAxis::Left),
        MakeSeries(SeriesKind::Point, chart::kBlue, Marker::DiagCross, VAxis::Custom),
        MakeSeries(SeriesKind::Line, chart::kNavy, Marker::None, VAxis::Custom),
    };
    chart.SetModel(std::move(m));
    chart.resize(481, 267);
}

void FitCharts::PlotFitData(int k)
{
    const LastFit* last = TheLastFit();
    if (!last) return;
    const FitResult& fit = last->fit;
    const FitProblem& p = fit.problem;
    chart_.Repaint();
    chart_.axis(AxisId::Bottom).title = gPlotUsingPSI ? "(R^2-R0^2)/2 (cm^2)" : "Radius (cm)";
    auto& lines = chart_.model().titleLines;
    if (lines.empty()) lines.emplace_back();
    lines[0] = PreviewTitle(k, p.fitSetIndex(k - 1));
    for (int s : {kData, kFit, kResiduals, kZeroLine}) chart_.ClearSeries(s);

    const double b = gSubtractOffsets ? fit.a(k) : 0.0;
    for (int i = 1; i <= p.numPoints; ++i) {
        // Mass-conservation pseudo-points (noPlot 1 and 2) are never drawn.
        if (p.pointSet(i) != k || p.noPlot(i) != 0) continue;
        const double x = gPlotUsingPSI ? p.xi(i) : p.x(i);
        chart_.AddPoint(kData, x, Sub(p.y(i), b), chart::kRed);
        chart_.AddPoint(kFit, x, Sub(fit.yFit(i), b), chart::kBlue);
        chart_.AddPoint(kResiduals, x, Sub(p.y(i), fit.yFit(i)), chart::kBlue);
        chart_.AddPoint(kZeroLine, x, 0.0, chart::kBlack);
    }
    chart_.SetSeriesAxis(kData, chart::VAxis::Left);
    chart_.SetSeriesAxis(kFit, chart::VAxis::Left);
    chart_.SetSeriesAxis(kResiduals, chart::VAxis::Custom);
    chart_.SetSeriesAxis(kZeroLine, chart::VAxis::Custom);
    chart_.UndoZoom();
    chart_.axis(AxisId::Bottom).automatic = true;
    chart_.axis(AxisId::Left).automatic = true;
    chart_.Repaint();
}

void FitCharts::CopyChartToLog()
{
    // The picture is made before the graph is saved, as the chart stands.
    QImage picture;
    if (gLogGraphs && log_) picture = RenderLogPicture(chart_);
    if (gSaveGraphs) AddChartToGraphList();
    if (!log_) return;
    if (!gLogGraphs) {
        log_->setFocus();
        log_->MoveCaretToEnd();
        return;
    }
    AppendPictureToLog(*log_, picture);
}

void FitCharts::AddChartToGraphList() { SaveChartAsGraph(chart_); }

}  // namespace kv
