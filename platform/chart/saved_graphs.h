// Charts kept for later: the saved-graph list (gSavedGraphs, gGraphCount)
// and pictures of a chart in the log.
//
// The fit charts and the edit chart's copy to the log both save charts and
// paste pictures this way; the main window installs the handler that lists a
// newly saved graph in the gallery.
#pragma once

#include <QImage>
#include <functional>
#include <string_view>

namespace kv {

class ChartControl;
class RichTextBox;

// Size of a chart picture in the log, pixels (width, height).
inline constexpr int kLogPictureWidth = 400;
inline constexpr int kLogPictureHeight = 360;
// Font size of every title and label in a log picture, points.
inline constexpr double kLogPictureFontSize = 8.0;

// Appends the chart to gSavedGraphs as graph n = gGraphCount + 1 and returns
// n. The stored chart's title is the one line titlePrefix & n & " :: " & line
// 0 of the chart's title: "Graph #1 :: ..." for the fit charts, and with the
// prefix "Graph # " "Graph # 1 :: ..." for the edit chart. The chart itself
// keeps its own title. Then the installed handler is told (the gallery adds
// item "Graph # n", and for n = 1 enables its menus and shows graph 1).
int SaveChartAsGraph(const ChartControl& chart, std::string_view titlePrefix = "Graph #");

// The main window's part of saving a graph; nullptr: none (tests, no window).
void SetGraphSavedHandler(std::function<void(int n)> handler);

// The chart as a report shows it: width x height pixels, every title and
// label in 8-point type. The chart on screen is not touched.
QImage RenderChartPicture(const ChartControl& chart, int width, int height);
// The picture of the log: 400 x 360 pixels.
QImage RenderLogPicture(const ChartControl& chart);

// Gives the log the focus and appends the picture at its end, as part of the
// document (no clipboard, no file); the caret stays at the end.
void AppendPictureToLog(RichTextBox& log, const QImage& picture);

}  // namespace kv
