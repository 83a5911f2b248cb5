// The grid print engine: prints a table grid (GridSource) on a printer
// surface with titles, sub-titles, repeated headings, page numbers, colours,
// merged cells and cell pictures; measures and paginates the grid, scales it
// to a requested number of sheets or prints several sections on one sheet.
//
// One instance keeps its settings (GridPrintSettings) between runs. A caller
// sets the grid, the title and the option bit sets and calls PrintGridAPI. The
// options dialog and the progress window are the P001 window (p001.h), created
// on first use.
//
// All lengths are twips (1440 per inch, 56.7 per millimetre) unless a member
// says otherwise; printer positions are in the printer's current scale.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gridprint/grid_print_options.h"
#include "gridprint/grid_source.h"
#include "gridprint/printer_surface.h"

namespace kv::gridprint {

class P001;

// A run of columns or rows on one page (or of rows in one n-up section).
struct PageSpan {
    long First = 0;
    long Last = 0;
    double Extent = 0;
};

struct PrinterMetricsRec {
    double TopStrip = 0, BottomStrip = 0, LeftStrip = 0, RightStrip = 0;
    double PrintableHeight = 0, PrintableWidth = 0;  // 0 width: not measured yet
    float PaperWidthMm = 0, PaperHeightMm = 0;
};

struct PageMarginsRec {
    double Top = 0, Bottom = 0, Left = 0, Right = 0;  // from the paper edge
    double SetForOrientation = 0;  // 0 none, 1 portrait, 2 landscape
    bool SetByCaller = false;
};

// The measured top of a page.
struct HeadingRecord {
    double TitleHeight = 0;
    double HeadingsHeight = 0;
    double RepeatBlockHeight = 0;
    double RepeatTitleHeight = 0;
    double TitleWidth = 0;
    long HeadingRowCount = 0;
    int TitleJustify = 0;      // 0 left, 1 centre, 2 right
    bool RepeatHeadings = false;
    bool HeadingsInTitle = false;
    long TitlePlacement = 1;   // 0 omit, 1 first page, 2 all pages, 3 first row, 4 each row
};

// A cell's text on its way through fitting.
struct CellTextRec {
    float AreaHeight = 0;
    float AreaWidth = 0;
    float FitHeight = 0;
    float FitWidth = 0;
    float PriorWidth = 0;
    int LineCount = 0;
    std::string FittedText;
    std::string CellText;
    std::vector<std::string> Lines;
};

struct CellColours {
    long back = 0;
    long fore = 0;
    long grid = 0;
};

struct PaperEntry {
    std::string PaperName;
    int PaperCode = -1;
    float WidthMm = 0, HeightMm = 0;
};

struct PaperInfoRec {
    std::string PaperName = "Unknown";
    float PaperHeight = 0, PaperWidth = 0;
    long MeasureSystem = 0;
};

class GridPrinter {
public:
    explicit GridPrinter(PrinterSurface& printer);
    ~GridPrinter();
    GridPrinter(const GridPrinter&) = delete;
    GridPrinter& operator=(const GridPrinter&) = delete;

    // ---- public interface, in interface order ---------------------------------
    void CountGridPages();
    void SetBottomMargin(float v) { settings_.BottomMargin = MarginToTwips(v, false); }
    void CancelPrint();
    void SetLeftMargin(float v) { settings_.LeftMargin = MarginToTwips(v, true); }
    void SetMarginUnits(long u) { settings_.MarginUnits = u; }
    void SetPrintComplete(bool b) { PrintComplete_ = b; }
    void SetRightMargin(float v) { settings_.RightMargin = MarginToTwips(v, true); }
    void SetTopMargin(float v) { settings_.TopMargin = MarginToTwips(v, false); }
    // Key filter of the dialog's number fields: the key, or 0 to swallow it.
    static int NumericOnly(int keyAscii, const std::optional<std::string>& extrachar = std::nullopt);
    void PrintGrid(GridSource& flexgrid, int numCopies, const std::string& printTitle, long defSettings);
    long PrintGridAPI();
    void SetGridToPrint(GridSource* grid);
    void SetReportTitle(const std::string& t) { settings_.ReportTitle = t; }
    void SetAllowDialogue(bool b) { settings_.AllowDialogue = b; }
    void SetPrintCopies(long n) { settings_.PrintCopies = n < 2 ? 1 : n; }
    void SetTitlePages(long v) { settings_.TitlePages = v; }
    void SetTitleFontSize(double factor);
    void SetSetEffects(long v) { settings_.SetEffects = v; }
    void SetPageNumbering(long v) { settings_.PageNumbering = v; }
    void SetMergeRule(long v) { settings_.MergeRule = v; }
    void SetSetPrinter(PrinterChoice v) { settings_.SetPrinter = std::move(v); }
    long RequestPagesWide() const { return settings_.RequestPagesWide; }
    void SetRequestPagesWide(long v) { settings_.RequestPagesWide = v < 1 ? 0 : v; }
    long RequestPagesHigh() const { return settings_.RequestPagesHigh; }
    void SetRequestPagesHigh(long v) { settings_.RequestPagesHigh = v < 1 ? 0 : v; }
    bool PrintComplete() const { return PrintComplete_; }
    bool SetPages() const { return settings_.SetPages; }
    void SetSetPages(bool b)
    {
        settings_.SetPages = b && settings_.RequestPagesWide >= 1 && settings_.RequestPagesHigh >= 1;
    }
    void SetPrinterOrientation(long o) { settings_.PrinterOrientation = o; }
    long PrintProgress() const { return PrintProgress_; }
    void SetShowProgress(bool b) { settings_.ShowProgress = b; }
    void SetSelectionPrintRule(long v) { settings_.SelectionPrintRule = v; }
    void SetMultiColumnPrint(long v) { settings_.MultiColumnPrint = v; }
    long RequestSectionsWide() const { return NupCount; }
    long RequestSectionsHigh() const { return NupSheets; }
    void SetSubHeadings(const std::vector<std::string>& lines);
    void SetSubHeadFont(const GridFont& f) { settings_.SubHeadFont = f; }
    void SetSubHeadJustify(long j);
    bool PrintCellImages() const { return settings_.PrintCellImages; }
    void SetPrintCellImages(bool b) { settings_.PrintCellImages = b; }
    void SetSetTitleFont(const GridFont& f) { settings_.TitleFont = f; }
    void SetPrintLimits(long colStart, long colEnd, long rowStart, long rowEnd);
    void SetSubTitleRepeat(long v) { settings_.SubTitleRepeat = v; }
    bool ProportionalCompression() const { return settings_.ProportionalCompression; }
    void SetProportionalCompression(bool b) { settings_.ProportionalCompression = b; }

    // Runs the modal options dialog; returns when it is hidden. Tests replace it.
    std::function<void(P001&)> showModal;
    // The options / progress window (created on first use).
    P001& Window();
    PrinterSurface& Printer() { return printer_; }
    GridSource* Grid() { return grid_; }

    // The settings as the members above have written them.
    const GridPrintSettings& Settings() const { return settings_; }
    // The options the dialog has chosen (it edits them here; its
    // initialisation presets them from the settings at every run and count).
    GridPrintOptions& Options() { return options_; }
    const GridPrintOptions& Options() const { return options_; }

    // The locale's measurement system: 1 inches, 0 millimetres.
    long LocaleMeasure = -1;  // -1: ask the system

    // ---- what a count and the dialog leave, read by the window and the tests ---
    // Scaling and the pages to print.
    bool ScaleToFit = false;
    long PagesWideUsed = 0, PagesHighUsed = 0;
    std::vector<long> PageList;  // empty: every page
    long PageListCount = 0;
    float CellPadding = 56.7f;
    long WindowLayout = 0;     // the window shows 0 the options dialog, 1 the progress
    bool EditPending = false;  // the title or a margin field has been entered
    // The measured grid and its print range.
    std::vector<double> RowHeights, ColWidths;
    long VisibleRows = 0, VisibleCols = 0;
    double MaxColWidth = 0;
    PageMarginsRec PageMargins;
    long FirstRow = 0, LastRow = -1, FirstCol = 0, LastCol = -1;
    // The page tables and the page top.
    std::vector<PageSpan> ColPages, RowPages;
    std::vector<std::vector<PageSpan>> NupSections;  // [slot][sheet]
    HeadingRecord Heading;
    std::vector<long> ColAlignments;
    // Paper.
    std::vector<PaperEntry> PaperList;  // index 0 unused: papers are 1..n
    double MarginStep = 56.7;

    // ---- operations the window and the tests call ---------------------------------
    bool MarginTextToTwips(int index, const std::string& text);
    void CountPages(bool updateLabels);
    double CalcScaleFactors(bool apply);
    bool FontReadable();
    PaperInfoRec GetPaperInfo();
    std::string PaperSizeText(int index);
    std::string CurrentPaperName();
    static std::string PaperNameOfCode(int code);
    std::vector<long> ParsePageList(const std::string& text);
    CellTextRec TruncateAndWrapCells(const CellTextRec& in);
    void GetColumnAlignments();
    long GetCellAlignment(long row, long col);
    CellColours GetColours(long row, long col);
    void PrintCellPicture(const QImage& picture, float x, float y, float w, float h);

private:
    // Measurement.
    double RowHeightSet();
    double ColWidthSet();
    double SelectedRowsHeight();
    double SelectedColsWidth();
    void GetPrinterMetrics();
    void CaptionWidth();
    bool CheckGridFits();
    // Margins.
    float MarginToTwips(float value, bool horizontal);
    void ApplyCallerMargins();
    double MarginsBeyondStripsX() const;
    double MarginsBeyondStripsY() const;
    // Pagination and scaling.
    void DetermineRange();
    void CutColumns(double availW);
    void CountNup(double availW, double availH);
    void CutRows(double availH);
    double AvailableWidth();
    double AvailableHeight();
    float CalcFontFactor2(double width, double height, const GridFont& font);
    bool PageCountChanged();
    // Paper facts.
    long GetMeasureSystem();
    void GetPaperList();
    // The print run.
    void ApplyDefSettings(long defSettings, const std::string& printTitle, int numCopies);
    void InitialiseOptions();
    void SaveGridSelection();
    void RestoreGridSelection();
    void PrintPages(long total);
    void PrintSection(long a, long d);
    // Page start.
    void PageNumberSpace();
    HeadingRecord ReadHeadings(const HeadingRecord& in, long headRows);
    bool StartNewPage(long page);
    void PrintHeadings(long h, float rowsTop, float xOffset);
    // Rows, merged cells.
    void PrintRowOnPage(long row, long pageAcross, float xOffset);
    long GetGridFont(long row, long col);
    void FindMergedRow(long row, long firstCol, long lastCol);
    void BuildHeadingMergeMap(long firstRow, long lastRow, long firstCol, long lastCol);
    void PrintMergedCols(float yTop, float xOffset);
    long MapCode(long row, long col) const;  // 0 outside the map
    static bool IsNumberOrDate(const std::string& text);

    PrinterSurface& printer_;
    GridSource* grid_ = nullptr;
    std::unique_ptr<P001> window_;
    GridPrintSettings settings_;
    GridPrintOptions options_;
    bool PrintComplete_ = false;
    long PrintProgress_ = 0;

    // ---- run state ----------------------------------------------------------------
    long SavedSelection[4] = {0, 0, 0, 0};  // top row, left column, bottom row, right column
    bool MultiCellSelection = false;
    bool AbandonRun = false;
    bool PageStarted = false;
    bool NupMode = false;
    long PagesWide = 0, PagesHigh = 0;
    bool HeadingShadeOnly = false;
    long RowsTop = 0;
    // The dialog is presetting its controls (a count returns at once).
    bool Initialising = false;

    // ---- measurement ----------------------------------------------------------------
    double MaxRowHeight = 0, TotalRowHeight = 0, TotalColWidth = 0;
    PrinterMetricsRec PrinterMetrics;
    long CurrentOrientation = 1;
    long LastCaptionCol = 0;
    float RowCaptionWidth = 0, FirstPageCaptionWidth = 0;

    // ---- page tables, page top ----------------------------------------------------
    long NupCount = 0, NupSheets = 0;
    float PageNumberSpaceTop = 0, PageNumberSpaceBottom = 0;
    bool HeadingsAboveRange = false;
    long PrevGridColour = -1;
    long OldBkMode = 0;

    // ---- merged cells -------------------------------------------------------------
    std::vector<long> RowMergeCodes;
    std::vector<std::vector<long>> ColMergeMap;  // [row - MapFirstRow][col - MapFirstCol]
    long MapFirstRow = 0, MapFirstCol = 0;
    long MapPageAcross = 1;  // the column page the map was built for

    friend class P001;
};

// Copies a font, property by property.
void CopyFont(const GridFont& source, GridFont& destination);

}  // namespace kv::gridprint
