#include "platform/chart/chart_control.h"

#include <QPrinter>
#include <QRubberBand>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/errors.h"
#include "platform/chart/chart_stream.h"
#include "platform/chart/label_ticker.h"

namespace kv {

using chart::AxisId;
using chart::ChartModel;
using chart::Rgb;
using chart::VAxis;

QColor ToQColor(Rgb color, const QColor& fallback)
{
    if (!chart::IsRgb(color)) return fallback;
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

// A dragged colour line is caught within this many pixels of the pointer.
constexpr int kLineCatchPixels = 4;
// A rubber band narrower or lower than this is a click, not a zoom.
constexpr int kMinBandPixels = 3;

QFont ToQFont(const chart::Font& f)
{
    QFont q;
    if (!f.family.empty()) q.setFamily(QString::fromLatin1(f.family.c_str()));
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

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

// One series of the model, drawn with each point in its own colour: the
// marker of point i, and for a line series the segment from point i-1 to
// point i, take point i's colour. QCustomPlot's own graphs have one pen per
// graph, so the chart draws its series itself.
class SeriesPlottable : public QCPAbstractPlottable {
public:
    SeriesPlottable(QCPAxis* key, QCPAxis* value, const ChartModel* model, int index)
        : QCPAbstractPlottable(key, value), model_(model), index_(index)
    {
        setName(QString::fromLatin1(series().title.c_str()));
        setPen(QPen(ToQColor(series().color)));
        setSelectable(QCP::stNone);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override
    {
        return Span(found, [](const chart::ChartPoint& p) { return p.x; });
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override
    {
        return Span(found, [](const chart::ChartPoint& p) { return p.y; });
    }

protected:
    // Markers may stand on the edge of the plot area: let them show whole.
    QRect clipRect() const override { return QCPAbstractPlottable::clipRect().adjusted(-12, -12, 12, 12); }

    void draw(QCPPainter* painter) override
    {
        const chart::Series& s = series();
        if (s.points.empty()) return;
        std::vector<QPointF> px(s.points.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = QPointF(keyAxis()->coordToPixel(s.points[i].x), valueAxis()->coordToPixel(s.points[i].y));
        if (s.kind == chart::SeriesKind::Line) DrawLine(painter, s, px);
        if (s.kind == chart::SeriesKind::Point || s.marker != chart::Marker::None) DrawMarkers(painter, s, px);
    }

    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override
    {
        const chart::Series& s = series();
        QColor c = ToQColor(s.color);
        if (s.kind == chart::SeriesKind::Line) {
            painter->setPen(QPen(c, s.lineWidth));
            painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
        }
        if (s.kind == chart::SeriesKind::Point || s.marker != chart::Marker::None)
            Style(s, c).drawShape(painter, rect.center());
    }

private:
    const chart::Series& series() const { return model_->series[static_cast<std::size_t>(index_)]; }

    template <class F>
    QCPRange Span(bool& found, F value) const
    {
        const auto& pts = series().points;
        found = !pts.empty();
        if (!found) return QCPRange();
        auto [lo, hi] = std::minmax_element(pts.begin(), pts.end(),
                                            [&](const auto& a, const auto& b) { return value(a) < value(b); });
        return QCPRange(value(*lo), value(*hi));
    }

    static QCPScatterStyle Style(const chart::Series& s, const QColor& c)
    {
        QCPScatterStyle st(ToShape(s.marker), c, IsFilled(s.marker) ? c : QColor(Qt::transparent),
                           2.0 * s.markerSize + 1.0);
        return st;
    }

    void DrawLine(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px)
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
            Rgb c = s.points[order[k]].color;
            QPolygonF run{px[order[k - 1]]};
            while (k < order.size() && s.points[order[k]].color == c) run << px[order[k++]];
            painter->setPen(QPen(ToQColor(c, fallback), s.lineWidth));
            painter->drawPolyline(run);
        }
        painter->restore();
    }

    void DrawMarkers(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px)
    {
        const QColor fallback = ToQColor(s.color);
        Rgb current = -2;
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

    const ChartModel* model_;
    int index_;
};

}  // namespace

// Runs one drawing hook of the chart at its place among the layers.
class ChartControl::HookLayerable : public QCPLayerable {
public:
    HookLayerable(ChartControl* chart, const QString& layer, std::function<void(ChartCanvas&)> ChartControl::*hook)
        : QCPLayerable(chart, layer), chart_(chart), hook_(hook)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override
    {
        auto& fn = chart_->*hook_;
        if (!fn) return;
        painter->save();
        ChartCanvas canvas(*painter, *chart_);
        fn(canvas);
        painter->restore();
    }

private:
    ChartControl* chart_;
    std::function<void(ChartCanvas&)> ChartControl::*hook_;
};

// Draws the colour-line tools over the series, from the top of the upper plot
// area to the bottom of the lower one.
class ChartControl::LinesLayerable : public QCPLayerable {
public:
    explicit LinesLayerable(ChartControl* chart) : QCPLayerable(chart, "lines"), chart_(chart) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override
    {
        if (!chart_->mainRect_) return;
        QRect top = chart_->mainRect_->rect();
        QRect bottom = chart_->customRect_ ? chart_->customRect_->rect() : top;
        QCPAxis* axis = chart_->mainRect_->axis(QCPAxis::atBottom);
        for (const auto& line : chart_->model_.colorLines) {
            if (!line.active || !line.penVisible) continue;
            double x = std::round(axis->coordToPixel(line.value));
            if (x < top.left() || x > top.right()) continue;
            painter->setPen(QPen(ToQColor(line.color), line.penWidth));
            painter->drawLine(QLineF(x, top.top(), x, bottom.bottom()));
        }
    }

private:
    ChartControl* chart_;
};

ChartControl::ChartControl(QWidget* parent) : QCustomPlot(parent)
{
    addLayer("beforeSeries", layer("grid"), limAbove);
    addLayer("lines", layer("main"), limAbove);
    addLayer("afterDraw", layer("overlay"), limAbove);
    setCurrentLayer("main");
    beforeLayer_ = new HookLayerable(this, "beforeSeries", &ChartControl::beforeDrawSeries);
    linesLayer_ = new LinesLayerable(this);
    afterLayer_ = new HookLayerable(this, "afterDraw", &ChartControl::afterDraw);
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

void ChartControl::AddPoint(int s, double x, double y, Rgb color) { series(s).points.push_back({x, y, color}); }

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
    replot(rpImmediateRefresh);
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

// ---- Building the drawing ----

void ChartControl::MarkDirty()
{
    dirty_ = true;
    update();
}

void ChartControl::Sync()
{
    if (dirty_) {
        Rebuild();
        dirty_ = false;
    }
    ApplyRanges();
    LayOut(rect());
}

void ChartControl::LayOut(const QRect& viewport)
{
    setViewport(viewport);
    // The margins depend on the tick labels, which a pass measures, and the
    // number of ticks on the size of the plot areas: the third pass gives the
    // layout that drawing keeps.
    updateLayout();
    FitTickCounts();
    updateLayout();
    updateLayout();
}

void ChartControl::FitTickCounts()
{
    // About one label per 30 pixels upwards and per 75 pixels across, so that
    // a low residual pane does not pile its labels on top of each other.
    for (QCPAxisRect* r : {mainRect_, customRect_}) {
        if (!r) continue;
        r->axis(QCPAxis::atLeft)->ticker()->setTickCount(std::clamp(r->height() / 30, 2, 6));
        r->axis(QCPAxis::atBottom)->ticker()->setTickCount(std::clamp(r->width() / 75, 2, 8));
    }
}

namespace {

void ConfigureAxis(QCPAxis* ax, const chart::Axis& m, bool labels)
{
    ax->setVisible(m.visible);
    ax->grid()->setVisible(m.visible);
    ax->setLabel(labels ? QString::fromLatin1(m.title.c_str()) : QString());
    ax->setLabelFont(ToQFont(m.titleFont));
    ax->setLabelColor(ToQColor(m.titleFont.color));
    ax->setTickLabels(labels);
    ax->setTickLabelFont(ToQFont(m.labelFont));
    ax->setTickLabelColor(ToQColor(m.labelFont.color));
    ax->setTicker(QSharedPointer<LabelTicker>::create(m.labelFormat));
}

}  // namespace

void ChartControl::Rebuild()
{
    clearPlottables();
    plotLayout()->clear();
    mainRect_ = customRect_ = nullptr;
    delete marginGroup_;
    marginGroup_ = nullptr;
    setBackground(QBrush(ToQColor(model_.background, Qt::white)));

    int row = 0;
    if (model_.titleVisible && !model_.titleLines.empty()) {
        QStringList lines;
        for (const auto& l : model_.titleLines) lines << QString::fromLatin1(l.c_str());
        auto* title = new QCPTextElement(this, lines.join('\n'), ToQFont(model_.titleFont));
        title->setTextColor(ToQColor(model_.titleFont.color));
        title->setTextFlags((model_.titleAlign == chart::TitleAlign::Left ? Qt::AlignLeft : Qt::AlignHCenter) |
                            Qt::AlignVCenter);
        title->setMargins(QMargins(8, 4, 8, 2));
        plotLayout()->addElement(row++, 0, title);
        plotLayout()->setRowStretchFactor(row - 1, 0.001);
    }
    mainRect_ = new QCPAxisRect(this);
    plotLayout()->addElement(row++, 0, mainRect_);
    ConfigureAxis(mainRect_->axis(QCPAxis::atLeft), model_.left, true);
    ConfigureAxis(mainRect_->axis(QCPAxis::atBottom), model_.bottom, !model_.custom.visible);
    if (model_.custom.visible) {
        plotLayout()->setRowStretchFactor(row - 1, std::max(1.0, model_.left.endPercent - model_.left.startPercent));
        customRect_ = new QCPAxisRect(this);
        plotLayout()->addElement(row++, 0, customRect_);
        plotLayout()->setRowStretchFactor(row - 1,
                                          std::max(1.0, model_.custom.endPercent - model_.custom.startPercent));
        ConfigureAxis(customRect_->axis(QCPAxis::atLeft), model_.custom, true);
        ConfigureAxis(customRect_->axis(QCPAxis::atBottom), model_.bottom, true);
        marginGroup_ = new QCPMarginGroup(this);
        mainRect_->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
        customRect_->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
        plotLayout()->setRowSpacing(2);
    }

    QCPLegend* legend = nullptr;
    if (model_.legendVisible) {
        legend = new QCPLegend;
        mainRect_->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        legend->setLayer("legend");
    }
    for (int s = 0; s < SeriesCount(); ++s) {
        const auto& ser = model_.series[static_cast<std::size_t>(s)];
        if (!ser.active) continue;
        QCPAxisRect* rect = ser.axis == VAxis::Custom && customRect_ ? customRect_ : mainRect_;
        auto* p = new SeriesPlottable(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft), &model_, s);
        if (legend) {
            p->addToLegend(legend);
            if (model_.legendTextInSeriesColor)
                legend->itemWithPlottable(p)->setTextColor(ToQColor(ser.color));
        }
    }
}

namespace {

// The automatic range of the points of the active series that `use` picks;
// a single value or no points still give a range that can be drawn.
template <class Pick, class Use>
QCPRange DataRange(const ChartModel& m, Use use, Pick pick)
{
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (const auto& s : m.series) {
        if (!s.active || !use(s)) continue;
        for (const auto& p : s.points) {
            double v = pick(p);
            if (!any) lo = hi = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            any = true;
        }
    }
    if (!any) return QCPRange(0.0, 1.0);
    if (hi - lo <= std::max(std::abs(lo), std::abs(hi)) * 1e-12) {
        double d = lo == 0.0 ? 1.0 : std::abs(lo) * 0.01;
        return QCPRange(lo - d, hi + d);
    }
    return QCPRange(lo, hi);
}

QCPRange ChosenRange(const chart::Axis& a, QCPRange automatic)
{
    if (a.automatic) return automatic;
    QCPRange r(a.minimum, a.maximum);
    r.normalize();
    if (r.size() <= 0.0) r = QCPRange(r.lower - 1.0, r.upper + 1.0);
    return r;
}

}  // namespace

void ChartControl::ApplyRanges()
{
    if (!mainRect_) return;
    const bool customShown = customRect_ != nullptr;
    auto px = [](const chart::ChartPoint& p) { return p.x; };
    auto py = [](const chart::ChartPoint& p) { return p.y; };
    auto all = [](const chart::Series&) { return true; };
    auto onLeft = [&](const chart::Series& s) { return s.axis == VAxis::Left || !customShown; };
    auto onCustom = [](const chart::Series& s) { return s.axis == VAxis::Custom; };

    QCPRange bottom = zoom_ ? zoom_->bottom : ChosenRange(model_.bottom, DataRange(model_, all, px));
    QCPRange left = zoom_ ? zoom_->left : ChosenRange(model_.left, DataRange(model_, onLeft, py));
    mainRect_->axis(QCPAxis::atBottom)->setRange(bottom);
    mainRect_->axis(QCPAxis::atLeft)->setRange(left);
    if (customShown) {
        QCPRange custom = zoom_ ? zoom_->custom : ChosenRange(model_.custom, DataRange(model_, onCustom, py));
        customRect_->axis(QCPAxis::atBottom)->setRange(bottom);
        customRect_->axis(QCPAxis::atLeft)->setRange(custom);
    }
}

// ---- Painting ----

void ChartControl::paintEvent(QPaintEvent* event)
{
    if (dirty_) {
        Sync();
        replot(rpQueuedRefresh);
    }
    QCustomPlot::paintEvent(event);
}

void ChartControl::draw(QCPPainter* painter)
{
    drawing_ = true;
    QCustomPlot::draw(painter);
    drawing_ = false;
}

void ChartControl::resizeEvent(QResizeEvent* event)
{
    Sync();
    QCustomPlot::resizeEvent(event);
}

QImage ChartControl::RenderImage(int width, int height, double scale)
{
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || !(scale > 0.0) || scale > 20.0)
        Raise(err::InvalidCall);
    Sync();
    LayOut(QRect(0, 0, width, height));
    QImage img(static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale)),
               QImage::Format_RGB32);
    img.fill(ToQColor(model_.background, Qt::white));
    {
        QCPPainter painter(&img);
        painter.setMode(QCPPainter::pmNoCaching);
        if (scale != 1.0) {
            if (scale > 1.0) painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(scale, scale);
        }
        toPainter(&painter, width, height);
    }
    Sync();  // lay out at the widget's size again
    return img;
}

void ChartControl::DrawTo(QPainter& painter, const QRectF& target)
{
    // Chart pixels are 1/96 inch; the device gets as many pixels as its
    // resolution asks, so text and lines keep their size on a printer page.
    // A picture finer than 300 pixels per inch adds nothing on paper but memory.
    const double dpi = painter.device() ? std::clamp(painter.device()->logicalDpiX(), 96, 300) : 96;
    const double deviceScale = painter.device() ? painter.device()->logicalDpiX() / 96.0 : 1.0;
    const double scale = std::max(1.0, deviceScale);
    int w = std::max(1, static_cast<int>(std::lround(target.width() / scale)));
    int h = std::max(1, static_cast<int>(std::lround(target.height() / scale)));
    painter.drawImage(target, RenderImage(w, h, dpi / 96.0));
}

void ChartControl::ExportBitmap(const QString& path, int width, int height)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* format = suffix == "bmp" ? "BMP" : suffix == "png" ? "PNG" : nullptr;
    if (!format) Raise(err::BadFileName);
    QImage img = RenderImage(width, height);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, format) || !file.commit())
        Raise(err::PathFileAccess);
}

void ChartControl::Print(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) Raise(482, "Printer error");
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const auto& m = model_.printMargins;
    // The painter's origin is the top left of the printable area.
    QRectF target(page.width() * m.left / 100.0, page.height() * m.top / 100.0,
                  page.width() * (100.0 - m.left - m.right) / 100.0,
                  page.height() * (100.0 - m.top - m.bottom) / 100.0);
    DrawTo(painter, target);
    if (!painter.end()) Raise(482, "Printer error");
}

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

// ---- Canvas ----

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

}  // namespace kv
