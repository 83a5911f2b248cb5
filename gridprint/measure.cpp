// Grid and page measurement, margins, and the printer and paper facts.
#include <QLocale>

#include <cmath>
#include <optional>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/val.h"
#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"
#include "gridprint/p001.h"

namespace kv::gridprint {

namespace {

// A row or column of at most two screen pixels is hidden.
constexpr double kHiddenLimit = 2 * kScreenTwipsPerPixel;

// The whole text (blanks around it aside) as one number, "." as the decimal
// point whatever the locale.
bool ParseNumber(const std::string& text, double& value)
{
    const std::optional<double> v = ToNumber(Trim(text));
    if (v) value = *v;
    return v.has_value();
}

std::string NumberText(double v, int decimals)
{
    const double f = decimals == 1 ? 10.0 : 100.0;
    const double r = std::nearbyint(v * f) / f;  // halves to even
    std::string s = FixedDecimals(r, decimals);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}

}  // namespace

// ---- margins ---------------------------------------------------------------------------

float GridPrinter::MarginToTwips(float value, bool horizontal)
{
    const int units = settings_.MarginUnits >= 1 && settings_.MarginUnits <= 8 ? static_cast<int>(settings_.MarginUnits)
                                                           : (GetMeasureSystem() == 1 ? scale::Inches : scale::Millimetres);
    const double tw = horizontal ? printer_.ScaleX(value, units, scale::Twips) : printer_.ScaleY(value, units, scale::Twips);
    return static_cast<float>(tw);
}

void GridPrinter::ApplyCallerMargins()
{
    if (settings_.MarginUnits == 0)
        settings_.MarginUnits = GetMeasureSystem() == 1 ? scale::Inches : scale::Millimetres;
    const float sum = settings_.TopMargin + settings_.BottomMargin + settings_.LeftMargin + settings_.RightMargin;
    if (sum > 0) {
        if (settings_.TopMargin > 0) PageMargins.Top = settings_.TopMargin;
        if (settings_.BottomMargin > 0) PageMargins.Bottom = settings_.BottomMargin;
        if (settings_.LeftMargin > 0) PageMargins.Left = settings_.LeftMargin;
        if (settings_.RightMargin > 0) PageMargins.Right = settings_.RightMargin;
        PageMargins.SetForOrientation = 1;
        PageMargins.SetByCaller = true;
    } else {
        PageMargins.SetForOrientation = 0;
        PageMargins.SetByCaller = false;
    }
    GetPrinterMetrics();
    Window().ShowMargins();
}

bool GridPrinter::MarginTextToTwips(int index, const std::string& text)
{
    double* margin = nullptr;
    double strip = 0;
    switch (index) {
    case 4: margin = &PageMargins.Top; strip = PrinterMetrics.TopStrip; break;
    case 5: margin = &PageMargins.Bottom; strip = PrinterMetrics.BottomStrip; break;
    case 6: margin = &PageMargins.Left; strip = PrinterMetrics.LeftStrip; break;
    case 7: margin = &PageMargins.Right; strip = PrinterMetrics.RightStrip; break;
    default: return false;
    }
    const double old = *margin;
    double value = 0;
    bool taken = false;
    if (ParseNumber(text, value)) {
        value = value * (GetMeasureSystem() == 1 ? 1440.0 : kTwipsPerMm);
        if (value >= strip) {
            *margin = value;
            taken = true;
        }
    }
    if (!taken) {
        *margin = strip;
        Window().ShowMargins();
    }
    if (std::fabs(old - *margin) > 25) {
        CountPages(true);
        return true;
    }
    EditPending = false;
    return false;
}

// ---- grid measurement ---------------------------------------------------------------------

double GridPrinter::RowHeightSet()
{
    double total = 0;
    ErrorReport report("in Sub:RowHeightSet", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        total = 0;
        const long rows = grid_->Rows();
        RowHeights.assign(static_cast<size_t>(rows), 0.0);
        VisibleRows = 0;
        MaxRowHeight = 0;
        for (long i = 0; i < rows; ++i) {
            const double h = grid_->RowHeight(i);
            double entry = 0;
            if (h > kHiddenLimit) {
                entry = h;
                ++VisibleRows;
            }
            RowHeights[static_cast<size_t>(i)] = entry;
            total += entry;
            if (entry > MaxRowHeight) MaxRowHeight = entry;
        }
    });
    return total;
}

double GridPrinter::ColWidthSet()
{
    double total = 0;
    long cols = 0;
    SkipOnError([&] { cols = grid_->Cols(); });
    ColWidths.assign(static_cast<size_t>(cols), 0.0);
    VisibleCols = 0;
    MaxColWidth = 0;
    for (long i = 0; i < cols; ++i) {
        SkipOnError([&] {
            const double w = grid_->ColWidth(i);
            double entry = 0;
            if (w > kHiddenLimit) {
                entry = w + kTwipsPerMm;  // a millimetre of gap per column
                ++VisibleCols;
            }
            ColWidths[static_cast<size_t>(i)] = entry;
            total += entry;
            if (entry > MaxColWidth) MaxColWidth = entry;
        });
    }
    return total;
}

// Total of the sizes first..last, counting the visible ones and the largest.
static double SumOver(const std::vector<double>& sizes, long first, long last, long& visible, double& largest)
{
    double total = 0;
    largest = 0;
    visible = 0;
    for (long i = first; i <= last; ++i) {
        const double v = sizes.at(static_cast<size_t>(i));
        if (v > 0) ++visible;
        total += v;
        if (v > largest) largest = v;
    }
    return total;
}

double GridPrinter::SelectedRowsHeight()
{
    return SumOver(RowHeights, SavedSelection[0], SavedSelection[2], VisibleRows, MaxRowHeight);
}

double GridPrinter::SelectedColsWidth()
{
    return SumOver(ColWidths, SavedSelection[1], SavedSelection[3], VisibleCols, MaxColWidth);
}

void GridPrinter::GetPrinterMetrics()
{
    PrinterMetricsRec& m = PrinterMetrics;
    SkipOnError([&] { m.LeftStrip = printer_.ScaleX(printer_.GetDeviceCaps(112), scale::Pixels, scale::Twips); });
    SkipOnError([&] { m.TopStrip = printer_.ScaleY(printer_.GetDeviceCaps(113), scale::Pixels, scale::Twips); });
    SkipOnError([&] { m.PrintableWidth = printer_.ScaleWidth(); });
    SkipOnError([&] { m.PrintableHeight = printer_.ScaleHeight(); });
    SkipOnError([&] { m.PaperWidthMm = static_cast<float>(printer_.Width() / kTwipsPerMm); });
    SkipOnError([&] { m.PaperHeightMm = static_cast<float>(printer_.Height() / kTwipsPerMm); });
    SkipOnError([&] { m.RightStrip = printer_.Width() - (m.PrintableWidth + m.LeftStrip); });
    SkipOnError([&] { m.BottomStrip = printer_.Height() - (m.PrintableHeight + m.TopStrip); });
    PageMarginsRec& pm = PageMargins;
    if (!pm.SetByCaller) {
        pm.Top = m.TopStrip;
        pm.Bottom = m.BottomStrip;
        pm.Left = m.LeftStrip;
        pm.Right = m.RightStrip;
        return;
    }
    if (pm.SetForOrientation != CurrentOrientation) {
        const PageMarginsRec old = pm;
        if (old.SetForOrientation == 1) {  // portrait margins, page now landscape
            pm.Top = old.Left;
            pm.Right = old.Top;
            pm.Bottom = old.Right;
            pm.Left = old.Bottom;
        } else if (old.SetForOrientation == 2) {  // landscape margins, page now portrait
            pm.Top = old.Right;
            pm.Left = old.Top;
            pm.Bottom = old.Left;
            pm.Right = old.Bottom;
        }
        pm.SetForOrientation = static_cast<double>(CurrentOrientation);
    }
    if (pm.Bottom < m.BottomStrip) pm.Bottom = m.BottomStrip;
    if (pm.Top < m.TopStrip) pm.Top = m.TopStrip;
    if (pm.Left < m.LeftStrip) pm.Left = m.LeftStrip;
    if (pm.Right < m.RightStrip) pm.Right = m.RightStrip;
}

void GridPrinter::CaptionWidth()
{
    if (!options_.RepeatRowCaptions) {
        RowCaptionWidth = 0;
        FirstPageCaptionWidth = 0;
        return;
    }
    LastCaptionCol = grid_->FixedCols() - 1;
    float w = 0;
    for (long c = 0; c <= LastCaptionCol && c < static_cast<long>(ColWidths.size()); ++c)
        w += static_cast<float>(ColWidths[static_cast<size_t>(c)]);
    RowCaptionWidth = w;
    FirstPageCaptionWidth = 0;
    if (options_.PrintSelectedRange && SavedSelection[1] > LastCaptionCol) FirstPageCaptionWidth = RowCaptionWidth;
}

// The margins are measured from the paper's edge and the printable area
// already leaves out the unprintable strips: only the part of a margin beyond
// its strip takes room from the printable area.
double GridPrinter::MarginsBeyondStripsX() const
{
    return (PageMargins.Left - PrinterMetrics.LeftStrip) + (PageMargins.Right - PrinterMetrics.RightStrip);
}

double GridPrinter::MarginsBeyondStripsY() const
{
    return (PageMargins.Top - PrinterMetrics.TopStrip) + (PageMargins.Bottom - PrinterMetrics.BottomStrip);
}

double GridPrinter::AvailableWidth()
{
    return static_cast<float>(
        printer_.ScaleX(PrinterMetrics.PrintableWidth - MarginsBeyondStripsX(), scale::Twips, printer_.ScaleMode()));
}

double GridPrinter::AvailableHeight()
{
    return static_cast<float>(
               printer_.ScaleY(PrinterMetrics.PrintableHeight - MarginsBeyondStripsY(), scale::Twips, printer_.ScaleMode())) -
           PageNumberSpaceBottom;
}

bool GridPrinter::CheckGridFits()
{
    bool result = true;
    const double availW = AvailableWidth();
    const double availH = AvailableHeight();
    const bool shown = Window().IsShown();
    auto fail = [&](const char* title, const std::string& text) {
        if (!shown) {
            result = false;
            return;
        }
        SetDefaultPointer();
        dialogs().MsgBox(text, mb::Critical, title);
        result = false;
    };
    auto ask = [&](const char* title, const std::string& text) {
        if (!shown) return false;
        SetDefaultPointer();
        return dialogs().MsgBox(text, mb::YesNo + mb::Information, title) == mb::Yes;
    };
    if (MaxRowHeight > availH)
        fail("Invalid Grid Row Height",
             "This report includes one, or more, row higher\nthan the available page height on the current\n"
             "default printer. Please adjust and try again.");
    if (MaxColWidth > availW)
        fail("Invalid Grid Column Width",
             "This report includes one, or more, column wider\nthan the available page width on the current\n"
             "selected printer. Please change the Paper Size,\nadjust the page margins, or resize the grid column.");
    if (Heading.TitleHeight > availH)
        fail("Invalid Title Length",
             "This report includes a title and sub-title longer\nthan the available page height on the current\n"
             "selected printer. Please change the Paper Size,\nadjust the page margins, or resize the title font.");
    if (Heading.RepeatBlockHeight > availH && Heading.RepeatHeadings) {
        if (ask("Unable to Repeat Page Headings",
                "The Column headings exceed the available height of the current\ndefault printer page. Would you "
                "like to cancel the\nrepeat setting?")) {
            Heading.RepeatBlockHeight = Heading.TitleHeight;
            Heading.RepeatHeadings = false;
        } else {
            result = false;
        }
    }
    if (availW < RowCaptionWidth && options_.RepeatRowCaptions) {
        if (ask("Unable to Repeat Row Captions",
                "The row captions exceed the available width of the current\ndefault printer page. Would you like "
                "to cancel the\nrepeat setting?")) {
            LastCaptionCol = -1;
            FirstPageCaptionWidth = 0;
            options_.RepeatRowCaptions = false;
            RowCaptionWidth = 0;
        } else {
            result = false;
        }
    }
    return result;
}

void GridPrinter::DetermineRange()
{
    if (options_.PrintSelectedRange) {
        TotalRowHeight = SelectedRowsHeight();
        TotalColWidth = SelectedColsWidth();
        FirstRow = SavedSelection[0];
        LastRow = SavedSelection[2];
        FirstCol = SavedSelection[1];
        LastCol = SavedSelection[3];
    } else {
        FirstRow = 0;
        LastRow = static_cast<long>(RowHeights.size()) - 1;
        FirstCol = 0;
        LastCol = static_cast<long>(ColWidths.size()) - 1;
    }
    if (settings_.LastLimitCol > 0 || settings_.LastLimitRow > 0) {
        FirstRow = std::max(FirstRow, settings_.FirstLimitRow);
        FirstCol = std::max(FirstCol, settings_.FirstLimitCol);
        LastRow = std::min(LastRow, settings_.LastLimitRow);
        LastCol = std::min(LastCol, settings_.LastLimitCol);
    }
    while (LastCol > FirstCol && ColWidths.at(static_cast<size_t>(LastCol)) == 0) --LastCol;
}

// ---- printer and paper facts ----------------------------------------------------------------

long GridPrinter::GetMeasureSystem()
{
    long v = LocaleMeasure;
    if (v < 0) v = QLocale::system().measurementSystem() == QLocale::MetricSystem ? 0 : 1;
    MarginStep = v == 1 ? 144.0 : 56.7;
    return v;
}

std::string GridPrinter::PaperNameOfCode(int code)
{
    switch (code) {
    case 1: case 2: return "Letter";
    case 3: return "Tabloid";
    case 4: return "Ledger";
    case 5: return "Legal";
    case 6: return "Statmnt";
    case 7: return "Exec";
    case 8: return "A3";
    case 9: case 10: return "A4";
    case 11: return "A5";
    case 12: return "B4";
    case 13: return "B5";
    case 14: return "Folio";
    case 15: return "Quarto";
    case 16: return "10x14";
    case 17: return "11x17";
    case 18: return "Note";
    case 39: return "US Fan";
    case 40: return "GS Fan";
    case 41: return "GL Fan";
    case 256: return "Custom";
    default: break;
    }
    if ((code >= 19 && code <= 23) || (code >= 27 && code <= 38)) return "Envelope";
    return {};
}

std::string GridPrinter::CurrentPaperName()
{
    const int code = printer_.PaperSize();
    for (size_t i = 1; i < PaperList.size(); ++i)
        if (PaperList[i].PaperCode == code) return PaperList[i].PaperName;
    return "Unknown";
}

PaperInfoRec GridPrinter::GetPaperInfo()
{
    PaperInfoRec info;
    int orientation = 1;
    SkipOnError([&] { orientation = printer_.Orientation(); });
    SkipOnError([&] {
        std::string name = PaperNameOfCode(printer_.PaperSize());
        info.PaperName = name.empty() ? CurrentPaperName() : name;
    });
    if (orientation != 1) SkipOnError([&] { printer_.SetOrientation(1); });
    double h = 0, w = 0;
    SkipOnError([&] {
        h = printer_.Height();
        w = printer_.Width();
    });
    info.MeasureSystem = GetMeasureSystem();
    const int to = info.MeasureSystem == 1 ? scale::Inches : scale::Millimetres;
    SkipOnError([&] { info.PaperHeight = static_cast<float>(printer_.ScaleY(h, scale::Twips, to)); });
    SkipOnError([&] { info.PaperWidth = static_cast<float>(printer_.ScaleX(w, scale::Twips, to)); });
    if (orientation != 1) SkipOnError([&] { printer_.SetOrientation(orientation); });
    return info;
}

void GridPrinter::GetPaperList()
{
    const std::vector<PaperOffer> offers = printer_.Papers();
    PaperList.assign(offers.size() + 1, PaperEntry());
    for (size_t i = 0; i < offers.size(); ++i) {
        PaperEntry& e = PaperList[i + 1];
        e.WidthMm = static_cast<float>(offers[i].widthTenthMm / 10.0);
        e.HeightMm = static_cast<float>(offers[i].heightTenthMm / 10.0);
        e.PaperCode = offers[i].code;
        e.PaperName = offers[i].name;
        if (e.PaperName.empty()) e.PaperName = e.PaperCode == 256 ? "Custom" : PaperSizeText(static_cast<int>(i + 1));
    }
}

std::string GridPrinter::PaperSizeText(int index)
{
    const PaperEntry& e = PaperList.at(static_cast<size_t>(index));
    if (GetPaperInfo().MeasureSystem != 1)
        return NumberText(e.WidthMm, 1) + "mm x " + NumberText(e.HeightMm, 1) + "mm";
    return NumberText(e.WidthMm * 56.7 / 1440.0, 2) + "in x " + NumberText(e.HeightMm * 56.7 / 1440.0, 2) + "in";
}

}  // namespace kv::gridprint
