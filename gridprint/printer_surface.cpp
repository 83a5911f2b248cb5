#include "gridprint/printer_surface.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"

namespace kv::gridprint {

namespace {
// Error 484: printer information not available.
constexpr int kPrinterUnavailable = 484;
[[noreturn]] void NoPrinter()
{
    throw RuntimeError(kPrinterUnavailable,
                       "Problem getting printer information from the system. Make sure the printer is set up correctly.");
}
}  // namespace

double PrinterSurface::PrintableWidthTw() const
{
    return Width() - LeftStripTw() - (orientation_ == 2 ? geo_.topStrip : geo_.rightStrip);
}

double PrinterSurface::PrintableHeightTw() const
{
    return Height() - TopStripTw() - (orientation_ == 2 ? geo_.leftStrip : geo_.bottomStrip);
}

// Landscape turns the paper a quarter turn: the portrait bottom strip lies at
// the left, the portrait left strip at the top.
double PrinterSurface::LeftStripTw() const { return orientation_ == 2 ? geo_.bottomStrip : geo_.leftStrip; }
double PrinterSurface::TopStripTw() const { return orientation_ == 2 ? geo_.rightStrip : geo_.topStrip; }

double PrinterSurface::Width() const { return orientation_ == 2 ? geo_.paperHeight : geo_.paperWidth; }
double PrinterSurface::Height() const { return orientation_ == 2 ? geo_.paperWidth : geo_.paperHeight; }

double PrinterSurface::TwipsPerUnitX(int mode) const
{
    switch (mode) {
    case scale::User: return PrintableWidthTw() / userWidth_;
    case scale::Twips: return 1.0;
    case scale::Points: return 20.0;
    case scale::Pixels: return TwipsPerPixelX();
    case scale::Characters: return 120.0;
    case scale::Inches: return 1440.0;
    case scale::Millimetres: return kTwipsPerMm;
    case scale::Centimetres: return kTwipsPerMm * 10.0;
    case scale::HiMetric: return kTwipsPerMm / 100.0;
    default: Raise(err::InvalidCall);
    }
}

double PrinterSurface::TwipsPerUnitY(int mode) const
{
    switch (mode) {
    case scale::User: return PrintableHeightTw() / userHeight_;
    case scale::Characters: return 240.0;
    case scale::Pixels: return TwipsPerPixelY();
    default: return TwipsPerUnitX(mode);
    }
}

void PrinterSurface::SetScaleMode(int mode)
{
    if (!Usable()) NoPrinter();
    if (mode < scale::User || mode > scale::HiMetric) Raise(err::InvalidCall);
    if (mode == scale::User) {
        userWidth_ = ScaleWidth();
        userHeight_ = ScaleHeight();
    }
    scaleMode_ = mode;
}

double PrinterSurface::ScaleWidth() const { return PrintableWidthTw() / TwipsPerUnitX(scaleMode_); }
double PrinterSurface::ScaleHeight() const { return PrintableHeightTw() / TwipsPerUnitY(scaleMode_); }

void PrinterSurface::SetScaleWidth(double w)
{
    if (!(w > 0 || w < 0)) Raise(err::InvalidCall);
    const double h = ScaleHeight();
    userWidth_ = w;
    if (scaleMode_ != scale::User) userHeight_ = h;
    scaleMode_ = scale::User;
}

void PrinterSurface::SetScaleHeight(double h)
{
    if (!(h > 0 || h < 0)) Raise(err::InvalidCall);
    const double w = ScaleWidth();
    userHeight_ = h;
    if (scaleMode_ != scale::User) userWidth_ = w;
    scaleMode_ = scale::User;
}

double PrinterSurface::ScaleX(double value, int from, int to) const
{
    return value * TwipsPerUnitX(from) / TwipsPerUnitX(to);
}

double PrinterSurface::ScaleY(double value, int from, int to) const
{
    return value * TwipsPerUnitY(from) / TwipsPerUnitY(to);
}

double PrinterSurface::GetDeviceCaps(int index) const
{
    if (index == 112) return LeftStripTw() / TwipsPerPixelX();
    if (index == 113) return TopStripTw() / TwipsPerPixelY();
    return 0;
}

void PrinterSurface::SetOrientation(int o)
{
    if (o != 1 && o != 2) Raise(err::InvalidCall);
    if (!Usable()) NoPrinter();
    orientation_ = o;
    OnLayoutChanged();
}

void PrinterSurface::SetPaperSize(int code)
{
    for (const PaperOffer& p : Papers()) {
        if (p.code != code) continue;
        paperCode_ = code;
        geo_.paperWidth = p.widthTenthMm / 10.0 * kTwipsPerMm;
        geo_.paperHeight = p.heightTenthMm / 10.0 * kTwipsPerMm;
        OnLayoutChanged();
        return;
    }
    Raise(err::InvalidCall);
}

void PrinterSurface::SetPaper(double widthMm, double heightMm)
{
    if (!(widthMm > 0) || !(heightMm > 0)) Raise(err::InvalidCall);
    const double shorter = std::min(widthMm, heightMm), longer = std::max(widthMm, heightMm);
    for (const PaperOffer& p : Papers()) {
        const double w = std::min(p.widthTenthMm, p.heightTenthMm) / 10.0;
        const double h = std::max(p.widthTenthMm, p.heightTenthMm) / 10.0;
        if (std::fabs(w - shorter) <= 1.0 && std::fabs(h - longer) <= 1.0) {
            SetPaperSize(p.code);
            return;
        }
    }
    if (!Usable()) NoPrinter();
    paperCode_ = kCustomPaper;
    geo_.paperWidth = widthMm * kTwipsPerMm;
    geo_.paperHeight = heightMm * kTwipsPerMm;
    OnLayoutChanged();
}

std::string PrinterSurface::DeviceName() const
{
    const auto list = Printers();
    return printerIndex_ < static_cast<int>(list.size()) ? list[printerIndex_].deviceName : std::string();
}

std::string PrinterSurface::Port() const
{
    const auto list = Printers();
    return printerIndex_ < static_cast<int>(list.size()) ? list[printerIndex_].port : std::string();
}

void PrinterSurface::SelectPrinter(int index)
{
    if (index < 0 || index >= static_cast<int>(Printers().size())) Raise(err::Subscript);
    printerIndex_ = index;
}

std::vector<PaperOffer> PrinterSurface::Papers() const
{
    return {{"Letter", 1, 2159, 2794}, {"Legal", 5, 2159, 3556}, {"A3", 8, 2970, 4200},
            {"A4", 9, 2100, 2970},     {"A5", 11, 1480, 2100}};
}

std::vector<std::string> PrinterSurface::SplitLines(const std::string& text) const
{
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else if (ch != '\r') lines.back() += ch;
    }
    return lines;
}

double PrinterSurface::TextWidth(const std::string& text) const
{
    double widest = 0;
    for (const std::string& line : SplitLines(text)) {
        const double w = MeasureLineWidth(Font, line);
        if (w > widest) widest = w;
    }
    return ScaleX(widest, scale::Twips, scaleMode_);
}

double PrinterSurface::TextHeight(const std::string& text) const
{
    const double lines = static_cast<double>(SplitLines(text).size());
    return ScaleY(lines * LineHeight(Font), scale::Twips, scaleMode_);
}

void PrinterSurface::Print(const std::string& text, bool lineEnd)
{
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            CurrentX = 0;
            CurrentY += TextHeight("X");
        }
        if (!lines[i].empty()) DrawText(ToTwipsX(CurrentX), ToTwipsY(CurrentY), lines[i], Font, ForeColor);
        CurrentX += ScaleX(MeasureLineWidth(Font, lines[i]), scale::Twips, scaleMode_);
    }
    if (lineEnd) {
        CurrentX = 0;
        CurrentY += TextHeight("X");
    }
}

int PrinterSurface::SetBkMode(int mode)
{
    const int old = bkMode_;
    bkMode_ = mode;
    return old;
}

void PrinterSurface::Box(double x1, double y1, double x2, double y2)
{
    const double l = ToTwipsX(x1 < x2 ? x1 : x2);
    const double t = ToTwipsY(y1 < y2 ? y1 : y2);
    const double w = ToTwipsX(x1 < x2 ? x2 - x1 : x1 - x2);
    const double h = ToTwipsY(y1 < y2 ? y2 - y1 : y1 - y2);
    DrawRect(l, t, w, h, DrawStyle == 5 ? std::nullopt : std::optional<long>(ForeColor),
             FillStyle == 0 ? std::optional<long>(FillColor) : std::nullopt);
}

void PrinterSurface::Line(double x1, double y1, double x2, double y2, long color)
{
    if (DrawStyle == 5) return;
    DrawLine(ToTwipsX(x1), ToTwipsY(y1), ToTwipsX(x2), ToTwipsY(y2), color);
}

void PrinterSurface::StretchBlt(const QImage& picture, double destX, double destY, double destW, double destH,
                                int srcX, int srcY, int srcW, int srcH)
{
    if (picture.isNull() || srcW <= 0 || srcH <= 0 || destW <= 0 || destH <= 0) return;
    DrawPicture(picture, destX * TwipsPerPixelX(), destY * TwipsPerPixelY(), destW * TwipsPerPixelX(),
                destH * TwipsPerPixelY(), srcX, srcY, srcW, srcH);
}

void PrinterSurface::NewPage()
{
    CurrentX = 0;
    CurrentY = 0;
    OnNewPage();
}

void PrinterSurface::EndDoc()
{
    OnEndDoc();
    CurrentX = 0;
    CurrentY = 0;
}

void PrinterSurface::KillDoc() { OnKillDoc(); }

unsigned PrinterSurface::RgbOf(long color)
{
    const unsigned long c = static_cast<unsigned long>(color) & 0xFFFFFFFFul;
    if (c & 0x80000000ul) {
        switch (c & 0xFFu) {
        case 0x0F: return 0xF0F0F0;  // button face
        case 0x12: return 0x000000;  // button text
        case 0x05: return 0xFFFFFF;  // window
        case 0x08: return 0x000000;  // window text
        default: return 0x808080;
        }
    }
    return static_cast<unsigned>(c & 0xFFFFFFu);
}

}  // namespace kv::gridprint
