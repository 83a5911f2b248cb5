// The printer surface realised as a PDF file through QPrinter and QPainter.
// PDF output is always available, whatever printers the machine has. The
// unprintable strips are a quarter inch on every edge, like a common laser
// printer, so that layouts look as they would on paper. Copies are made as a
// printer makes them, collated: when the job ends, its pages follow again in
// the file, once for every further copy.
#pragma once

#include "gridprint/printer_surface.h"

#include <QPainter>
#include <QPrinter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::gridprint {

class PdfSurface final : public PrinterSurface {
public:
    // The job is written to path when it ends (EndDoc); KillDoc discards it.
    explicit PdfSurface(std::string path);
    ~PdfSurface() override;

    std::vector<PrinterEntry> Printers() const override { return {{"PDF", "FILE:"}}; }

protected:
    double MeasureLineWidth(const GridFont& font, const std::string& line) const override;
    double LineHeight(const GridFont& font) const override;
    void DrawText(double x, double y, const std::string& line, const GridFont& font, long color) override;
    void DrawRect(double x, double y, double w, double h, std::optional<long> outline,
                  std::optional<long> fill) override;
    void DrawLine(double x1, double y1, double x2, double y2, long color) override;
    void DrawPicture(const QImage& picture, double x, double y, double w, double h, int srcX, int srcY, int srcW,
                     int srcH) override;
    void OnNewPage() override;
    void OnEndDoc() override;
    void OnKillDoc() override;
    void OnLayoutChanged() override;

private:
    using PaintOp = std::function<void(QPainter&)>;

    QFont ToQFont(const GridFont& font) const;
    QPainter& Painter();
    // Paints now and keeps the drawing for the further copies.
    void Paint(PaintOp op);
    double Px(double twips) const { return twips * geo_.dotsPerInch / 1440.0; }

    std::string path_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::vector<std::vector<PaintOp>> pages_;  // the drawing of each page of the job
};

}  // namespace kv::gridprint
