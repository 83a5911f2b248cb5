#include "platform/chart/series_plottable.h"

#include <algorithm>
#include <numeric>

#include "core/qt/text.h"
#include "platform/chart/chart_qt.h"

namespace kv {

namespace {

QCPScatterStyle::ScatterShape ToShape(chart::Marker m)
{
    using chart::Marker;
    switch (m) {
    case Marker::None: return QCPScatterStyle::ssNone;
    case Marker::Cross: return QCPScatterStyle::ssPlus;
    case Marker::DiagCross: return QCPScatterStyle::ssCross;
    case Marker::Circle: return QCPScatterStyle::ssDisc;
    case Marker::Square: return QCPScatterStyle::ssSquare;
    case Marker::Diamond: return QCPScatterStyle::ssDiamond;
    case Marker::Triangle: return QCPScatterStyle::ssTriangle;
    case Marker::DownTriangle: return QCPScatterStyle::ssTriangleInverted;
    }
    return QCPScatterStyle::ssNone;
}

bool IsFilled(chart::Marker m)
{
    return m != chart::Marker::Cross && m != chart::Marker::DiagCross && m != chart::Marker::None;
}

// The marker of a series in a colour; size is the half-width in pixels.
QCPScatterStyle Style(const chart::Series& s, const QColor& c)
{
    return QCPScatterStyle(ToShape(s.marker), c, IsFilled(s.marker) ? c : QColor(Qt::transparent),
                           2.0 * s.markerSize + 1.0);
}

template <class F>
QCPRange Span(const chart::Series& s, bool& found, F value)
{
    const auto& pts = s.points;
    found = !pts.empty();
    if (!found) return QCPRange();
    auto [lo, hi] = std::minmax_element(pts.begin(), pts.end(),
                                        [&](const auto& a, const auto& b) { return value(a) < value(b); });
    return QCPRange(value(*lo), value(*hi));
}

}  // namespace

SeriesPlottable::SeriesPlottable(QCPAxis* key, QCPAxis* value, const chart::ChartModel* model, int index)
    : QCPAbstractPlottable(key, value), model_(model), index_(index)
{
    setName(Q(series().title.c_str()));
    setPen(QPen(ToQColor(series().color)));
    setSelectable(QCP::stNone);
}

QCPRange SeriesPlottable::getKeyRange(bool& found, QCP::SignDomain) const
{
    return Span(series(), found, [](const chart::ChartPoint& p) { return p.x; });
}

QCPRange SeriesPlottable::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const
{
    return Span(series(), found, [](const chart::ChartPoint& p) { return p.y; });
}

// Markers may stand on the edge of the plot area: let them show whole.
QRect SeriesPlottable::clipRect() const { return QCPAbstractPlottable::clipRect().adjusted(-12, -12, 12, 12); }

void SeriesPlottable::draw(QCPPainter* painter)
{
    const chart::Series& s = series();
    if (s.points.empty()) return;
    std::vector<QPointF> px(s.points.size());
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = QPointF(keyAxis()->coordToPixel(s.points[i].x), valueAxis()->coordToPixel(s.points[i].y));
    if (s.kind == chart::SeriesKind::Line) DrawLine(painter, s, px);
    if (s.kind == chart::SeriesKind::Point || s.marker != chart::Marker::None) DrawMarkers(painter, s, px);
}

void SeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    const chart::Series& s = series();
    QColor c = ToQColor(s.color);
    if (s.kind == chart::SeriesKind::Line) {
        painter->setPen(QPen(c, s.lineWidth));
        painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
    }
    if (s.kind == chart::SeriesKind::Point || s.marker != chart::Marker::None) Style(s, c).drawShape(painter, rect.center());
}

void SeriesPlottable::DrawLine(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px)
{
    // Lines stay inside the plot area (only markers may stand over its edge).
    painter->save();
    painter->setClipRect(QCPAbstractPlottable::clipRect());
    applyDefaultAntialiasingHint(painter);
    std::vector<std::size_t> order(px.size());
    std::iota(order.begin(), order.end(), 0);
    if (s.xOrdered)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return s.points[a].x < s.points[b].x; });
    const QColor fallback = ToQColor(s.color);
    // Consecutive segments of one colour go out as one polyline.
    std::size_t k = 1;
    while (k < order.size()) {
        chart::Rgb c = s.points[order[k]].color;
        QPolygonF run{px[order[k - 1]]};
        while (k < order.size() && s.points[order[k]].color == c) run << px[order[k++]];
        painter->setPen(QPen(ToQColor(c, fallback), s.lineWidth));
        painter->drawPolyline(run);
    }
    painter->restore();
}

void SeriesPlottable::DrawMarkers(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px)
{
    const QColor fallback = ToQColor(s.color);
    chart::Rgb current = -2;  // no colour: the first point sets the style
    QCPScatterStyle st;
    for (std::size_t i = 0; i < px.size(); ++i) {
        if (s.points[i].color != current) {
            current = s.points[i].color;
            st = Style(s, ToQColor(current, fallback));
            st.applyTo(painter, QPen(ToQColor(current, fallback)));
        }
        st.drawShape(painter, px[i]);
    }
}

}  // namespace kv
