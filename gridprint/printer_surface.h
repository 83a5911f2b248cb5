// The printer as the grid print engine sees it: a page in twips (1440 per
// inch) with a printable area, a current scale, a current font, a print
// position and a few drawing commands.
//
// This base class keeps the state and does every unit conversion; a
// realisation (PDF through QPrinter, or a recording double in tests) supplies
// only the primitives, in twips from the top-left corner of the printable
// area, and the text measurements.
#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace kv::gridprint {

// A font object: what the classic font carries.
struct GridFont {
    std::string Name = "DejaVu Sans";
    double Size = 8.25;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int Weight = 400;
    int Charset = 0;
};

// Scale modes.
namespace scale {
inline constexpr int User = 0;
inline constexpr int Twips = 1;
inline constexpr int Points = 2;
inline constexpr int Pixels = 3;
inline constexpr int Characters = 4;
inline constexpr int Inches = 5;
inline constexpr int Millimetres = 6;
inline constexpr int Centimetres = 7;
inline constexpr int HiMetric = 8;
}  // namespace scale

// The component uses 56.7 twips for one millimetre throughout.
inline constexpr double kTwipsPerMm = 56.7;

// One paper a printer offers: name, driver code, size in tenths of a millimetre.
struct PaperOffer {
    std::string name;
    int code = 0;
    int widthTenthMm = 0;
    int heightTenthMm = 0;
};

// The driver code of a paper of the user's own size.
inline constexpr int kCustomPaper = 256;

// One installed printer.
struct PrinterEntry {
    std::string deviceName;
    std::string port;
};

// The fixed facts of a page: portrait paper size and the unprintable strips
// in portrait orientation, all in twips; the device resolution.
struct PageGeometry {
    double paperWidth = 12240;   // 8.5 in
    double paperHeight = 15840;  // 11 in
    double leftStrip = 360;
    double topStrip = 360;
    double rightStrip = 360;
    double bottomStrip = 360;
    double dotsPerInch = 600;
};

class PrinterSurface {
public:
    virtual ~PrinterSurface() = default;

    // --- scale ---------------------------------------------------------------
    int ScaleMode() const { return scaleMode_; }
    // Putting 1 (twips) returns to twips over the printable area; raises 484
    // when no printer is usable. Other modes convert the printable area.
    void SetScaleMode(int mode);
    double ScaleWidth() const;
    double ScaleHeight() const;
    // A put sets a user scale (mode 0) over the printable area.
    void SetScaleWidth(double w);
    void SetScaleHeight(double h);
    // Converts a horizontal / vertical length between scale modes (0 = the user scale).
    double ScaleX(double value, int from, int to) const;
    double ScaleY(double value, int from, int to) const;

    // --- page facts ------------------------------------------------------------
    // Paper width and height in twips, in the current orientation.
    double Width() const;
    double Height() const;
    double TwipsPerPixelX() const { return 1440.0 / geo_.dotsPerInch; }
    double TwipsPerPixelY() const { return 1440.0 / geo_.dotsPerInch; }
    // The device's physical offsets of the printable area, in device pixels
    // (PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113).
    double GetDeviceCaps(int index) const;
    int Orientation() const { return orientation_; }
    // 1 portrait, 2 landscape; raises 5 for another value.
    void SetOrientation(int o);
    int PaperSize() const { return paperCode_; }
    void SetPaperSize(int code);
    // The paper of the given portrait size in millimetres: the offered paper
    // of that size (within a millimetre), otherwise a custom paper (code 256).
    void SetPaper(double widthMm, double heightMm);
    // The page's fixed facts (portrait paper size, strips, resolution).
    const PageGeometry& Geometry() const { return geo_; }
    std::string DeviceName() const;
    std::string Port() const;
    // The installed printers; choosing one makes it current.
    virtual std::vector<PrinterEntry> Printers() const { return {{"PDF", "FILE:"}}; }
    int CurrentPrinter() const { return printerIndex_; }
    virtual void SelectPrinter(int index);
    // Papers the current printer offers.
    virtual std::vector<PaperOffer> Papers() const;

    // --- text -------------------------------------------------------------------
    GridFont Font;
    bool FontTransparent = true;
    // Width of the widest line and height of all lines, in the current scale.
    double TextWidth(const std::string& text) const;
    double TextHeight(const std::string& text) const;
    double CurrentX = 0;
    double CurrentY = 0;
    // Prints at the current position; a line feed inside the text, and a line
    // end when asked, move one line down to the left edge.
    void Print(const std::string& text, bool lineEnd);
    // Device background mode; returns the previous one.
    int SetBkMode(int mode);

    // --- drawing ---------------------------------------------------------------
    long ForeColor = 0;
    long FillColor = 0;
    int FillStyle = 1;  // 0 solid, 1 transparent
    int DrawStyle = 0;  // 0 solid, 5 invisible
    int DrawWidth = 1;
    // Box from (x1, y1) to (x2, y2): outline in ForeColor (unless DrawStyle 5),
    // filled with FillColor when FillStyle is 0.
    void Box(double x1, double y1, double x2, double y2);
    // A line in the given colour.
    void Line(double x1, double y1, double x2, double y2, long color);
    // Copies the source rectangle of a picture onto the device rectangle given
    // in device pixels (an opaque stretch copy).
    void StretchBlt(const QImage& picture, double destX, double destY, double destW, double destH,
                    int srcX, int srcY, int srcW, int srcH);

    // --- job -------------------------------------------------------------------
    int Copies = 1;
    void NewPage();
    void EndDoc();
    void KillDoc();

    // An RGB colour &HBBGGRR, or a system colour (&H800000nn) as the colour it shows.
    static unsigned RgbOf(long color);

protected:
    explicit PrinterSurface(PageGeometry geo) : geo_(geo) {}

    // Primitives in twips from the printable area's top-left corner.
    virtual bool Usable() const { return true; }
    virtual double MeasureLineWidth(const GridFont& font, const std::string& line) const = 0;
    virtual double LineHeight(const GridFont& font) const = 0;
    virtual void DrawText(double x, double y, const std::string& line, const GridFont& font, long color) = 0;
    // No outline / no fill when not given (colours may be negative system colours).
    virtual void DrawRect(double x, double y, double w, double h, std::optional<long> outline,
                          std::optional<long> fill) = 0;
    virtual void DrawLine(double x1, double y1, double x2, double y2, long color) = 0;
    virtual void DrawPicture(const QImage& picture, double x, double y, double w, double h, int srcX, int srcY,
                             int srcW, int srcH) = 0;
    virtual void OnNewPage() = 0;
    virtual void OnEndDoc() = 0;
    virtual void OnKillDoc() = 0;
    virtual void OnLayoutChanged() {}

    // Printable area in twips, current orientation.
    double PrintableWidthTw() const;
    double PrintableHeightTw() const;
    double LeftStripTw() const;
    double TopStripTw() const;
    double ToTwipsX(double v) const { return ScaleX(v, scaleMode_, scale::Twips); }
    double ToTwipsY(double v) const { return ScaleY(v, scaleMode_, scale::Twips); }

    PageGeometry geo_;
    int orientation_ = 1;
    int paperCode_ = 1;
    int printerIndex_ = 0;

private:
    double TwipsPerUnitX(int mode) const;
    double TwipsPerUnitY(int mode) const;
    std::vector<std::string> SplitLines(const std::string& text) const;

    int scaleMode_ = scale::Twips;
    double userWidth_ = 0;   // user scale: logical width of the printable area
    double userHeight_ = 0;
    int bkMode_ = 2;
};

}  // namespace kv::gridprint
