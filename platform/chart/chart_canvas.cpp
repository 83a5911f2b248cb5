#include "platform/chart/chart_canvas.h"

#include "platform/chart/chart_control.h"
#include "platform/chart/chart_qt.h"

namespace kv {

using chart::Rgb;

ChartCanvas::ChartCanvas(QPainter& painter, ChartControl& chart) : painter_(painter), chart_(chart) { Apply(); }

void ChartCanvas::SetBrushColor(Rgb color)
{
    brushColor_ = ToQColor(color);
    Apply();
}

void ChartCanvas::SetBrushHatch(Hatch hatch)
{
    hatch_ = hatch;
    Apply();
}

void ChartCanvas::SetPenColor(Rgb color)
{
    penColor_ = ToQColor(color);
    Apply();
}

void ChartCanvas::SetPenWidth(int width)
{
    penWidth_ = std::clamp(width, 0, 100);
    Apply();
}

void ChartCanvas::SetPenVisible(bool visible)
{
    penVisible_ = visible;
    Apply();
}

void ChartCanvas::Apply()
{
    static constexpr Qt::BrushStyle kStyles[] = {Qt::SolidPattern,  Qt::BDiagPattern, Qt::FDiagPattern,
                                                 Qt::CrossPattern,  Qt::DiagCrossPattern, Qt::HorPattern,
                                                 Qt::VerPattern,    Qt::NoBrush};
    painter_.setBrush(QBrush(brushColor_, kStyles[static_cast<int>(hatch_)]));
    painter_.setPen(penVisible_ ? QPen(penColor_, penWidth_) : QPen(Qt::NoPen));
    painter_.setBackgroundMode(Qt::TransparentMode);
}

void ChartCanvas::Rectangle(int left, int top, int right, int bottom)
{
    painter_.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)).normalized());
}

void ChartCanvas::Polyline(const std::vector<QPoint>& points)
{
    if (points.size() >= 2) painter_.drawPolyline(points.data(), static_cast<int>(points.size()));
}


int ChartCanvas::ValueToPixel(chart::AxisId a, double value) { return chart_.ValueToPixel(a, value); }

}  // namespace kv
