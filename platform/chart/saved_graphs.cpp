#include "platform/chart/saved_graphs.h"


#include "core/shared_state.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext/rich_text_box.h"

namespace kv {

namespace {

std::function<void(int)>& GraphSavedHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

}  // namespace

void SetGraphSavedHandler(std::function<void(int n)> handler) { GraphSavedHandler() = std::move(handler); }

int SaveChartAsGraph(const ChartControl& chart, std::string_view titlePrefix)
{
    // The stream is made from a copy with the numbered title, so the chart on
    // screen never shows it, and the list grows only once the stream exists.
    const int n = gGraphCount + 1;
    chart::ChartModel stored = chart.model();
    stored.titleLines = {std::string(titlePrefix) + std::to_string(n) + " :: " + chart.TitleLine0()};
    ChartStream bytes = chart::WriteChartStream(stored);
    if (gGraphCount == 0) {
        gSavedGraphs.ReDim(0, 0);
    } else {
        gSavedGraphs.ReDimPreserve(gGraphCount);
    }
    gSavedGraphs(n - 1) = std::move(bytes);
    gGraphCount = n;
    if (GraphSavedHandler()) GraphSavedHandler()(n);
    return n;
}

QImage RenderLogPicture(const ChartControl& chart)
{
    return RenderChartPicture(chart, kLogPictureWidth, kLogPictureHeight);
}

QImage RenderChartPicture(const ChartControl& chart, int width, int height)
{
    chart::ChartModel m = chart.model();
    for (chart::Axis* a : {&m.bottom, &m.left, &m.custom}) {
        a->titleFont.size = kLogPictureFontSize;
        a->labelFont.size = kLogPictureFontSize;
    }
    m.titleFont.size = kLogPictureFontSize;
    ChartControl copy;
    copy.SetModel(std::move(m));
    return copy.RenderImage(width, height);
}

void AppendPictureToLog(RichTextBox& log, const QImage& picture)
{
    log.setFocus();
    log.AppendPicture(picture);
}

}  // namespace kv
