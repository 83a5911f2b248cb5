// How a ChartControl turns its model into QCustomPlot objects and pixels:
// the layout, the ranges, the layers of the drawing hooks and colour lines,
// and the pictures.
#include <QBuffer>
#include <QPagedPaintDevice>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/qt/text.h"
#include "core/save_file.h"
#include "platform/chart/chart_canvas.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_qt.h"
#include "platform/chart/label_ticker.h"
#include "platform/chart/series_plottable.h"

namespace kv {

using chart::AxisId;
using chart::ChartModel;
using chart::VAxis;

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

void ChartControl::SetUpLayers()
{
    addLayer("beforeSeries", layer("grid"), limAbove);
    addLayer("lines", layer("main"), limAbove);
    addLayer("afterDraw", layer("overlay"), limAbove);
    setCurrentLayer("main");
    beforeLayer_ = new HookLayerable(this, "beforeSeries", &ChartControl::beforeDrawSeries);
    linesLayer_ = new LinesLayerable(this);
    afterLayer_ = new HookLayerable(this, "afterDraw", &ChartControl::afterDraw);
}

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
    ax->setLabel(labels ? Q(m.title.c_str()) : QString());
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
        for (const auto& l : model_.titleLines) lines << Q(l.c_str());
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
    // Drawing buffers of no pixels cannot be painted on: a chart sized to
    // nothing keeps its viewport and is drawn when it gets an area.
    if (!HasArea()) {
        setViewport(rect());
        return;
    }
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
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, format)) Raise(err::PathFileAccess);
    const QByteArray& bytes = buffer.data();
    SaveFileReplacing(PathS(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void ChartControl::Print(QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device)) Raise(482, "Printer error");
    // The painter's origin is the top left of the printable area.
    const QRectF page(painter.viewport());
    const auto& m = model_.printMargins;
    const QRectF room(page.width() * m.left / 100.0, page.height() * m.top / 100.0,
                      page.width() * (100.0 - m.left - m.right) / 100.0,
                      page.height() * (100.0 - m.top - m.bottom) / 100.0);
    // A chart wide on screen stays wide on a tall page. One never shown has
    // no shape of its own: it takes the room's.
    QSizeF shape = room.size();
    if (width() > 0 && height() > 0) shape = QSizeF(size()).scaled(room.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shape);
    target.moveCenter(room.center());
    DrawTo(painter, target);
    if (!painter.end()) Raise(482, "Printer error");
}

}  // namespace kv
