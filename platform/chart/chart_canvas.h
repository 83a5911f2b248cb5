// The drawing surface that a chart hands to its drawing hooks.
#pragma once

#include <QColor>
#include <QPainter>
#include <vector>

#include "platform/chart/chart_model.h"

namespace kv {

class ChartControl;

// What the drawing hooks draw with: the chart's painter at the moment of the
// hook, in chart pixels, with the chart's axes for conversions.
class ChartCanvas {
public:
    enum class Hatch { Solid, BDiagonal, FDiagonal, Cross, DiagCross, Horizontal, Vertical, Clear };

    ChartCanvas(QPainter& painter, ChartControl& chart);

    void SetBrushColor(chart::Rgb color);
    void SetBrushHatch(Hatch hatch);
    void SetPenColor(chart::Rgb color);
    void SetPenWidth(int width);
    void SetPenVisible(bool visible);
    // A rectangle with the brush, outlined with the pen (corners in any order).
    void Rectangle(int left, int top, int right, int bottom);
    // Connected line through the points, with the pen.
    void Polyline(const std::vector<QPoint>& points);

    int ValueToPixel(chart::AxisId a, double value);
    QPainter& painter() { return painter_; }
    ChartControl& chart() { return chart_; }

private:
    void Apply();
    QPainter& painter_;
    ChartControl& chart_;
    QColor brushColor_{Qt::white};
    Hatch hatch_ = Hatch::Solid;
    QColor penColor_{Qt::black};
    int penWidth_ = 1;
    bool penVisible_ = true;
};

}  // namespace kv
