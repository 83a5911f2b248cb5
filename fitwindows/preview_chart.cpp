#include "fitwindows/preview_chart.h"

#include "core/format.h"
#include "core/shared_state.h"
#include "platform/chart/chart_control.h"

namespace kv {

std::string PreviewTitle(int position, int dataSet)
{
    return Format(position, "(###) ") + gDataSets(dataSet).FileName.trimmed() + " : Data Plot";
}

void SetUpPreviewChart(ChartControl& chart, bool withPrintMargins)
{
    chart::ChartModel m;
    m.background = chart::kWhite;
    m.legendVisible = false;
    m.titleLines = {""};
    m.bottom.title = "Radius (cm)";
    m.left.title = "Conc. (signal units)";
    chart::Series data;
    data.kind = chart::SeriesKind::Point;
    data.color = chart::kBlue;
    data.marker = chart::Marker::Diamond;
    data.markerSize = 3;
    data.xOrdered = true;
    chart::Series curve;
    curve.kind = chart::SeriesKind::Line;
    curve.color = chart::kBlack;
    curve.marker = chart::Marker::None;
    curve.xOrdered = true;
    m.series = {data, curve};
    if (withPrintMargins) m.printMargins = {15.0, 14.0, 15.0, 14.0};
    chart.SetModel(std::move(m));
    ApplyPreviewDisplay(chart);
}

void DrawPreviewChart(ChartControl& chart, const std::string& title, const std::vector<PreviewPoint>& points)
{
    chart.Repaint();
    chart.SetTitleText(title);
    chart.ClearSeries(0);
    chart.ClearSeries(1);
    for (const PreviewPoint& p : points) {
        chart.AddPoint(0, p.x, p.y, chart::kBlue);
        chart.AddPoint(1, p.x, p.yFit, chart::kBlack);
    }
    chart.Repaint();
}

void ApplyPreviewDisplay(ChartControl& chart)
{
    chart.SetZoomEnabled(false);
    chart.axis(chart::AxisId::Bottom).automatic = true;
    chart.axis(chart::AxisId::Left).automatic = true;
    chart.Repaint();
}

}  // namespace kv
