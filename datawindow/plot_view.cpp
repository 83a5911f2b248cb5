#include "datawindow/plot_view.h"

#include <QPainter>

#include <algorithm>

namespace kv {

namespace {
QColor FromBgr(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

PlotView::PlotView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void PlotView::Range(double& x0, double& x1, double& y0, double& y1) const
{
    x0 = y0 = 0.0;
    x1 = y1 = 1.0;
    if (points.empty()) return;
    x0 = x1 = points.front().x;
    y0 = y1 = points.front().y;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (x1 == x0) x1 = x0 + 1.0;
    if (y1 == y0) y1 = y0 + 1.0;
}

double PlotView::XRangeMin() const
{
    double x0, x1, y0, y1;
    Range(x0, x1, y0, y1);
    return x0;
}

double PlotView::XRangeMax() const
{
    double x0, x1, y0, y1;
    Range(x0, x1, y0, y1);
    return x1;
}

void PlotView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    double x0, x1, y0, y1;
    Range(x0, x1, y0, y1);
    const int top = title.empty() ? 6 : 22;
    const QRect area = showAxes ? rect().adjusted(50, top, -10, -30) : rect().adjusted(2, 2, -2, -2);
    auto px = [&](double x) { return area.left() + (x - x0) / (x1 - x0) * area.width(); };
    auto py = [&](double y) { return area.bottom() - (y - y0) / (y1 - y0) * area.height(); };

    if (!title.empty()) {
        g.setPen(QColor(0, 0, 128));
        g.drawText(QRect(4, 2, width() - 8, 18), Qt::AlignLeft, QString::fromLatin1(title.c_str()));
    }
    g.setClipRect(area);
    for (const Band& b : bands) {
        QRectF r(QPointF(px(b.x1), area.top()), QPointF(px(b.x2), area.bottom()));
        g.fillRect(r, QBrush(QColor(0, 255, 255), b.rising ? Qt::BDiagPattern : Qt::FDiagPattern));
    }
    g.setClipping(false);
    if (showAxes) {
        g.setPen(Qt::black);
        g.drawRect(area);
        g.drawText(QRect(area.left(), area.bottom() + 4, area.width(), 20), Qt::AlignCenter, "Radius (cm)");
        g.drawText(QRect(0, area.bottom() + 4, 48, 20), Qt::AlignLeft, QString::number(x0, 'g', 4));
        g.drawText(QRect(area.right() - 60, area.bottom() + 4, 60, 20), Qt::AlignRight, QString::number(x1, 'g', 4));
        g.drawText(QRect(0, area.top(), 48, 20), Qt::AlignLeft, QString::number(y1, 'g', 4));
        g.drawText(QRect(0, area.bottom() - 20, 48, 20), Qt::AlignLeft, QString::number(y0, 'g', 4));
    }
    if (joinPoints) {
        g.setPen(Qt::blue);
        for (size_t i = 1; i < points.size(); ++i)
            g.drawLine(QPointF(px(points[i - 1].x), py(points[i - 1].y)), QPointF(px(points[i].x), py(points[i].y)));
    } else {
        g.setPen(Qt::NoPen);
        for (const Point& p : points) {
            g.setBrush(FromBgr(p.color));
            g.drawEllipse(QPointF(px(p.x), py(p.y)), 2.0, 2.0);
        }
    }
    g.setPen(QPen(QColor(0, 255, 0), 2));
    for (double m : markers) g.drawLine(QPointF(px(m), area.top()), QPointF(px(m), area.bottom()));
}

}  // namespace kv
