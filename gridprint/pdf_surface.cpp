#include "gridprint/pdf_surface.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>

#include <cstdio>
#include <filesystem>

#include "core/errors.h"
#include "core/qt/text.h"

namespace kv::gridprint {

namespace {

QColor ColorOf(long color)
{
    const unsigned c = PrinterSurface::RgbOf(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A line of DrawWidth 1 is one printer pixel; on a 600-dpi page that is too
// faint to see, so lines are drawn three pixels (0.36 pt) wide.
constexpr double kLineWidthPx = 3.0;

// The job is written beside its target and renamed over it when it ends, so a
// failed job never destroys an earlier file of that name.
std::string PartPath(const std::string& path) { return path + ".part"; }

}  // namespace

PdfSurface::PdfSurface(std::string path) : PrinterSurface(PageGeometry()), path_(std::move(path))
{
    geo_.dotsPerInch = 600;
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setResolution(600);
    printer_->setOutputFileName(PathQ(PartPath(path_)));
    printer_->setFullPage(false);
    OnLayoutChanged();
}

PdfSurface::~PdfSurface()
{
    if (painter_) OnKillDoc();
}

void PdfSurface::OnLayoutChanged()
{
    const QSizeF points(geo_.paperWidth / 20.0, geo_.paperHeight / 20.0);
    const QMarginsF margins(geo_.leftStrip / 20.0, geo_.topStrip / 20.0, geo_.rightStrip / 20.0,
                            geo_.bottomStrip / 20.0);
    QPageLayout layout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       Orientation() == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Point);
    printer_->setPageLayout(layout);
}

QFont PdfSurface::ToQFont(const GridFont& font) const
{
    QFont f(Q(font.Name.c_str()));
    f.setPointSizeF(font.Size > 0 ? font.Size : 1.0);
    f.setBold(font.Bold || font.Weight >= 700);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.Strikethrough);
    return f;
}

double PdfSurface::MeasureLineWidth(const GridFont& font, const std::string& line) const
{
    const QFontMetricsF fm(ToQFont(font), printer_.get());
    return fm.horizontalAdvance(Q(line.c_str())) * 1440.0 / geo_.dotsPerInch;
}

double PdfSurface::LineHeight(const GridFont& font) const
{
    const QFontMetricsF fm(ToQFont(font), printer_.get());
    return fm.height() * 1440.0 / geo_.dotsPerInch;
}

QPainter& PdfSurface::Painter()
{
    if (!painter_) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(printer_.get())) {
            painter_.reset();
            Raise(err::PathFileAccess);
        }
        pages_.assign(1, {});
    }
    return *painter_;
}

void PdfSurface::Paint(PaintOp op)
{
    op(Painter());
    pages_.back().push_back(std::move(op));
}

void PdfSurface::DrawText(double x, double y, const std::string& line, const GridFont& font, long color)
{
    const QFont f = ToQFont(font);
    const QFontMetricsF fm(f, printer_.get());
    const QPointF at(Px(x), Px(y) + fm.ascent());
    const QString text = Q(line.c_str());
    const QColor c = ColorOf(color);
    Paint([f, at, text, c](QPainter& p) {
        p.setFont(f);
        p.setPen(c);
        p.drawText(at, text);
    });
}

void PdfSurface::DrawRect(double x, double y, double w, double h, std::optional<long> outline,
                          std::optional<long> fill)
{
    const QPen pen = outline ? QPen(ColorOf(*outline), kLineWidthPx) : QPen(Qt::NoPen);
    const QBrush brush = fill ? QBrush(ColorOf(*fill)) : QBrush(Qt::NoBrush);
    const QRectF r(Px(x), Px(y), Px(w), Px(h));
    Paint([pen, brush, r](QPainter& p) {
        p.setPen(pen);
        p.setBrush(brush);
        p.drawRect(r);
    });
}

void PdfSurface::DrawLine(double x1, double y1, double x2, double y2, long color)
{
    const QPen pen(ColorOf(color), kLineWidthPx);
    const QPointF a(Px(x1), Px(y1)), b(Px(x2), Px(y2));
    Paint([pen, a, b](QPainter& p) {
        p.setPen(pen);
        p.drawLine(a, b);
    });
}

void PdfSurface::DrawPicture(const QImage& picture, double x, double y, double w, double h, int srcX, int srcY,
                             int srcW, int srcH)
{
    const QRectF target(Px(x), Px(y), Px(w), Px(h));
    const QRectF source(srcX, srcY, srcW, srcH);
    Paint([picture, target, source](QPainter& p) { p.drawImage(target, picture, source); });
}

void PdfSurface::OnNewPage()
{
    Painter();
    printer_->newPage();
    pages_.emplace_back();
}

void PdfSurface::OnEndDoc()
{
    QPainter& p = Painter();  // an empty job still gives a (blank) page
    for (int copy = 2; copy <= Copies; ++copy) {
        for (const std::vector<PaintOp>& page : pages_) {
            printer_->newPage();
            for (const PaintOp& op : page) op(p);
        }
    }
    pages_.clear();
    painter_->end();
    painter_.reset();
    std::error_code ec;
    std::filesystem::rename(PartPath(path_), path_, ec);
    if (ec) Raise(err::PathFileAccess);
}

void PdfSurface::OnKillDoc()
{
    pages_.clear();
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    std::error_code ec;
    std::filesystem::remove(PartPath(path_), ec);
}

}  // namespace kv::gridprint
