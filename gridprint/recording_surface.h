// A printer surface that records what is printed instead of drawing it: every
// text, box, line and picture with its position in twips from the printable
// area's top-left corner, page by page. Its font metrics are fixed and simple
// (a character is 12 twips wide per point, a line 24 twips high per point), so
// that page layouts can be worked out by hand.
#pragma once

#include "gridprint/printer_surface.h"

#include <string>
#include <vector>

namespace kv::gridprint {

struct RecordedOp {
    enum Kind { Text, Rect, Line, Picture };
    Kind kind = Text;
    int page = 1;  // 1-based sheet
    double x = 0, y = 0, w = 0, h = 0;  // twips; a line runs from (x, y) to (x + w, y + h)
    std::string text;
    long color = 0;  // text / outline / line colour
    long fill = 0;   // box fill
    bool outlined = false;
    bool filled = false;
    GridFont font;
};

class RecordingSurface final : public PrinterSurface {
public:
    explicit RecordingSurface(PageGeometry geo = PageGeometry()) : PrinterSurface(geo) {}

    std::vector<RecordedOp> ops;
    int pagesStarted = 1;  // sheets begun in the open job
    bool ended = false;    // EndDoc was called
    bool killed = false;   // KillDoc was called
    bool usable = true;    // false: no printer (error 484 on first access)
    std::vector<PrinterEntry> printerList{{"PDF", "FILE:"}};
    std::vector<PaperOffer> paperList;  // empty: the default list

    std::vector<PrinterEntry> Printers() const override { return printerList; }
    std::vector<PaperOffer> Papers() const override
    {
        return paperList.empty() ? PrinterSurface::Papers() : paperList;
    }
    // Texts printed on one page, in order.
    std::vector<RecordedOp> TextsOn(int page) const;
    // The first recorded text equal to t (nullptr when none).
    const RecordedOp* FindText(const std::string& t) const;

protected:
    bool Usable() const override { return usable; }
    double MeasureLineWidth(const GridFont& font, const std::string& line) const override
    {
        return static_cast<double>(line.size()) * font.Size * 12.0;
    }
    double LineHeight(const GridFont& font) const override { return font.Size * 24.0; }
    void DrawText(double x, double y, const std::string& line, const GridFont& font, long color) override;
    void DrawRect(double x, double y, double w, double h, std::optional<long> outline,
                  std::optional<long> fill) override;
    void DrawLine(double x1, double y1, double x2, double y2, long color) override;
    void DrawPicture(const QImage& picture, double x, double y, double w, double h, int srcX, int srcY, int srcW,
                     int srcH) override;
    void OnNewPage() override { ++pagesStarted; }
    void OnEndDoc() override { ended = true; }
    void OnKillDoc() override { killed = true; }
};

}  // namespace kv::gridprint
