// What the data-set commands need of the data window, the main window and the
// log, as one interface.
//
// The data window implements it over its controls and calls the commands of
// this folder from its buttons; tests implement it with a fake that records
// what the commands did. Message boxes, pickers and popups go through
// kv::dialogs(), log lines through kv::PrintIt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datasets/file_kinds.h"

namespace kv {

// Tabs of the data window's tab control.
namespace tab {
inline constexpr int SourceFiles = 0;
inline constexpr int LoadedData = 1;
inline constexpr int FitControl = 2;
inline constexpr int Edit = 3;
}  // namespace tab

inline constexpr std::int32_t kEditButtonRed = 0xFF;      // set not yet opened for editing
inline constexpr std::int32_t kEditButtonGreen = 0xFF00;  // set opened for editing

// The choices of the "Source Files" tab.
struct SourceChoice {
    scan::FileKind fileKind = scan::FileKind::Scan;  // optFileType, one per row of the file-kind table
    int centrepiece = 0;               // optCntrpiece: 0 two, 1 six, 2 eight channels
    std::array<bool, 4> channels{};    // chkChannel A..D ticked
    std::string folder;                // the folder whose files are listed
    std::string selectedFile;          // comboDataFile text: a name without folder
};

// How one "Loaded Data" row shows its data set.
struct DataRowView {
    int index = 0;                     // data-set index (row)
    std::string number;                // lblDatasetNum: index + 1
    std::string name;                  // txtLoadData: trimmed FileName
    bool useTicked = true;             // chkUseData "Fit this dataset?"
    bool useEnabled = true;            // disabled marks a blank
    bool blankEnabled = true;          // cmdBlankData
    std::string editCaption = "Edit";  // cmdEditData: "Edit" or "View"
    std::string editToolTip = "Edit this dataset";
    std::int32_t editColor = kEditButtonRed;  // 0x00BBGGRR
};

// The row of data set `index` as its record gives it: a blank (name beginning
// "BL_") unticked with its use box and Blank button disabled and a "View"
// button in the window's colour; a blank-subtracted set (trimmed header ending
// in "BL") with its Blank button disabled; other sets ticked, their Edit
// button red until the set was opened for editing, then green.
DataRowView DataRowFor(int index);

struct EditChartPoint {
    double x = 0.0;            // radius, cm
    double y = 0.0;            // signal
    std::int32_t color = 0;    // gGoodColor, or gDeletedColor for a deleted point
};

// What the "Edit" tab shows of one data set.
struct EditChartView {
    std::vector<EditChartPoint> points;  // every point in record order
    std::string title;                   // trimmed FileName
    double meniscus = 0.0;               // first marker line
    double base = 0.0;                   // second marker line
    bool editable = true;  // false for a blank: "Restore All" and "Set Meniscus/Base"
                           // disabled, marker lines hidden
};

class DataWindowServices {
public:
    virtual ~DataWindowServices() = default;

    // ---- "Source Files" tab ----
    virtual SourceChoice Source() = 0;

    // ---- "Loaded Data" rows ----
    // Creates the row of the newest set (DataRowFor(gDataSetCount - 1)), lays
    // the rows out and enables the menu items "Save Loaded Data" and "Save
    // Offset Corrected Data".
    virtual void setup_datapage() = 0;
    virtual void LayoutDataRows() = 0;
    virtual void SetRow(const DataRowView& row) = 0;  // caption an existing row anew
    virtual void SetRowName(int row, const std::string& name) = 0;
    virtual void RemoveRow(int row) = 0;              // the seven controls of a row; later rows move up
    virtual bool UseBoxEnabled(int row) = 0;          // false for a blank's row
    virtual void SetBlankButtonEnabled(int row, bool enabled) = 0;
    virtual std::string EditButtonCaption(int row) = 0;
    virtual void SetEditButtonColor(int row, std::int32_t color) = 0;

    // ---- tabs, edit chart, window ----
    virtual void SetTabEnabled(int tab, bool enabled) = 0;
    virtual void ShowTab(int tab) = 0;
    // Fills the edit chart (series emptied first, zoom undone), places the
    // marker lines and shows the "Edit" tab.
    virtual void ShowEditChart(const EditChartView& view) = 0;
    // Empties the edit chart and its title, hides the marker lines and
    // disables "Restore All" and "Set Meniscus/Base".
    virtual void ClearEditChart() = 0;
    // Every point of the edit chart in one colour; repaints.
    virtual void SetEditPointColors(std::int32_t color) = 0;
    // The main window's "Save Loaded Data" and "Save Offset Corrected Data".
    virtual void SetSaveMenusEnabled(bool enabled) = 0;
    // The data window takes the focus back from the log window.
    virtual void TakeFocusBack() = 0;
    // Runs the validation of the entry that has the focus.
    virtual void ValidateFocusedEntry() = 0;
    // Before the records are saved, replaced or cleared: the entry that has
    // the focus is checked and its value taken, as when the focus leaves it,
    // and the focus leaves it, so no later check writes what it shows into
    // records it no longer stands for. False when the entry refuses its text
    // (it has said why; the focus stays in it).
    virtual bool TakeTypedEntry() { return true; }
    // Repaints the data window.
    virtual void Refresh() = 0;
    // The modal "Comment Lines" window with the given text.
    virtual void ShowCommentLines(const std::string& text) = 0;
    // The blank popup: one item per blank (its number as caption), then
    // "Cancel"; the chosen item's command runs (mnuBlankSets_Click or
    // mnuCancelBlank_Click). By default offered through kv::dialogs().
    virtual void ShowBlankPopup(const std::vector<std::string>& blanks);
    // The current folder changed elsewhere: show `caption` as the folder
    // display and list the files of the current folder.
    virtual void ShowFolder(const std::string& caption) { (void)caption; }
};

}  // namespace kv
