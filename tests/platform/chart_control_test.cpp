// The chart control on screen (offscreen): series, per-point colours, pixel
// conversions, colour-line drags, zoom, drawing hooks and exports.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "core/errors.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_qt.h"
#include "platform/chart/label_ticker.h"
#include "tests/platform/test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/kv_test.h"

namespace {

using kv::ChartControl;
using namespace kv::chart;

constexpr int kW = 400, kH = 300;

class ChartControlTest : public kvtest::KvTest, private kvtest::WithApp {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        chart.resize(kW, kH);
        chart.axis(AxisId::Bottom).title = "Radius (cm)";
        chart.axis(AxisId::Left).title = "Concentration";
        chart.AddSeries(SeriesKind::Point);
    }

    // Shows the chart so that mouse events reach it.
    void Show()
    {
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        chart.Repaint();
    }

    QColor PixelAt(const QImage& img, double x, double y)
    {
        return img.pixelColor(chart.ValueToPixel(AxisId::Bottom, x), chart.ValueToPixel(AxisId::Left, y));
    }

    ChartControl chart;
};

TEST_F(ChartControlTest, ClearedAndRefilledSeriesHoldsOnlyTheNewPointsInOrder)
{
    chart.series(0).markerSize = 4;
    chart.axis(AxisId::Bottom).automatic = false;
    chart.axis(AxisId::Bottom).maximum = 10;
    chart.axis(AxisId::Left).automatic = false;
    chart.axis(AxisId::Left).maximum = 10;
    for (int i = 1; i <= 3; ++i) chart.AddPoint(0, i, i, kRed);
    chart.AddPoint(0, 2.3, 2.6, kRed);
    chart.ClearSeries(0);
    chart.AddPoint(0, 8, 2, kBlue);
    chart.AddPoint(0, 5, 5, kGreen);
    ASSERT_EQ(chart.PointCount(0), 2);
    EXPECT_EQ(chart.PointX(0, 0), 8);
    EXPECT_EQ(chart.PointY(0, 1), 5);
    EXPECT_EQ(chart.PointColor(0, 1), kGreen);
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(PixelAt(img, 8, 2), QColor(Qt::blue));
    EXPECT_EQ(PixelAt(img, 5, 5), QColor(0, 128, 0));
    EXPECT_EQ(PixelAt(img, 2.3, 2.6), QColor(Qt::white)) << "a cleared point is still drawn";
}

TEST_F(ChartControlTest, EachPointIsDrawnInItsOwnColour)
{
    // The edit chart's case: deleted points in one colour, others in another,
    // in any mixture within one series.
    const Rgb colours[] = {kRed, kGreen, kRed, kBlue, MakeRgb(200, 120, 0), kRed};
    chart.series(0).marker = Marker::Square;
    chart.series(0).markerSize = 4;
    for (int i = 0; i < 6; ++i) chart.AddPoint(0, 6.0 + 0.2 * i, 0.1 + 0.15 * i, colours[i]);
    chart.SetPointColor(0, 4, kNavy);
    QImage img = chart.RenderImage(kW, kH);
    for (int i = 0; i < 6; ++i) {
        QColor want = kv::ToQColor(i == 4 ? kNavy : colours[i]);
        EXPECT_EQ(PixelAt(img, 6.0 + 0.2 * i, 0.1 + 0.15 * i), want) << "point " << i;
    }
}

TEST_F(ChartControlTest, LineSegmentsTakeTheColourOfThePointTheyEndAt)
{
    chart.series(0).kind = SeriesKind::Line;
    chart.series(0).marker = Marker::None;
    chart.series(0).lineWidth = 3;
    chart.AddPoint(0, 0, 0, kRed);
    chart.AddPoint(0, 10, 0, kBlue);  // segment 0-10 blue
    chart.AddPoint(0, 20, 0, kRed);   // segment 10-20 red
    chart.AddPoint(0, 0, 1, kGreen);  // keeps the axis range off the line
    chart.series(0).points.pop_back();
    chart.axis(AxisId::Left).automatic = false;
    chart.axis(AxisId::Left).minimum = -1;
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(PixelAt(img, 5, 0), QColor(Qt::blue));
    EXPECT_EQ(PixelAt(img, 15, 0), QColor(Qt::red));
}

TEST_F(ChartControlTest, InactiveSeriesIsNotDrawn)
{
    chart.series(0).markerSize = 4;
    chart.AddPoint(0, 1, 1, kRed);
    chart.AddPoint(0, 2, 2, kRed);
    int s = chart.AddSeries(SeriesKind::Point);
    chart.series(s).markerSize = 4;
    chart.AddPoint(s, 1.5, 1.5, kBlue);
    chart.SetSeriesActive(s, false);
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(PixelAt(img, 1.5, 1.5), QColor(Qt::white));
}

TEST_F(ChartControlTest, ValueToPixelAndBack)
{
    Axis& b = chart.axis(AxisId::Bottom);
    b.automatic = false;
    b.minimum = 0;
    b.maximum = 10;
    Axis& l = chart.axis(AxisId::Left);
    l.automatic = false;
    l.minimum = -2;
    l.maximum = 2;
    QRect area = chart.PlotArea(AxisId::Left);
    ASSERT_GT(area.width(), 100);
    EXPECT_EQ(chart.ValueToPixel(AxisId::Bottom, 0), area.left());
    EXPECT_EQ(chart.ValueToPixel(AxisId::Bottom, 10), area.left() + area.width());
    // Vertical axes grow upwards; QCustomPlot puts their ends on the area's
    // edges to within one pixel.
    EXPECT_NEAR(chart.ValueToPixel(AxisId::Left, 2), area.top(), 1);
    EXPECT_NEAR(chart.ValueToPixel(AxisId::Left, -2), area.bottom(), 1);
    EXPECT_EQ(chart.ValueToPixel(AxisId::Left, -2) - chart.ValueToPixel(AxisId::Left, 2), area.height());
    // Back from a pixel: within half a pixel's worth of value.
    const double xPix = 10.0 / area.width(), yPix = 4.0 / area.height();
    for (double v : {0.0, 2.5, 7.25, 10.0})
        EXPECT_NEAR(chart.PixelToValue(AxisId::Bottom, chart.ValueToPixel(AxisId::Bottom, v)), v, xPix / 2 + 1e-12);
    for (double v : {-2.0, -0.3, 0.0, 1.7})
        EXPECT_NEAR(chart.PixelToValue(AxisId::Left, chart.ValueToPixel(AxisId::Left, v)), v, yPix / 2 + 1e-12);
}

TEST_F(ChartControlTest, AutomaticScaleSpansTheActivePoints)
{
    chart.AddPoint(0, 5.9, 0.1, kRed);
    chart.AddPoint(0, 7.2, 1.4, kRed);
    int s = chart.AddSeries(SeriesKind::Line);
    chart.AddPoint(s, 100, 100, kRed);
    chart.SetSeriesActive(s, false);
    EXPECT_DOUBLE_EQ(chart.AxisMinimum(AxisId::Bottom), 5.9);
    EXPECT_DOUBLE_EQ(chart.AxisMaximum(AxisId::Bottom), 7.2);
    EXPECT_DOUBLE_EQ(chart.AxisMinimum(AxisId::Left), 0.1);
    EXPECT_DOUBLE_EQ(chart.AxisMaximum(AxisId::Left), 1.4);
}

TEST_F(ChartControlTest, CustomAxisTakesTheLowerPartAndItsOwnScale)
{
    chart.AddPoint(0, 6, 1, kRed);
    chart.AddPoint(0, 7, 2, kRed);
    int r = chart.AddSeries(SeriesKind::Point);
    chart.AddPoint(r, 6, -0.01, kBlue);
    chart.AddPoint(r, 7, 0.01, kBlue);
    chart.SetSeriesAxis(r, VAxis::Custom);
    chart.axis(AxisId::Left).endPercent = 70;
    Axis& c = chart.axis(AxisId::Custom);
    c.visible = true;
    c.startPercent = 70;
    EXPECT_DOUBLE_EQ(chart.AxisMinimum(AxisId::Custom), -0.01);
    EXPECT_DOUBLE_EQ(chart.AxisMaximum(AxisId::Left), 2);
    QRect upper = chart.PlotArea(AxisId::Left), lower = chart.PlotArea(AxisId::Custom);
    EXPECT_LT(upper.bottom(), lower.top());
    EXPECT_EQ(upper.left(), lower.left());
    EXPECT_EQ(upper.width(), lower.width());
    EXPECT_GT(upper.height(), lower.height() * 3 / 2);
}

TEST_F(ChartControlTest, ZoomToPixelRectAndUndo)
{
    for (int i = 0; i <= 10; ++i) chart.AddPoint(0, i, i * i, kRed);
    QSignalSpy zoomed(&chart, &ChartControl::zoomed);
    int x1 = chart.ValueToPixel(AxisId::Bottom, 2), x2 = chart.ValueToPixel(AxisId::Bottom, 4);
    int y1 = chart.ValueToPixel(AxisId::Left, 50), y2 = chart.ValueToPixel(AxisId::Left, 10);
    const double xPix = 10.0 / chart.PlotArea(AxisId::Left).width();
    const double yPix = 100.0 / chart.PlotArea(AxisId::Left).height();
    chart.ZoomToPixelRect(x2, y2, x1, y1);  // corners in any order
    EXPECT_TRUE(chart.IsZoomed());
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_NEAR(chart.AxisMinimum(AxisId::Bottom), 2, xPix);
    EXPECT_NEAR(chart.AxisMaximum(AxisId::Bottom), 4, xPix);
    EXPECT_NEAR(chart.AxisMinimum(AxisId::Left), 10, yPix);
    EXPECT_NEAR(chart.AxisMaximum(AxisId::Left), 50, yPix);
    chart.UndoZoom();
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_DOUBLE_EQ(chart.AxisMinimum(AxisId::Bottom), 0);
    EXPECT_DOUBLE_EQ(chart.AxisMaximum(AxisId::Left), 100);
}

TEST_F(ChartControlTest, MouseRubberBandZoomsAndDragLeftUndoes)
{
    for (int i = 0; i <= 10; ++i) chart.AddPoint(0, i, i, kRed);
    chart.SetZoomEnabled(true);
    Show();
    QSignalSpy zoomed(&chart, &ChartControl::zoomed), undone(&chart, &ChartControl::zoomUndone);
    QPoint a(chart.ValueToPixel(AxisId::Bottom, 3), chart.ValueToPixel(AxisId::Left, 8));
    QPoint b(chart.ValueToPixel(AxisId::Bottom, 6), chart.ValueToPixel(AxisId::Left, 2));
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(&chart, b);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, b);
    ASSERT_TRUE(chart.IsZoomed());
    const double pix = 10.0 / chart.PlotArea(AxisId::Left).width();
    EXPECT_NEAR(chart.AxisMinimum(AxisId::Bottom), 3, 2 * pix);
    EXPECT_NEAR(chart.AxisMaximum(AxisId::Bottom), 6, 2 * pix);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, b);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, a);
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(undone.count(), 1);
    // Zoom off: a drag zooms nothing.
    chart.SetZoomEnabled(false);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, b);
    EXPECT_FALSE(chart.IsZoomed());
}

TEST_F(ChartControlTest, MouseEventsReportButtonShiftStateAndPosition)
{
    chart.AddPoint(0, 6, 0, kRed);
    chart.AddPoint(0, 7, 1, kRed);
    Show();
    QSignalSpy down(&chart, &ChartControl::mouseDown), up(&chart, &ChartControl::mouseUp),
        moved(&chart, &ChartControl::mouseMoved), movedTo(&chart, &ChartControl::mouseMovedTo);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::ControlModifier, QPoint(120, 80));
    QTest::mouseRelease(&chart, Qt::RightButton, Qt::ShiftModifier, QPoint(130, 90));
    QTest::mouseMove(&chart, QPoint(140, 100));
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0], (QList<QVariant>{ChartControl::kLeftButton, ChartControl::kCtrl, 120, 80}));
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up[0], (QList<QVariant>{ChartControl::kRightButton, ChartControl::kShift, 130, 90}));
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last(), (QList<QVariant>{0, 140, 100}));
    ASSERT_EQ(movedTo.count(), moved.count());
    EXPECT_DOUBLE_EQ(movedTo.last()[1].toDouble(), chart.PixelToValue(AxisId::Bottom, 140));
    EXPECT_DOUBLE_EQ(movedTo.last()[2].toDouble(), chart.PixelToValue(AxisId::Left, 100));
    EXPECT_GT(movedTo.last()[1].toDouble(), 6.0);
    EXPECT_LT(movedTo.last()[2].toDouble(), 1.0);
}

TEST_F(ChartControlTest, ColourLineFollowsAShiftDrag)
{
    for (int i = 0; i <= 10; ++i) chart.AddPoint(0, 6.0 + 0.1 * i, i, kRed);
    ColorLine men;
    men.value = 6.2;
    int t = chart.AddColorLine(men);
    chart.SetColorLineDragShift(ChartControl::kShift);
    Show();
    QSignalSpy moved(&chart, &ChartControl::colorLineMoved);
    const int y = chart.ValueToPixel(AxisId::Left, 5);
    const QPoint from(chart.ValueToPixel(AxisId::Bottom, 6.2) + 2, y);  // near the line, not on it
    const QPoint to(chart.ValueToPixel(AxisId::Bottom, 6.8), y);
    // Without Shift the line stays.
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(chart.colorLine(t).value, 6.2);
    // With Shift it follows the pointer, to within one pixel's worth of radius.
    QTest::mousePress(&chart, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::ShiftModifier, to);
    const double pix = 1.0 / chart.PlotArea(AxisId::Left).width();
    EXPECT_NEAR(chart.colorLine(t).value, 6.8, pix);
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last()[0].toInt(), t);
    // The line is drawn where its value now is.
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(img.pixelColor(chart.ValueToPixel(AxisId::Bottom, chart.colorLine(t).value), y - 20),
              QColor(0, 128, 0));
}

TEST_F(ChartControlTest, HiddenPenOrInactiveLineIsNotDrawnNorDragged)
{
    chart.AddPoint(0, 0, 0, kRed);
    chart.AddPoint(0, 10, 10, kRed);
    ColorLine l;
    l.value = 5;
    l.penVisible = false;
    int t = chart.AddColorLine(l);
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(img.pixelColor(chart.ValueToPixel(AxisId::Bottom, 5), chart.ValueToPixel(AxisId::Left, 8)),
              QColor(Qt::white));
    chart.colorLine(t).active = false;
    Show();
    QPoint at(chart.ValueToPixel(AxisId::Bottom, 5), chart.ValueToPixel(AxisId::Left, 5));
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(&chart, at + QPoint(40, 0));
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 0));
    EXPECT_EQ(chart.colorLine(t).value, 5);
}

TEST_F(ChartControlTest, BeforeDrawHookPaintsHatchedBandsUnderTheSeries)
{
    chart.series(0).markerSize = 3;
    chart.AddPoint(0, 5.6, 0, kBlue);
    chart.AddPoint(0, 7.3, 1, kBlue);
    chart.AddPoint(0, 6.5, 0.5, kBlue);
    chart.beforeDrawSeries = [](kv::ChartCanvas& c) {
        c.SetBrushColor(MakeRgb(0, 255, 255));
        c.SetBrushHatch(kv::ChartCanvas::Hatch::Solid);
        int top = c.ValueToPixel(AxisId::Left, 1), bottom = c.ValueToPixel(AxisId::Left, 0);
        c.Rectangle(c.ValueToPixel(AxisId::Bottom, 6.2), top, c.ValueToPixel(AxisId::Bottom, 6.83), bottom);
    };
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(PixelAt(img, 6.3, 0.7), QColor(0, 255, 255));
    EXPECT_EQ(PixelAt(img, 5.9, 0.7), QColor(Qt::white));
    EXPECT_EQ(PixelAt(img, 6.5, 0.5), QColor(Qt::blue)) << "the series is drawn over the band";
}

TEST_F(ChartControlTest, AfterDrawHookDrawsOverEverything)
{
    chart.AddPoint(0, 0, 0, kBlue);
    chart.AddPoint(0, 1, 1, kBlue);
    chart.afterDraw = [](kv::ChartCanvas& c) {
        c.SetPenColor(kRed);
        c.Polyline({{10, 10}, {200, 10}, {200, 150}});
    };
    QImage img = chart.RenderImage(kW, kH);
    EXPECT_EQ(img.pixelColor(100, 10), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(200, 100), QColor(Qt::red));
}

TEST_F(ChartControlTest, ExportsBitmapFilesOfTheGivenSize)
{
    chart.AddPoint(0, 0, 0, kBlue);
    chart.AddPoint(0, 1, 1, kBlue);
    const std::string dir = kvtest::MakeTempDir();
    for (const char* name : {"/chart.bmp", "/chart.png"}) {
        QString path = QString::fromStdString(dir + name);
        chart.ExportBitmap(path, 400, 360);
        QImage img(path);
        EXPECT_EQ(img.size(), QSize(400, 360)) << name;
    }
    EXPECT_EQ(kvtest::ErrorNumber([&] { chart.ExportBitmap(QString::fromStdString(dir + "/chart.xyz"), 400, 360); }),
              kv::err::BadFileName);
    EXPECT_FALSE(std::filesystem::exists(dir + "/chart.xyz"));
    // The export's own size does not change the chart on screen.
    EXPECT_EQ(chart.PlotArea(AxisId::Left).right() < kW, true);
}

TEST_F(ChartControlTest, DrawsOntoAnyPainter)
{
    chart.series(0).markerSize = 4;
    chart.AddPoint(0, 0, 0, kRed);
    chart.AddPoint(0, 1, 1, kRed);
    chart.AddPoint(0, 0.5, 0.5, kBlue);
    QImage page(kW + 100, kH + 100, QImage::Format_RGB32);
    page.fill(Qt::gray);
    {
        QPainter p(&page);
        chart.DrawTo(p, QRectF(50, 50, kW, kH));
    }
    EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::gray));
    EXPECT_EQ(page.pixelColor(50 + chart.ValueToPixel(AxisId::Bottom, 0.5), 50 + chart.ValueToPixel(AxisId::Left, 0.5)),
              QColor(Qt::blue));
}

TEST_F(ChartControlTest, PrintsOnePageInsideThePrintMargins)
{
    chart.AddPoint(0, 0, 0, kBlue);
    chart.AddPoint(0, 1, 1, kBlue);
    const std::string pdf = kvtest::MakeTempDir() + "/chart.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    chart.Print(printer);
    const std::string text = kvtest::ReadFileText(pdf);
    EXPECT_EQ(text.substr(0, 5), "%PDF-");
    EXPECT_NE(text.find("/Count 1"), std::string::npos) << "one page";
}

TEST_F(ChartControlTest, LegendListsActiveSeriesByTitle)
{
    chart.SetSeriesTitle(0, "total");
    int s = chart.AddSeries(SeriesKind::Line);
    chart.SetSeriesTitle(s, "monomer");
    int off = chart.AddSeries(SeriesKind::Line);
    chart.SetSeriesTitle(off, "m-mer");
    chart.SetSeriesActive(off, false);
    chart.SetLegendVisible(true);
    chart.Repaint();
    QCPLegend* legend = nullptr;
    for (QCPLayoutElement* e : chart.plotLayout()->elements(true))
        if (auto* l = qobject_cast<QCPLegend*>(e)) legend = l;
    ASSERT_NE(legend, nullptr);
    QStringList names;
    for (int i = 0; i < legend->itemCount(); ++i)
        names << static_cast<QCPPlottableLegendItem*>(legend->item(i))->plottable()->name();
    EXPECT_EQ(names, (QStringList{"total", "monomer"}));
    chart.SetLegendVisible(false);
    chart.Repaint();
    for (QCPLayoutElement* e : chart.plotLayout()->elements(true)) EXPECT_EQ(qobject_cast<QCPLegend*>(e), nullptr);
}

TEST_F(ChartControlTest, BadIndexOrNonFinitePointRaises)
{
    using kvtest::ErrorNumber;
    EXPECT_EQ(ErrorNumber([&] { chart.AddPoint(3, 0, 0, kRed); }), kv::err::Subscript);
    EXPECT_EQ(ErrorNumber([&] { chart.PointColor(0, 0); }), kv::err::Subscript);
    EXPECT_EQ(ErrorNumber([&] { chart.colorLine(0); }), kv::err::Subscript);
    EXPECT_EQ(ErrorNumber([&] { chart.AddPoint(0, std::nan(""), 0, kRed); }), kv::err::Overflow);
    EXPECT_EQ(ErrorNumber([&] { chart.AddPoint(0, 0, HUGE_VAL, kRed); }), kv::err::Overflow);
    EXPECT_EQ(chart.PointCount(0), 0);
}

// A chart made while Qt's default locale and the C library's both write a
// decimal comma still labels its axes with points.
TEST_F(ChartControlTest, TickLabelsWriteAPointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    kvtest::CommaLocale comma;
    ChartControl c;
    QLocale::setDefault(saved);
    KV_ASSERT_COMMA_LOCALE(comma);
    c.resize(kW, kH);
    c.AddSeries(SeriesKind::Point);
    c.AddPoint(0, 6.85, 0.125, kRed);
    c.AddPoint(0, 7.15, 1.375, kRed);
    c.Repaint();
    int withPoint = 0;
    for (QCPAxisRect* r : c.axisRects())
        for (QCPAxis* a : r->axes()) {
            if (!a->visible()) continue;
            for (const QString& label : a->tickVectorLabels()) {
                EXPECT_FALSE(label.contains(',')) << label.toStdString();
                if (label.contains('.')) ++withPoint;
            }
        }
    EXPECT_GE(withPoint, 4);  // both axes step in tenths
}

// Tick labels use the program's number patterns.
class TickerProbe : public kv::LabelTicker {
public:
    using kv::LabelTicker::LabelTicker;
    QString Label(double tick) { return getTickLabel(tick, QLocale::c(), 'g', 6); }
};

TEST(LabelTicker, WritesTicksWithThePattern)
{
    struct Case {
        const char* pattern;
        double tick;
        const char* text;
    } cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 0.25, "0.25"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E+00", 1e-18, "0.00E+00"},  // a residue at zero is zero
        {"", 2.5, "2.5"},
    };
    for (const auto& c : cases) {
        TickerProbe t(c.pattern);
        QVector<double> ticks;
        t.generate(QCPRange(-1, 1), QLocale::c(), 'g', 6, ticks, nullptr, nullptr);
        EXPECT_EQ(t.Label(c.tick).toStdString(), c.text) << c.pattern << " " << c.tick;
    }
}

}  // namespace
