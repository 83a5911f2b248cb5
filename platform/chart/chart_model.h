// The plain data of one chart: titles, axes, legend, series with their
// points, and the colour-line tools.
//
// A ChartControl draws a ChartModel; the chart stream (chart_stream.h) stores
// one whole. Nothing here knows about Qt, so a model can be built, compared
// and streamed without a window.
//
// Colours are the program's 24-bit values 0x00BBGGRR (red in the low byte),
// as the shared colour options and tables hold them. A value outside
// 0 .. 0xFFFFFF (the colour table has a -1) means "no colour of its own": a
// point drawn with it takes its series' colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::chart {

using Rgb = std::int32_t;

inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;
inline constexpr Rgb kRed = 0x0000FF;
inline constexpr Rgb kBlue = 0xFF0000;
inline constexpr Rgb kNavy = 0x800000;
inline constexpr Rgb kGreen = 0x008000;
inline constexpr Rgb kGray = 0x808080;

constexpr bool IsRgb(Rgb c) { return c >= 0 && c <= 0xFFFFFF; }
constexpr Rgb MakeRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

struct Font {
    std::string family;  // empty: the application's default family
    double size = 10.0;  // points
    bool bold = false;
    bool italic = false;
    Rgb color = kBlack;
    bool operator==(const Font&) const = default;
};

enum class SeriesKind : std::uint8_t { Point = 0, Line = 1 };

// Marker shapes of point series (and optional markers of line series).
enum class Marker : std::uint8_t {
    None = 0,
    Cross,         // "+"
    DiagCross,     // "x"
    Circle,        // filled disc
    Square,        // filled square
    Diamond,       // filled diamond
    Triangle,      // filled, point up
    DownTriangle,  // filled, point down
};
inline constexpr int kMarkerCount = 8;

// The three axes of a chart.
enum class AxisId { Bottom, Left, Custom };

// Which vertical axis a series is drawn against.
enum class VAxis : std::uint8_t { Left = 0, Custom = 1 };

struct ChartPoint {
    double x = 0.0;
    double y = 0.0;
    Rgb color = kBlack;  // this point's own colour (marker, and the line segment ending here)
    bool operator==(const ChartPoint&) const = default;
};

struct Series {
    SeriesKind kind = SeriesKind::Point;
    std::string title;
    bool active = true;       // an inactive series is neither drawn nor in the legend
    Rgb color = kBlack;       // legend colour; also for points without a colour of their own
    Marker marker = Marker::Square;
    int markerSize = 3;       // pixels, half-width of the marker
    int lineWidth = 1;        // pixels, line series
    VAxis axis = VAxis::Left;
    bool xOrdered = false;    // draw the line in ascending x (the points keep their index)
    std::vector<ChartPoint> points;  // in the order they were added; index i is point i
    bool operator==(const Series&) const = default;
};

struct Axis {
    bool visible = true;
    std::string title;
    Font titleFont;
    Font labelFont;
    // Tick-label pattern in the classic number notation ("#,##0.00",
    // "0.00E+00"); empty: a plain general format.
    std::string labelFormat;
    bool automatic = true;  // scale to the active series drawn against it
    double minimum = 0.0;   // the range used when not automatic
    double maximum = 1.0;
    // Vertical axes: the share of the plot height they take, in percent from
    // the top (the left axis 0..70 and the custom axis 70..100 stack the fit
    // chart's data over its residuals). Unused for the bottom axis.
    double startPercent = 0.0;
    double endPercent = 100.0;
    bool operator==(const Axis&) const = default;
};

// A vertical line at a value of the bottom axis, optionally dragged with the
// mouse (meniscus and base on the edit chart, the matching range).
struct ColorLine {
    double value = 0.0;    // bottom-axis value
    bool active = true;    // an inactive tool is not drawn and cannot be dragged
    bool penVisible = true;
    Rgb color = kGreen;
    int penWidth = 1;
    bool draggable = true;
    bool operator==(const ColorLine&) const = default;
};

inline Axis HiddenAxis()
{
    Axis a;
    a.visible = false;
    return a;
}

// Where a printed chart stands on the page: margins in percent of the page's
// width (left, right) and height (top, bottom).
struct PrintMargins {
    double left = 15.0;
    double top = 15.0;
    double right = 15.0;
    double bottom = 15.0;
    bool operator==(const PrintMargins&) const = default;
};

enum class TitleAlign : std::uint8_t { Center = 0, Left = 1 };

struct ChartModel {
    std::vector<std::string> titleLines;
    bool titleVisible = true;
    Font titleFont{"", 10.0, false, false, kNavy};
    TitleAlign titleAlign = TitleAlign::Center;
    Axis bottom;
    Axis left;
    Axis custom = HiddenAxis();  // a second vertical axis; shown when visible
    bool legendVisible = false;
    bool legendTextInSeriesColor = false;  // legend texts in their series' colour, else black
    Rgb background = kWhite;
    bool zoomEnabled = false;  // zoom with a dragged rectangle (drag leftwards undoes)
    std::vector<Series> series;
    std::vector<ColorLine> colorLines;
    PrintMargins printMargins;
    bool operator==(const ChartModel&) const = default;
};

// Line 0 of the title, "" when there is none.
inline std::string TitleLine0(const ChartModel& m) { return m.titleLines.empty() ? std::string() : m.titleLines[0]; }

}  // namespace kv::chart
