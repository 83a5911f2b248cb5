// What the grid print engine prints with, apart from the grid: the settings a
// caller gives it (kept from one run to the next) and the options that the
// "Print Options" dialog chooses from them, which the printing reads.
//
// Lengths are twips (1440 per inch, 56.7 per millimetre).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gridprint/printer_surface.h"

namespace kv::gridprint {

// The printer a caller asks for: nothing, an index into the printer list, or
// a device or port name.
using PrinterChoice = std::variant<std::monostate, long, std::string>;

// The caller's settings, each written by the engine's member of the same
// name (SetReportTitle, SetTitlePages, ...). Everything starts as 0, false,
// empty or unset; a bit set that is 0 is replaced by its default when the
// options are preset at the start of a run or a page count, and stays so.
struct GridPrintSettings {
    std::string ReportTitle;
    bool AllowDialogue = false;  // show the options dialog before printing
    long PrintCopies = 0;        // at least 1 once set
    // Option bit sets: they seed the dialog and the options below.
    long TitlePages = 0;          // title tab, placement, justification, repeats, bold, underline
    long SetEffects = 0;          // grid lines, colours, shading, cell fonts and pictures
    long PageNumbering = 0;       // mode, format, margins, location
    long MergeRule = 0;           // merged cells
    long SelectionPrintRule = 0;  // when "Selected Range" is offered
    long MultiColumnPrint = 0;    // n-up printing
    // Margins asked for: the unit the values were given in, and the values in
    // twips (0: the printer's own).
    long MarginUnits = 0;
    float TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
    PrinterChoice SetPrinter;
    long PrinterOrientation = 0;  // 1 portrait, 2 landscape; 0 or less: the printer's own
    // Pages across and down to scale to (0 or at least 1), and whether to.
    long RequestPagesWide = 0, RequestPagesHigh = 0;
    bool SetPages = false;
    bool ShowProgress = false;
    std::optional<GridFont> TitleFont;
    std::vector<std::string> SubHeadings;  // sub-title lines under the title; empty: none
    std::optional<GridFont> SubHeadFont;
    short SubHeadJustify = 0;  // 0 as the title, 1 left, 2 centre, 3 right
    long SubTitleRepeat = 0;   // not 0: room for the sub-titles even when the title is omitted
    bool PrintCellImages = false;
    bool ProportionalCompression = false;  // one scale factor on both axes
    // Grid columns and rows to print, 0 unset; cleared when a run ends.
    long FirstLimitCol = 0, LastLimitCol = 0, FirstLimitRow = 0, LastLimitRow = 0;
};

// The options dialog's choices, preset from the settings' bit sets at the start
// of every run and page count and changed by the dialog's controls; the
// printing reads these, not the bit sets.
struct GridPrintOptions {
    // Effects.
    bool PrintGridLines = false;
    bool PrintGridLineColours = false;  // in the grid's line colours
    bool PrintTextColours = false;
    bool PrintBackColours = false;
    bool ShadeHeadings = false;   // shade the fixed cells
    bool PrintCellFonts = false;  // each cell's bold, italic and underline
    // Repeat the row captions (fixed columns) on every page; the title's
    // placement, justification and repeated headings are in the measured page
    // top (HeadingRecord).
    bool RepeatRowCaptions = false;
    // Page numbers.
    int PageNumberMode = 1;  // 0 omit, 1 after the first page, 2 every page
    int PageNumberPos = 0;   // Top Right, Top Centre, Top Left, Bottom Left, Bottom Centre, Bottom Right
    bool PageOfTotal = false;  // "Page n of n"
    bool NumberAboveTop = false, NumberBelowBottom = false;
    // Merged cells: the grid's merge mode, and 0 within each page only, 1
    // across horizontal page breaks.
    bool MergeRows = false, MergeCols = false;
    long MergeAcrossPages = 0;
    bool PrintSelectedRange = false;  // the grid's selection instead of the whole grid
};

}  // namespace kv::gridprint
