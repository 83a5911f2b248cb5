// The chart control: draws a ChartModel with QCustomPlot and offers the
// chart operations the windows use.
//
// The model is the chart: every operation below changes the model, and the
// drawing is rebuilt from it before the next paint, export or pixel
// conversion. The QCustomPlot base is an implementation detail; windows use
// the operations of this class only.
//
// Layout: an optional title on top; one plot area for the left axis; when the
// custom axis is visible a second plot area under it (heights in the ratio of
// the two axes' percent spans), both sharing the bottom axis, whose title and
// labels sit under the lowest area.
//
// Mouse: the chart reports presses, releases and moves in its own pixels with
// the button (1 left, 2 right, 4 middle) and the shift state (1 Shift, 2 Alt,
// 4 Ctrl, added). A left press within a few pixels of a draggable colour line
// (with the shift state the chart asks for, see SetColorLineDragShift) drags
// that line along the bottom axis. With zooming on, a plain left drag shows a
// rubber band: released right of its start it zooms into the rectangle and
// raises zoomed(), released left of it it undoes the zoom (zoomUndone()).
#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <qcustomplot.h>

#include "platform/chart/chart_canvas.h"
#include "platform/chart/chart_model.h"

class QPagedPaintDevice;
class QRubberBand;

namespace kv {

class ChartControl : public QCustomPlot {
    Q_OBJECT

public:
    // Shift-state bits of the mouse events.
    static constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
    // Button codes of the mouse events.
    static constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

    explicit ChartControl(QWidget* parent = nullptr);
    ~ChartControl() override;

    // ---- The whole chart ----
    const chart::ChartModel& model() const { return model_; }
    // Mutable access; the chart is rebuilt from the model before it is next drawn.
    chart::ChartModel& model();
    // Replaces the chart (undoes any zoom).
    void SetModel(chart::ChartModel m);
    // Back to an empty chart: no series, no titles, no tools, default axes.
    void ClearChart();
    // The chart, data included, in the chart stream form (chart_stream.h).
    std::vector<std::uint8_t> SaveToStream() const;
    // Replaces the chart by the one in the stream. A stream that is not one
    // raises RuntimeError 5 and leaves the chart as it was.
    void LoadFromStream(std::span<const std::uint8_t> bytes);

    // ---- Series (index 0-based; a bad index raises error 9) ----
    int SeriesCount() const { return static_cast<int>(model_.series.size()); }
    int AddSeries(chart::SeriesKind kind);  // returns its index (the last)
    void RemoveSeries(int s);
    chart::Series& series(int s);
    const chart::Series& series(int s) const;
    void ClearSeries(int s);
    void AddPoint(int s, double x, double y, chart::Rgb color);
    int PointCount(int s) const;
    double PointX(int s, int i) const;
    double PointY(int s, int i) const;
    chart::Rgb PointColor(int s, int i) const;
    void SetPointColor(int s, int i, chart::Rgb color);
    void SetSeriesActive(int s, bool active);
    void SetSeriesTitle(int s, const std::string& title);
    void SetSeriesAxis(int s, chart::VAxis axis);

    // ---- Title ----
    std::string TitleLine0() const { return chart::TitleLine0(model_); }
    void ClearTitle();
    void AddTitleLine(const std::string& line);
    void SetTitleText(const std::string& line);  // the title becomes this one line

    // ---- Axes ----
    chart::Axis& axis(chart::AxisId a);
    const chart::Axis& axis(chart::AxisId a) const;
    // The range in force: automatic scale, fixed range or zoom.
    double AxisMinimum(chart::AxisId a);
    double AxisMaximum(chart::AxisId a);
    // Axis value <-> chart pixel (x for the bottom axis, y for the others).
    int ValueToPixel(chart::AxisId a, double value);
    double PixelToValue(chart::AxisId a, double pixel);
    // The plot area of an axis in chart pixels (empty for a hidden custom axis).
    QRect PlotArea(chart::AxisId a);

    // ---- Legend, zoom, repaint ----
    void SetLegendVisible(bool on);
    void SetZoomEnabled(bool on);
    // Zooms to the data range between two pixel columns and two pixel rows (in
    // any order); raises zoomed().
    void ZoomToPixelRect(int left, int top, int right, int bottom);
    void UndoZoom();
    bool IsZoomed() const { return zoom_.has_value(); }
    // Rebuilds the drawing from the model and paints it now. A chart with no
    // area (laid out at no size, as charts of windows not yet shown are) is
    // not drawn: it is when it gets a size.
    void Repaint();

    // ---- Colour-line tools ----
    int AddColorLine(const chart::ColorLine& line);  // returns its index
    chart::ColorLine& colorLine(int t);
    int ColorLineCount() const { return static_cast<int>(model_.colorLines.size()); }
    void RemoveColorLines();
    // Shift state a left press needs to drag a colour line; -1 (the default): any.
    void SetColorLineDragShift(int shift) { dragShift_ = shift; }

    // ---- Drawing hooks ----
    // Called at every drawing (on screen and in exports), before the series
    // are drawn and after everything else is drawn.
    std::function<void(ChartCanvas&)> beforeDrawSeries;
    std::function<void(ChartCanvas&)> afterDraw;

    // ---- Pictures ----
    // The chart drawn at width x height pixels (scale > 1 draws the same
    // layout with more device pixels per chart pixel).
    QImage RenderImage(int width, int height, double scale = 1.0);
    // Draws the chart into the rectangle of any painter (printer, picture).
    void DrawTo(QPainter& painter, const QRectF& target);
    // Writes the chart as a BMP or PNG file (by the name's suffix) of the given
    // pixel size. The old file is kept when writing fails (error 75).
    void ExportBitmap(const QString& path, int width, int height);
    // Prints the chart on one page of the device (a printer in its own
    // settings, a PDF file): inside the model's print margins, at the shape
    // it has on screen, as large as fits there and centred. A device that
    // cannot be started raises error 482 "Printer error".
    void Print(QPagedPaintDevice& device);

signals:
    void mouseDown(int button, int shift, int x, int y);
    void mouseUp(int button, int shift, int x, int y);
    void mouseMoved(int shift, int x, int y);
    // The same move in axis values: bottom axis, left axis.
    void mouseMovedTo(int shift, double x, double y);
    void zoomed();
    void zoomUndone();  // by a leftward rubber band
    void colorLineMoved(int index, double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void draw(QCPPainter* painter) override;

private:
    void SetUpLayers();  // the layers of the hooks and the colour lines
    class HookLayerable;
    class LinesLayerable;
    struct Zoom {
        QCPRange bottom, left, custom;
    };

    bool HasArea() const { return width() > 0 && height() > 0; }
    void MarkDirty();
    void Sync();  // rebuild if the model changed, and lay out at the widget's size
    void Rebuild();
    void LayOut(const QRect& viewport);
    void FitTickCounts();
    void ApplyRanges();
    QCPAxis* AxisOf(chart::AxisId a);
    int HitColorLine(int x, int y);
    static int ShiftState(Qt::KeyboardModifiers m);
    static int ButtonCode(Qt::MouseButton b);

    chart::ChartModel model_;
    bool dirty_ = true;
    bool drawing_ = false;  // inside a drawing: the layout must not change
    std::optional<Zoom> zoom_;
    QCPAxisRect* mainRect_ = nullptr;
    QCPAxisRect* customRect_ = nullptr;
    QCPMarginGroup* marginGroup_ = nullptr;
    HookLayerable* beforeLayer_ = nullptr;
    HookLayerable* afterLayer_ = nullptr;
    LinesLayerable* linesLayer_ = nullptr;
    int dragShift_ = -1;
    int draggedLine_ = -1;
    QRubberBand* band_ = nullptr;
    QPoint bandStart_;
    bool banding_ = false;
};

}  // namespace kv
