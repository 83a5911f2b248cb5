// The start of every printed page: title, sub-titles, repeated headings,
// merged runs of the page and the page number; and the measurement of the
// page top that pagination needs.
#include <cmath>

#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"

namespace kv::gridprint {

namespace {
// One millimetre of space below a page number.
constexpr double kNumberGap = 56.7;
}  // namespace

void GridPrinter::PageNumberSpace()
{
    PageNumberSpaceTop = 0;
    PageNumberSpaceBottom = 0;
    if (options_.PageNumberMode == 0) return;
    auto band = [&] { return static_cast<float>(printer_.TextHeight("P") + kNumberGap); };
    SkipOnError([&] {
        if (options_.PageNumberPos >= 3) {
            if (!options_.NumberBelowBottom) PageNumberSpaceBottom = band();
        } else {
            if (!options_.NumberAboveTop) PageNumberSpaceTop = band();
        }
    });
}

HeadingRecord GridPrinter::ReadHeadings(const HeadingRecord& in, long headRows)
{
    HeadingRecord rec = in;
    ErrorReport report("in Function:ReadHeadings", ErrorReport::OnAbort::Raise, {kErrPrinterInfo});
    double oldW = 0, oldH = 0;
    bool rescaled = false;
    report.Step([&] {
        if (printer_.ScaleMode() != scale::Twips) {
            oldH = printer_.ScaleHeight();
            oldW = printer_.ScaleWidth();
            printer_.SetScaleMode(scale::Twips);
            rescaled = true;
        }
    });
    report.Step([&] {
        GridFont saved;
        if (!settings_.ReportTitle.empty() && rec.TitlePlacement >= 1) {
            CopyFont(printer_.Font, saved);
            CopyFont(settings_.TitleFont ? *settings_.TitleFont : GridFont(), printer_.Font);
            rec.TitleHeight = 1.5 * printer_.TextHeight("X");
            rec.TitleWidth = printer_.TextWidth(settings_.ReportTitle);
            CopyFont(saved, printer_.Font);
        } else {
            rec.TitleHeight = 0;
        }
        if (!settings_.SubHeadings.empty() && (settings_.SubTitleRepeat != 0 || rec.TitlePlacement >= 1)) {
            std::string joined;
            const std::vector<std::string>& lines = settings_.SubHeadings;
            for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
            CopyFont(printer_.Font, saved);
            CopyFont(settings_.SubHeadFont ? *settings_.SubHeadFont : GridFont(), printer_.Font);
            rec.TitleHeight += printer_.TextHeight(joined);
            CopyFont(saved, printer_.Font);
        }
    });
    report.Step([&] {
        if (static_cast<float>(rec.TitleHeight) < PageNumberSpaceTop) rec.TitleHeight = PageNumberSpaceTop;
        HeadingsAboveRange = false;
        if (headRows >= 1 && options_.PrintSelectedRange)
            HeadingsAboveRange = SavedSelection[0] > 0 || SavedSelection[2] < headRows;
        rec.RepeatBlockHeight = rec.TitlePlacement > 1 ? rec.TitleHeight : 0;
        rec.RepeatTitleHeight = rec.RepeatBlockHeight;
        rec.HeadingRowCount = headRows;
        rec.HeadingsHeight = 0;
        rec.HeadingsInTitle = false;
        if (headRows >= 1) {
            for (long r = 0; r < headRows; ++r) rec.HeadingsHeight += RowHeights.at(static_cast<size_t>(r));
            rec.RepeatBlockHeight += rec.HeadingsHeight;
            if (HeadingsAboveRange) {
                rec.TitleHeight += rec.HeadingsHeight;
                rec.HeadingsInTitle = true;
            }
        }
    });
    if (rescaled) {
        report.Step([&] {
            printer_.SetScaleHeight(oldH);
            printer_.SetScaleWidth(oldW);
        });
    }
    return rec;
}

bool GridPrinter::StartNewPage(long page)
{
    if (!PageList.empty()) {
        bool listed = false;
        for (long p : PageList)
            if (p == page) {
                listed = true;
                break;
            }
        if (!listed) return false;
    }
    ErrorReport report("in Function:StartNewPage", ErrorReport::OnAbort::Raise, {kErrPrinterInfo});
    PrinterSurface& pr = printer_;
    const int mode = pr.ScaleMode();
    auto sx = [&](double tw) { return pr.ScaleX(tw, scale::Twips, mode); };
    auto sy = [&](double tw) { return pr.ScaleY(tw, scale::Twips, mode); };
    const PrinterMetricsRec& m = PrinterMetrics;
    const double y0 = PageMargins.Top - m.TopStrip;
    const double x0 = PageMargins.Left - m.LeftStrip;
    const double xr = PageMargins.Right - m.RightStrip;
    const double x1 = m.PrintableWidth - xr;
    const double U = m.PrintableWidth - (x0 + xr);
    const double yb = PageMargins.Bottom - m.BottomStrip;

    report.Step([&] {
        PrevGridColour = -1;
        if (PageStarted) pr.NewPage();
        PageStarted = true;
        ++PrintProgress_;
    });
    long v = page, h = 1;
    if (PagesWideUsed >= 2) {
        v = page / PagesWideUsed + (page % PagesWideUsed != 0 ? 1 : 0);
        h = page % PagesWideUsed == 0 ? PagesWideUsed : page % PagesWideUsed;
    }

    // Which part of the title this page carries.
    enum class Part { None, Whole, LeftHalf, RightHalf };
    Part part = Part::None;
    const long placement = Heading.TitlePlacement;
    const int justify = Heading.TitleJustify;
    if (placement == 1) {
        part = page == 1 ? Part::Whole : Part::None;
    } else if (placement == 2) {
        part = Part::Whole;
    } else if ((placement == 3 && v < 2) || placement == 4) {
        if (justify == 0) {
            part = h == 1 ? Part::Whole : Part::None;
        } else if (justify == 2) {
            part = h == PagesWideUsed || (PagesWideUsed < 2 && h == 1) ? Part::Whole : Part::None;
        } else {
            const float half = static_cast<float>(PagesWideUsed / 2 > 0 ? PagesWideUsed / 2 : 0);
            const float middle = static_cast<float>(PagesWideUsed) / 2.0f;
            if (half + 0.4f < middle) {
                if (h == static_cast<long>(half) + 1) part = Part::Whole;
            } else if (h == static_cast<long>(half)) {
                part = Part::LeftHalf;
            } else if (h == static_cast<long>(half) + 1) {
                part = Part::RightHalf;
            }
        }
    }

    // Where the title's line stands on this page (in the current scale), so
    // that a page number on that line can keep clear of it.
    double titleLeft = 0, titleRight = 0;
    bool titleOnLine = false;
    if (part != Part::None) {
        report.Step([&] {
            GridFont saved;
            CopyFont(pr.Font, saved);
            CopyFont(settings_.TitleFont ? *settings_.TitleFont : GridFont(), pr.Font);
            if (ScaleToFit) pr.Font.Size = CalcFontFactor2(pr.ScaleWidth(), pr.ScaleHeight(), pr.Font);
            std::string text = settings_.ReportTitle;
            const size_t halfLen = settings_.ReportTitle.size() / 2;
            if (part == Part::LeftHalf) text = settings_.ReportTitle.substr(0, halfLen);
            if (part == Part::RightHalf) text = settings_.ReportTitle.substr(halfLen);
            pr.CurrentX = sx(x0);
            if (justify == 1) {
                if (part == Part::Whole) {
                    // Centred between the margin lines.
                    if (sx(U) - Heading.TitleWidth > 0) pr.CurrentX = sx(x0) + (sx(U) - Heading.TitleWidth) / 2;
                } else if (part == Part::LeftHalf) {
                    pr.CurrentX = sx(x1) - pr.TextWidth(text + "XX");
                }
            } else if (justify == 2) {
                pr.CurrentX = sx(x1) - (pr.TextWidth("XX") + Heading.TitleWidth);
            }
            pr.CurrentY = sy(y0);
            titleLeft = pr.CurrentX;
            titleRight = pr.CurrentX + pr.TextWidth(text);
            titleOnLine = !text.empty();
            if (!text.empty()) pr.Print(text, true);
            else pr.CurrentY += pr.TextHeight("X");
            CopyFont(saved, pr.Font);
        });
        if (!settings_.SubHeadings.empty()) {
            report.Step([&] {
                GridFont saved;
                CopyFont(pr.Font, saved);
                CopyFont(settings_.SubHeadFont ? *settings_.SubHeadFont : GridFont(), pr.Font);
                if (ScaleToFit) pr.Font.Size = CalcFontFactor2(pr.ScaleWidth(), pr.ScaleHeight(), pr.Font);
                int subJustify = 0;
                const short sub = settings_.SubHeadJustify;
                if (sub >= 1 && sub <= 3) subJustify = sub - 1;
                else if (sub == 0) subJustify = justify;
                for (const std::string& s : settings_.SubHeadings) {
                    pr.CurrentX = sx(x0);
                    if (subJustify == 1) {
                        const double room = sx(U) - pr.TextWidth(s);
                        if (room > 0) pr.CurrentX = sx(x0) + static_cast<double>(std::lround(room) / 2);
                    } else if (subJustify == 2) {
                        pr.CurrentX = sx(x1) - (pr.TextWidth("XX") + pr.TextWidth(s));
                    }
                    pr.Print(s, true);
                }
                CopyFont(saved, pr.Font);
            });
        }
    }

    float rowsTop = 0;
    report.Step([&] {
        pr.FontTransparent = true;
        OldBkMode = pr.SetBkMode(1);
        rowsTop = static_cast<float>(sy(y0) + (v < 2 ? Heading.TitleHeight : Heading.RepeatBlockHeight));
    });
    report.Step([&] {
        if ((v > 1 && Heading.RepeatHeadings) || HeadingsAboveRange) PrintHeadings(h, rowsTop, 0);
    });
    report.Step([&] {
        if (!options_.MergeCols) return;
        BuildHeadingMergeMap(RowPages.at(static_cast<size_t>(v)).First, RowPages.at(static_cast<size_t>(v)).Last,
                             ColPages.at(static_cast<size_t>(h)).First, ColPages.at(static_cast<size_t>(h)).Last);
        PrintMergedCols(rowsTop, 0);
    });
    const bool numbered = options_.PageNumberMode == 2 || (options_.PageNumberMode == 1 && !(v <= 1 && h <= 1));
    if (numbered) {
        report.Step([&] {
            std::string text = "Page: " + std::to_string(page);
            if (options_.PageOfTotal)
                text += " of " + std::to_string(NupMode ? NupSheets : PagesWideUsed * PagesHighUsed);
            if (options_.PageNumberPos <= 2) {
                pr.CurrentY = options_.NumberAboveTop ? 0 : sy(y0);
            } else {
                pr.CurrentY = pr.ScaleHeight() - pr.TextHeight("P");
                if (!options_.NumberBelowBottom) pr.CurrentY -= sy(yb);
            }
            if (options_.PageNumberPos == 2 || options_.PageNumberPos == 3) {
                pr.CurrentX = sx(x0);
            } else if (options_.PageNumberPos == 1 || options_.PageNumberPos == 4) {
                pr.CurrentX = sx(x0) + (sx(U) - pr.TextWidth(text)) / 2;
            } else {
                pr.CurrentX = pr.ScaleWidth() - sx(xr) - pr.TextWidth(text + "XX");
            }
            // A number on the title's line never prints over the title: it
            // follows the title, or stands before it when the line has no
            // room after it.
            const bool onTitleLine = options_.PageNumberPos <= 2 && !options_.NumberAboveTop && titleOnLine;
            const double width = pr.TextWidth(text);
            if (onTitleLine && pr.CurrentX < titleRight && pr.CurrentX + width > titleLeft) {
                const double gap = pr.TextWidth("XX");
                if (titleRight + gap + width <= sx(x1)) pr.CurrentX = titleRight + gap;
                else if (titleLeft - gap - width >= sx(x0)) pr.CurrentX = titleLeft - gap - width;
            }
            pr.Print(text, false);
        });
    }
    report.Step([&] {
        pr.CurrentX = sx(x0);
        pr.CurrentY = rowsTop;
        RowsTop = std::lround(rowsTop);
    });
    return true;
}

void GridPrinter::PrintHeadings(long h, float rowsTop, float xOffset)
{
    (void)rowsTop;  // merged heading runs stand at the top of the heading block
    PrinterSurface& pr = printer_;
    const double headTop =
        pr.ScaleY(PageMargins.Top - PrinterMetrics.TopStrip, scale::Twips, pr.ScaleMode()) + Heading.RepeatTitleHeight;
    pr.CurrentY = headTop;
    const long fixedRows = grid_->FixedRows();
    if (options_.MergeCols && fixedRows > 0) {
        BuildHeadingMergeMap(0, fixedRows - 1, ColPages.at(static_cast<size_t>(h)).First,
                             ColPages.at(static_cast<size_t>(h)).Last);
        PrintMergedCols(static_cast<float>(headTop), xOffset);
        pr.CurrentY = headTop;
    }
    for (long r = 0; r < fixedRows; ++r) {
        const double height = RowHeights.at(static_cast<size_t>(r));
        if (height > 0) {
            PrintRowOnPage(r, h, xOffset);
            pr.CurrentY += height;
        }
    }
}

}  // namespace kv::gridprint
