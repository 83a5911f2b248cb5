// The engine's public interface, its settings and the print run.
#include "gridprint/grid_printer.h"

#include <cmath>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "gridprint/error_report.h"
#include "gridprint/p001.h"

namespace kv::gridprint {

namespace {

// Error 91: the grid reference is not set.
constexpr int kObjectNotSet = 91;

}  // namespace

void CopyFont(const GridFont& source, GridFont& destination)
{
    destination.Name = source.Name;
    destination.Size = source.Size;
    destination.Bold = source.Bold;
    destination.Italic = source.Italic;
    destination.Strikethrough = source.Strikethrough;
    destination.Underline = source.Underline;
    destination.Charset = source.Charset;
    destination.Weight = source.Weight;
}

GridPrinter::GridPrinter(PrinterSurface& printer) : printer_(printer)
{
    showModal = [](P001& w) { w.exec(); };
}

GridPrinter::~GridPrinter() = default;

P001& GridPrinter::Window()
{
    if (!window_) window_ = std::make_unique<P001>(*this);
    return *window_;
}

// ---- settings -----------------------------------------------------------------

void GridPrinter::SetGridToPrint(GridSource* grid)
{
    if (!grid) Raise(kObjectNotSet);
    grid_ = grid;
    if (!settings_.TitleFont) settings_.TitleFont = GridFont();
    CopyFont(grid->Font(), *settings_.TitleFont);
}

void GridPrinter::SetTitleFontSize(double factor)
{
    if (!(factor >= 1.0)) factor = 1.0;  // below 1 or not a number
    if (factor > 3.0) factor = 3.0;
    if (!settings_.TitleFont) settings_.TitleFont = GridFont();
    settings_.TitleFont->Size = grid_ ? factor * grid_->Font().Size : factor * 8.0;
}

void GridPrinter::SetSubHeadings(const std::vector<std::string>& lines)
{
    if (lines.empty()) return;
    if (!grid_) Raise(kObjectNotSet);
    settings_.SubHeadings = lines;
    if (!settings_.SubHeadFont) settings_.SubHeadFont = GridFont();
    CopyFont(grid_->Font(), *settings_.SubHeadFont);
}

void GridPrinter::SetSubHeadJustify(long j)
{
    if (j < -32768 || j > 32767) Raise(err::Overflow);
    settings_.SubHeadJustify = static_cast<short>(j);
}

void GridPrinter::SetPrintLimits(long colStart, long colEnd, long rowStart, long rowEnd)
{
    if (colStart >= 0) settings_.FirstLimitCol = colStart;
    if (colEnd >= colStart) settings_.LastLimitCol = colEnd;
    if (rowStart >= 0) settings_.FirstLimitRow = rowStart;
    if (rowEnd >= rowStart) settings_.LastLimitRow = rowEnd;
}

int GridPrinter::NumericOnly(int keyAscii, const std::optional<std::string>& extrachar)
{
    if (keyAscii < 0 || keyAscii > 255) return 0;
    const char c = static_cast<char>(keyAscii);
    if (c >= '0' && c <= '9') return keyAscii;
    if (keyAscii == 8) return keyAscii;
    if (extrachar && extrachar->find(c) != std::string::npos) return keyAscii;
    return 0;
}

void GridPrinter::PrintGrid(GridSource& flexgrid, int numCopies, const std::string& printTitle, long defSettings)
{
    grid_ = &flexgrid;
    PageStarted = false;
    PrintComplete_ = false;
    ApplyDefSettings(defSettings, printTitle, numCopies);
    PrintGridAPI();
}

void GridPrinter::ApplyDefSettings(long defSettings, const std::string& printTitle, int numCopies)
{
    settings_.ReportTitle = printTitle;
    settings_.AllowDialogue = (defSettings & 1) != 0;
    settings_.PrintCopies = numCopies > 0 ? numCopies : 1;
    settings_.TitlePages = ((defSettings & 8) ? 1 : 0) + ((defSettings & 64) ? 4 : 0) + ((defSettings & 128) ? 8 : 0) +
                 ((defSettings & 256) ? 512 : 0) + 1024 + 2048;
    if (!settings_.TitleFont) settings_.TitleFont = GridFont();
    settings_.TitleFont->Name = grid_->Font().Name;
    settings_.TitleFont->Size = grid_->Font().Size;
    settings_.TitleFont->Bold = true;
    settings_.TitleFont->Underline = true;
    settings_.SetEffects = 32 + ((defSettings & 2) || (defSettings & 4) ? 1 : 0) + ((defSettings & 16) ? 2 : 0) +
                 ((defSettings & 512) ? 64 : 0);
    settings_.PageNumbering = 19;
}

// ---- selection --------------------------------------------------------------------

void GridPrinter::SaveGridSelection()
{
    SkipOnError([&] {
        const long row = grid_->Row(), rowSel = grid_->RowSel(), col = grid_->Col(), colSel = grid_->ColSel();
        SavedSelection[0] = std::min(row, rowSel);
        SavedSelection[1] = std::min(col, colSel);
        SavedSelection[2] = std::max(row, rowSel);
        SavedSelection[3] = std::max(col, colSel);
        MultiCellSelection = row != rowSel || col != colSel;
    });
}

void GridPrinter::RestoreGridSelection()
{
    if (!grid_) return;
    SkipOnError([&] { grid_->SetCol(SavedSelection[1]); });
    SkipOnError([&] { grid_->SetRow(SavedSelection[0]); });
    SkipOnError([&] { grid_->SetRowSel(SavedSelection[2]); });
    SkipOnError([&] { grid_->SetColSel(SavedSelection[3]); });
}

// ---- page list ----------------------------------------------------------------------

std::vector<long> GridPrinter::ParsePageList(const std::string& text)
{
    // Page numbers and ranges can never exceed what the sheet fields hold; a
    // longer range is refused rather than filling memory.
    constexpr long kMaxPages = 32767;
    std::vector<long> list;
    PageListCount = 0;
    bool ok = false;
    ErrorReport report("in Function:ParsePageList", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        list.clear();
        std::string current;
        bool rangeMark = false;
        auto number = [&](const std::string& digits) {
            long long v = 0;
            for (char d : digits) {
                v = v * 10 + (d - '0');
                if (v > 2147483647LL) Raise(err::Overflow);
            }
            return static_cast<long>(v);
        };
        auto add = [&] {
            list.push_back(number(current));
            current.clear();
        };
        auto fill = [&] {
            const long to = number(current);
            const long from = list.back() + 1;
            if (to - from > kMaxPages) Raise(err::Overflow);
            for (long p = from; p <= to - 1; ++p) list.push_back(p);
            rangeMark = false;
        };
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                current += c;
            } else if (c == ',' || c == ' ') {
                if (!current.empty()) {
                    if (rangeMark && !list.empty()) fill();
                    add();
                }
            } else if (c == '-') {
                rangeMark = true;
                if (!current.empty()) add();
            }
        }
        if (!current.empty()) {
            if (rangeMark && !list.empty()) fill();
            add();
        }
        ok = true;
    });
    if (!ok) list.clear();
    PageListCount = static_cast<long>(list.size());
    return list;
}

// ---- count and run ------------------------------------------------------------------

void GridPrinter::InitialiseOptions() { Window().InitialiseOptions(); }

void GridPrinter::CountGridPages()
{
    PageStarted = false;
    PrintComplete_ = false;
    try {
        printer_.SetScaleMode(scale::Twips);
    } catch (const std::exception&) {
        settings_.RequestPagesWide = 0;
        settings_.RequestPagesHigh = 0;
        return;
    }
    ErrorReport report("in Sub:CountGridPages", ErrorReport::OnAbort::End, {kErrPrinterInfo});
    const bool done = report.Step([&] {
        if (!grid_) Raise(kObjectNotSet);
        DoEvents();
        SetHourglass();
        printer_.Font.Name = grid_->Font().Name;
        SaveGridSelection();
        InitialiseOptions();
        TotalColWidth = ColWidthSet();
        TotalRowHeight = RowHeightSet();
        CountPages(false);
        PrintProgress_ = 0;
        settings_.RequestPagesHigh = PagesHigh;
        settings_.RequestPagesWide = PagesWide;
        settings_.SetPages = false;
    });
    (void)done;
    SetDefaultPointer();
}

void GridPrinter::CancelPrint()
{
    SkipOnError([&] { printer_.KillDoc(); });
}

long GridPrinter::PrintGridAPI()
{
    PageStarted = false;
    PrintComplete_ = false;
    PrintProgress_ = 0;
    try {
        printer_.SetScaleMode(scale::Twips);
        DoEvents();
    } catch (const std::exception& e) {
        SetDefaultPointer();
        const auto* re = dynamic_cast<const RuntimeError*>(&e);
        const std::string number = std::to_string(re ? re->number() : 0);
        dialogs().MsgBox("This program encountered a problem when checking\non the default printer for your "
                         "system.\nThe Error Code was: " +
                             number + "\n" + e.what() + "\n\nThis problem must be corrected before printing can continue.",
                         mb::Critical, "Printer Problems");
        return 0;
    }

    ErrorReport report("in Sub:PrintGrid", ErrorReport::OnAbort::End, {401, kErrPrinterInfo});
    GridFont savedFont;
    auto fail = [&] {
        if (PageStarted) SkipOnError([&] { printer_.KillDoc(); });
        SetDefaultPointer();
        return 0L;
    };
    // Setup: measure, count, and decide how to scale.
    if (!report.Step([&] {
            if (!grid_) Raise(kObjectNotSet);
            SetHourglass();
            CopyFont(printer_.Font, savedFont);
            CopyFont(grid_->Font(), printer_.Font);
            printer_.DrawWidth = 1;
            SaveGridSelection();
            InitialiseOptions();
            TotalColWidth = ColWidthSet();
            TotalRowHeight = RowHeightSet();
            AbandonRun = false;
        }))
        return fail();
    if (!report.Step([&] {
            if (settings_.AllowDialogue) {
                CountPages(true);
                return;
            }
            CountPages(false);
            if (settings_.SetPages) {
                PagesHighUsed = settings_.RequestPagesHigh;
                PagesWideUsed = settings_.RequestPagesWide;
                ScaleToFit = true;
                if (!FontReadable()) {
                    AbandonRun = true;
                    settings_.SetPages = false;
                }
            } else {
                PagesHighUsed = PagesHigh;
                PagesWideUsed = PagesWide;
            }
        }))
        return fail();
    if (settings_.AllowDialogue && !AbandonRun) {
        SetDefaultPointer();
        settings_.SetPages = false;
        Window().ShowOptionsLayout();
        showModal(Window());
    }
    if (AbandonRun) {
        DoEvents();
        RestoreGridSelection();
        grid_ = nullptr;
        PrintComplete_ = true;
        SetDefaultPointer();
        return 0;
    }

    long total = 0;
    if (!report.Step([&] {
            SetHourglass();
            printer_.Copies = static_cast<int>(settings_.PrintCopies);
            HeadingShadeOnly = false;
            if (options_.ShadeHeadings && !options_.PrintGridLines) {
                options_.PrintGridLines = true;
                HeadingShadeOnly = true;
            }
            CellPadding = 56.7f;
            double f = 1.0;
            if (ScaleToFit) f = CalcScaleFactors(true);
            printer_.FontTransparent = true;
            if (NupMode) {
                total = NupSheets;
                if (total == 0) {
                    total = PagesHighUsed * PagesWideUsed;
                    NupMode = false;
                }
            } else {
                total = PagesHighUsed * PagesWideUsed;
            }
            GetColumnAlignments();
            if (ScaleToFit) printer_.Font.Size = f;
            grid_->SetRedraw(false);
            if (settings_.ShowProgress) Window().StartProgress(total);
            DoEvents();
        }))
        return fail();

    for (long p = 1; p <= total; ++p) {
        bool skip = false;
        if (!report.Step([&] { skip = !StartNewPage(p); })) return fail();
        if (skip) continue;
        if (settings_.ShowProgress)
            Window().SetProgress(p, "Printing Page " + std::to_string(p) + " of " + std::to_string(total));
        long a = 1, d = p;
        if (PagesWideUsed > 1) {
            d = (p - 1) / PagesWideUsed + 1;
            a = (p - 1) % PagesWideUsed + 1;
        }
        if (!report.Step([&] { PrintSection(a, d); })) return fail();
    }

    if (!report.Step([&] {
            printer_.EndDoc();
            RestoreGridSelection();
            grid_->SetRedraw(true);
            grid_ = nullptr;
            CopyFont(savedFont, printer_.Font);
            if (HeadingShadeOnly) printer_.DrawStyle = 0;
            settings_.SubHeadings.clear();
            settings_.FirstLimitCol = settings_.FirstLimitRow = settings_.LastLimitCol = settings_.LastLimitRow = 0;
            if (settings_.ShowProgress) Window().EndProgress();
            PrintComplete_ = true;
        }))
        return fail();
    SetDefaultPointer();
    return 0;
}

// The rows of one printed page: its n-up sections side by side, or the rows
// of its row page.
void GridPrinter::PrintSection(long a, long d)
{
    auto printRows = [&](long first, long last, float xOffset) {
        for (long r = first; r <= last; ++r) {
            const double h = RowHeights.at(static_cast<size_t>(r));
            if (h > 0) {
                PrintRowOnPage(r, a, xOffset);
                printer_.CurrentY += h;
            }
        }
    };
    if (!NupMode) {
        printRows(RowPages.at(static_cast<size_t>(d)).First, RowPages.at(static_cast<size_t>(d)).Last, 0);
        return;
    }
    const PageSpan& cols = ColPages.at(static_cast<size_t>(a));
    for (long s = 1; s <= NupCount; ++s) {
        printer_.CurrentY = RowsTop;
        // 373 twips separate the sections.
        const float xOffset = static_cast<float>((TotalColWidth + 373 + FirstPageCaptionWidth) * (s - 1));
        const PageSpan& sec = NupSections.at(static_cast<size_t>(s)).at(static_cast<size_t>(d));
        if (sec.Last <= 0) continue;
        const float headY = static_cast<float>(
            printer_.ScaleY(PageMargins.Top - PrinterMetrics.TopStrip, scale::Twips, printer_.ScaleMode()) +
            (d == 1 ? Heading.TitleHeight : Heading.RepeatBlockHeight));
        if ((s > 1 && Heading.RepeatHeadings) || Heading.HeadingsInTitle) PrintHeadings(a, headY, xOffset);
        if (options_.MergeCols) {
            const double y = printer_.CurrentY;
            BuildHeadingMergeMap(sec.First, sec.Last, cols.First, cols.Last);
            PrintMergedCols(static_cast<float>(y), xOffset);
            printer_.CurrentY = y;
        }
        printRows(sec.First, sec.Last, xOffset);
    }
}

}  // namespace kv::gridprint
