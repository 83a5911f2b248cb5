#include "platform/chart/chart_control.h"

#include <QLocale>
#include <QRubberBand>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "platform/chart/chart_stream.h"

namespace kv {

using chart::AxisId;
using chart::ChartModel;
using chart::Rgb;
using chart::VAxis;

namespace {

// A dragged colour line is caught within this many pixels of the pointer.
constexpr int kLineCatchPixels = 4;
// A rubber band narrower or lower than this is a click, not a zoom.
constexpr int kMinBandPixels = 3;

}  // namespace

ChartControl::ChartControl(QWidget* parent) : QCustomPlot(parent)
{
    setLocale(QLocale::c());  // numbers on the axes with "." whatever the desktop's locale
    SetUpLayers();
    setInteractions(QCP::Interactions());
    setMouseTracking(true);
    band_ = new QRubberBand(QRubberBand::Rectangle, this);
    Sync();
}

ChartControl::~ChartControl() = default;

// ---- The whole chart ----

ChartModel& ChartControl::model()
{
    MarkDirty();
    return model_;
}

void ChartControl::SetModel(ChartModel m)
{
    model_ = std::move(m);
    zoom_.reset();
    MarkDirty();
}

void ChartControl::ClearChart() { SetModel(ChartModel()); }

std::vector<std::uint8_t> ChartControl::SaveToStream() const { return chart::WriteChartStream(model_); }

void ChartControl::LoadFromStream(std::span<const std::uint8_t> bytes)
{
    SetModel(chart::ReadChartStream(bytes));  // raises before anything is replaced
}

// ---- Series ----

int ChartControl::AddSeries(chart::SeriesKind kind)
{
    chart::Series s;
    s.kind = kind;
    if (kind == chart::SeriesKind::Line) s.marker = chart::Marker::None;
    model().series.push_back(s);
    return SeriesCount() - 1;
}

void ChartControl::RemoveSeries(int s)
{
    series(s);  // index check
    model_.series.erase(model_.series.begin() + s);
}

chart::Series& ChartControl::series(int s)
{
    if (s < 0 || s >= SeriesCount()) Raise(err::Subscript);
    MarkDirty();
    return model_.series[static_cast<std::size_t>(s)];
}

const chart::Series& ChartControl::series(int s) const
{
    if (s < 0 || s >= SeriesCount()) Raise(err::Subscript);
    return model_.series[static_cast<std::size_t>(s)];
}

void ChartControl::ClearSeries(int s) { series(s).points.clear(); }

void ChartControl::AddPoint(int s, double x, double y, Rgb color)
{
    // No infinity or NaN is carried on: such a point could be neither drawn nor stored.
    if (!std::isfinite(x) || !std::isfinite(y)) Raise(err::Overflow);
    series(s).points.push_back({x, y, color});
}

int ChartControl::PointCount(int s) const { return static_cast<int>(series(s).points.size()); }

namespace {
template <class S>
auto& PointAt(S& series, int i)
{
    if (i < 0 || i >= static_cast<int>(series.points.size())) Raise(err::Subscript);
    return series.points[static_cast<std::size_t>(i)];
}
}  // namespace

double ChartControl::PointX(int s, int i) const { return PointAt(series(s), i).x; }
double ChartControl::PointY(int s, int i) const { return PointAt(series(s), i).y; }
Rgb ChartControl::PointColor(int s, int i) const { return PointAt(series(s), i).color; }
void ChartControl::SetPointColor(int s, int i, Rgb color) { PointAt(series(s), i).color = color; }
void ChartControl::SetSeriesActive(int s, bool active) { series(s).active = active; }
void ChartControl::SetSeriesTitle(int s, const std::string& title) { series(s).title = title; }
void ChartControl::SetSeriesAxis(int s, VAxis axis) { series(s).axis = axis; }

// ---- Title ----

void ChartControl::ClearTitle() { model().titleLines.clear(); }
void ChartControl::AddTitleLine(const std::string& line) { model().titleLines.push_back(line); }
void ChartControl::SetTitleText(const std::string& line) { model().titleLines = {line}; }

// ---- Axes ----

chart::Axis& ChartControl::axis(AxisId a)
{
    MarkDirty();
    return a == AxisId::Bottom ? model_.bottom : a == AxisId::Left ? model_.left : model_.custom;
}

const chart::Axis& ChartControl::axis(AxisId a) const
{
    return a == AxisId::Bottom ? model_.bottom : a == AxisId::Left ? model_.left : model_.custom;
}

QCPAxis* ChartControl::AxisOf(AxisId a)
{
    if (!drawing_) Sync();
    switch (a) {
    case AxisId::Bottom: return (customRect_ ? customRect_ : mainRect_)->axis(QCPAxis::atBottom);
    case AxisId::Left: return mainRect_->axis(QCPAxis::atLeft);
    case AxisId::Custom: return customRect_ ? customRect_->axis(QCPAxis::atLeft) : nullptr;
    }
    return nullptr;
}

double ChartControl::AxisMinimum(AxisId a)
{
    QCPAxis* ax = AxisOf(a);
    return ax ? ax->range().lower : 0.0;
}

double ChartControl::AxisMaximum(AxisId a)
{
    QCPAxis* ax = AxisOf(a);
    return ax ? ax->range().upper : 0.0;
}

int ChartControl::ValueToPixel(AxisId a, double value)
{
    QCPAxis* ax = AxisOf(a);
    if (!ax) return 0;
    double p = ax->coordToPixel(value);
    // Far outside the chart a pixel position means nothing; keep it an int.
    p = std::clamp(p, -1.0e6, 1.0e6);
    return static_cast<int>(std::lround(p));
}

double ChartControl::PixelToValue(AxisId a, double pixel)
{
    QCPAxis* ax = AxisOf(a);
    return ax ? ax->pixelToCoord(pixel) : 0.0;
}

QRect ChartControl::PlotArea(AxisId a)
{
    if (!drawing_) Sync();
    if (a == AxisId::Custom) return customRect_ ? customRect_->rect() : QRect();
    if (a == AxisId::Left) return mainRect_->rect();
    return mainRect_->rect().united(customRect_ ? customRect_->rect() : QRect());
}

// ---- Legend, zoom, repaint ----

void ChartControl::SetLegendVisible(bool on) { model().legendVisible = on; }

void ChartControl::SetZoomEnabled(bool on)
{
    model_.zoomEnabled = on;  // changes no drawing
    if (!on && banding_) {
        banding_ = false;
        band_->hide();
    }
}

void ChartControl::ZoomToPixelRect(int left, int top, int right, int bottom)
{
    Sync();
    auto span = [](QCPAxis* ax, double p1, double p2) {
        QCPRange r(ax->pixelToCoord(p1), ax->pixelToCoord(p2));
        r.normalize();
        return r;
    };
    Zoom z;
    z.bottom = span(AxisOf(AxisId::Bottom), left, right);
    // Each vertical axis zooms to the part of the rows that lies on its plot area.
    auto vertical = [&](QCPAxisRect* rect, QCPRange current) {
        if (!rect) return current;
        double t = std::max<double>(std::min(top, bottom), rect->top());
        double b = std::min<double>(std::max(top, bottom), rect->bottom());
        if (b - t < 1.0) return current;
        return span(rect->axis(QCPAxis::atLeft), b, t);
    };
    z.left = vertical(mainRect_, mainRect_->axis(QCPAxis::atLeft)->range());
    z.custom = vertical(customRect_, customRect_ ? customRect_->axis(QCPAxis::atLeft)->range() : QCPRange());
    if (z.bottom.size() <= 0.0) return;
    zoom_ = z;
    ApplyRanges();
    replot(rpQueuedReplot);
    emit zoomed();
}

void ChartControl::UndoZoom()
{
    zoom_.reset();
    MarkDirty();
}

void ChartControl::Repaint()
{
    Sync();
    if (HasArea()) replot(rpImmediateRefresh);
}

// ---- Colour-line tools ----

int ChartControl::AddColorLine(const chart::ColorLine& line)
{
    model().colorLines.push_back(line);
    return ColorLineCount() - 1;
}

chart::ColorLine& ChartControl::colorLine(int t)
{
    if (t < 0 || t >= ColorLineCount()) Raise(err::Subscript);
    MarkDirty();
    return model_.colorLines[static_cast<std::size_t>(t)];
}

void ChartControl::RemoveColorLines() { model().colorLines.clear(); }

// ---- Mouse ----

int ChartControl::ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? kShift : 0) | (m & Qt::AltModifier ? kAlt : 0) |
           (m & Qt::ControlModifier ? kCtrl : 0);
}

int ChartControl::ButtonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
    }
}

int ChartControl::HitColorLine(int x, int y)
{
    Sync();
    if (!PlotArea(AxisId::Bottom).adjusted(-kLineCatchPixels, 0, kLineCatchPixels, 0).contains(x, y)) return -1;
    int best = -1;
    double bestDist = kLineCatchPixels + 0.5;
    for (int t = 0; t < ColorLineCount(); ++t) {
        const auto& line = model_.colorLines[static_cast<std::size_t>(t)];
        if (!line.active || !line.draggable) continue;
        double d = std::abs(AxisOf(AxisId::Bottom)->coordToPixel(line.value) - x);
        if (d < bestDist) {
            bestDist = d;
            best = t;
        }
    }
    return best;
}

void ChartControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int shift = ShiftState(event->modifiers());
    const int button = ButtonCode(event->button());
    emit mouseDown(button, shift, pos.x(), pos.y());
    if (button != kLeftButton) return;
    if (dragShift_ < 0 || shift == dragShift_) draggedLine_ = HitColorLine(pos.x(), pos.y());
    if (draggedLine_ < 0 && model_.zoomEnabled && shift == 0) {
        banding_ = true;
        bandStart_ = pos;
        band_->setGeometry(QRect(pos, QSize()));
        band_->show();
    }
}

void ChartControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (draggedLine_ >= 0) {
        double v = PixelToValue(AxisId::Bottom, pos.x());
        model_.colorLines[static_cast<std::size_t>(draggedLine_)].value = v;
        replot(rpQueuedReplot);
        emit colorLineMoved(draggedLine_, v);
    } else if (banding_) {
        band_->setGeometry(QRect(bandStart_, pos).normalized());
    }
    const int shift = ShiftState(event->modifiers());
    emit mouseMoved(shift, pos.x(), pos.y());
    emit mouseMovedTo(shift, PixelToValue(AxisId::Bottom, pos.x()), PixelToValue(AxisId::Left, pos.y()));
}

void ChartControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    draggedLine_ = -1;
    if (banding_) {
        banding_ = false;
        band_->hide();
        QRect r = QRect(bandStart_, pos).normalized();
        if (r.width() >= kMinBandPixels && r.height() >= kMinBandPixels) {
            if (pos.x() > bandStart_.x()) {
                ZoomToPixelRect(bandStart_.x(), bandStart_.y(), pos.x(), pos.y());
            } else {
                UndoZoom();
                emit zoomUndone();
            }
        }
    }
    emit mouseUp(ButtonCode(event->button()), ShiftState(event->modifiers()), pos.x(), pos.y());
}

void ChartControl::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ChartControl::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace kv
