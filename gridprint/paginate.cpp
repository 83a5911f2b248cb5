// Pagination: column pages, row pages, n-up sections, and the scale-to-fit
// factors with the font size that text then needs.
#include <cmath>

#include "core/errors.h"
#include "core/hooks.h"
#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"
#include "gridprint/p001.h"

namespace kv::gridprint {

namespace {

// Twips between two n-up sections.
constexpr double kSectionGap = 373;
// Text the readable font size is judged by.
constexpr const char* kSample = "AbcdefGhijklMnopQrtsUvwxYz1234567890";

}  // namespace

void GridPrinter::CountPages(bool updateLabels)
{
    if (Initialising || !grid_) return;
    ErrorReport report("in Sub:CountPages", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        SetHourglass();
        NupCount = 0;
        const long headRows = Heading.RepeatHeadings ? grid_->FixedRows() : 0;
        PageNumberSpace();
        Heading = ReadHeadings(Heading, headRows);
        CaptionWidth();
        if (PrinterMetrics.PrintableWidth == 0) GetPrinterMetrics();
        const double availW = AvailableWidth();
        const double availH = AvailableHeight();
        DetermineRange();
        if (!CheckGridFits()) {
            if (updateLabels) {
                PagesWide = 0;
                PagesHigh = 0;
                Window().UpdatePageLabels();
                DoEvents();
            } else {
                AbandonRun = true;
            }
            return;
        }
        // An empty range (selection or limits beyond each other) is walked as
        // no rows or columns at all.
        if (LastCol < FirstCol - 1) LastCol = FirstCol - 1;
        if (LastRow < FirstRow - 1) LastRow = FirstRow - 1;
        CutColumns(availW);
        if (NupCount > 0) CountNup(availW, availH);
        CutRows(availH);
        if (Window().IsShown() || updateLabels) {
            Window().UpdatePageLabels();
            DoEvents();
        }
        EditPending = false;
        SetDefaultPointer();
    });
}

// Cuts the items first..last (sizes 0 = hidden) into spans of at most avail:
// the first span starts with firstReserve used, every later one with
// laterReserve. An item whose size equals the room left stays; only a larger
// one starts a new span. An item too large for an otherwise empty later span
// is put on it all the same, so the cut always ends.
static std::vector<PageSpan> CutSpans(const std::vector<double>& sizes, long first, long last, double firstReserve,
                                      double laterReserve, double avail)
{
    std::vector<PageSpan> spans(2);
    spans[1].First = first;
    size_t n = 1;
    long i = first - 1;
    double used = firstReserve;
    while (i < last) {
        const double size = sizes.at(static_cast<size_t>(i + 1));
        const bool spanEmpty = i < spans[n].First;
        if (used + size > avail && !(spanEmpty && n > 1)) {
            spans[n].Last = i;
            spans[n].Extent = used;
            ++n;
            spans.resize(n + 1);
            spans[n].First = i + 1;
            used = laterReserve;
        } else {
            ++i;
            used += size;
        }
    }
    spans[n].Last = last;
    spans[n].Extent = used;
    return spans;
}

// Column pages: every page after the first reserves the repeated row captions.
void GridPrinter::CutColumns(double availW)
{
    if (FirstPageCaptionWidth + TotalColWidth > availW) {
        ColPages = CutSpans(ColWidths, FirstCol, LastCol, FirstPageCaptionWidth, RowCaptionWidth, availW);
    } else {
        // The range fits one width: see how many sections fit side by side.
        NupCount = static_cast<long>(std::floor(availW / (TotalColWidth + kSectionGap + FirstPageCaptionWidth)));
        if (NupCount < 1) NupCount = 1;
        ColPages.assign(2, PageSpan());
        ColPages[1] = {FirstCol, LastCol, TotalColWidth};
    }
    PagesWide = static_cast<long>(ColPages.size()) - 1;
}

void GridPrinter::CountNup(double, double availH)
{
    if (NupCount <= 1) return;
    long sheets = 1, slot = 1;
    NupSections.assign(static_cast<size_t>(NupCount + 1), std::vector<PageSpan>(2));
    NupSections[1][1].First = FirstRow;
    long r = FirstRow - 1;
    double used = Heading.TitleHeight;
    while (r < LastRow) {
        const double h = RowHeights.at(static_cast<size_t>(r + 1));
        PageSpan& open = NupSections[static_cast<size_t>(slot)][static_cast<size_t>(sheets)];
        const bool sectionEmpty = r < open.First;
        if (used + h > availH && !(sectionEmpty && (slot > 1 || sheets > 1))) {
            open.Last = r;
            ++slot;
            if (slot > NupCount) {
                ++sheets;
                for (auto& s : NupSections) s.resize(static_cast<size_t>(sheets + 1));
                slot = 1;
            }
            NupSections[static_cast<size_t>(slot)][static_cast<size_t>(sheets)].First = r + 1;
            if (sheets > 1)
                used = Heading.RepeatBlockHeight;
            else
                used = Heading.TitleHeight +
                       (Heading.RepeatHeadings && !Heading.HeadingsInTitle ? Heading.HeadingsHeight : 0);
        } else {
            ++r;
            used += h;
        }
    }
    NupSections[static_cast<size_t>(slot)][static_cast<size_t>(sheets)].Last = LastRow;
    if (sheets == 1) NupCount = slot;
    NupSheets = sheets;
}

// Row pages: the first reserves the title block, every following one the
// repeated block.
void GridPrinter::CutRows(double availH)
{
    if (TotalRowHeight + Heading.TitleHeight > availH) {
        RowPages = CutSpans(RowHeights, FirstRow, LastRow, Heading.TitleHeight, Heading.RepeatBlockHeight, availH);
    } else {
        RowPages.assign(2, PageSpan());
        RowPages[1] = {FirstRow, LastRow, TotalRowHeight + Heading.TitleHeight};
    }
    PagesHigh = static_cast<long>(RowPages.size()) - 1;
}

double GridPrinter::CalcScaleFactors(bool apply)
{
    const double sw = printer_.ScaleWidth();
    const double sh = printer_.ScaleHeight();
    const double usableW = sw - MarginsBeyondStripsX();
    const double usableH = sh - MarginsBeyondStripsY();
    // The dialog keeps the sheet counts at 1 or more; a count of 0 is read as 1.
    const long wide = PagesWideUsed > 0 ? PagesWideUsed : 1;
    const long high = PagesHighUsed > 0 ? PagesHighUsed : 1;
    double widthAllowance = 56.7;
    if (wide > 1 && VisibleCols > 0) {
        widthAllowance = TotalColWidth / VisibleCols * wide;
        if (MaxColWidth > widthAllowance) widthAllowance = MaxColWidth;
    }
    double topReserve = Heading.TitleHeight + 56.7;
    double heightAllowance = 56.7;
    if (high > 1 && VisibleRows > 0) {
        heightAllowance = TotalRowHeight / VisibleRows * high;
        if (MaxRowHeight > heightAllowance) heightAllowance = MaxRowHeight;
        if (Heading.RepeatBlockHeight > topReserve) topReserve = Heading.RepeatBlockHeight + 56.7;
    }
    double neededW = (widthAllowance + TotalColWidth) / wide;
    double neededH = topReserve + (heightAllowance + TotalRowHeight) / high;
    if (usableW <= 0 || usableH <= 0) Raise(err::InvalidCall);
    neededW = (sw / usableW) * neededW;
    neededH = (sh / usableH) * neededH;
    double fw = 1, fh = 1;
    if (sw <= neededW) fw = neededW / sw;
    else neededW = sw;
    if (sh <= neededH) fh = neededH / sh;
    else neededH = sh;
    if (settings_.ProportionalCompression && (fw != 1 || fh != 1)) {
        if (fw <= fh) neededW = neededW * fh;
        else neededH = neededH * fw;
    }
    const double size = CalcFontFactor2(neededW, neededH, printer_.Font);
    if (apply) {
        printer_.SetScaleHeight(neededH);
        printer_.SetScaleWidth(neededW);
        CountPages(false);
    }
    return size;
}

float GridPrinter::CalcFontFactor2(double width, double height, const GridFont& font)
{
    float result = static_cast<float>(font.Size);
    ErrorReport report("in Function:CalcFontFactor2", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        double oldW = 0, oldH = 0;
        if (printer_.ScaleMode() != scale::Twips) {
            oldW = printer_.ScaleWidth();
            oldH = printer_.ScaleHeight();
        }
        GridFont saved;
        CopyFont(printer_.Font, saved);
        printer_.SetScaleMode(scale::Twips);
        CopyFont(font, printer_.Font);
        const double refW = printer_.TextWidth(kSample);
        const double refH = printer_.TextHeight(kSample);
        float size = static_cast<float>(printer_.Font.Size);
        printer_.SetScaleWidth(static_cast<float>(width));
        printer_.SetScaleHeight(static_cast<float>(height));
        while (size > 0.9f) {
            if (refW >= printer_.TextWidth(kSample) && refH >= printer_.TextHeight(kSample)) break;
            size = static_cast<float>(std::nearbyint((size - 0.1) * 100.0) / 100.0);
            printer_.Font.Size = size;
        }
        if (!(oldW > 0)) {
            printer_.SetScaleMode(scale::Twips);
        } else {
            printer_.SetScaleWidth(oldW);
            printer_.SetScaleHeight(oldH);
        }
        result = static_cast<float>(printer_.Font.Size);
        CopyFont(saved, printer_.Font);
    });
    return result;
}

bool GridPrinter::FontReadable() { return CalcScaleFactors(false) >= 2.0; }

bool GridPrinter::PageCountChanged()
{
    const long before = PagesWide * PagesHigh;
    CountPages(true);
    return PagesWide * PagesHigh != before;
}

}  // namespace kv::gridprint
