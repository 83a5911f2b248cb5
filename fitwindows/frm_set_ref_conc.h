// "SetRefConc": the interactive reference-concentration tool. Two scroll bars
// scale the reference concentrations of A and B of one fit row by
// 10^(v/1000), v = -10000..10000, always from the values the row had when the
// tool was opened; after every change the row's set is drawn with the model
// curve of the new value. "OK" keeps the values, "Cancel" and the close box
// put back both values of opening.
//
// The tool writes into a row of the fit set-up it was opened on, so it works
// only while that set-up stands and nothing is being calculated from it: a
// fit or a confidence search that starts, or the set-up withdrawn or made
// anew, unloads it keeping the values reached (the calculation starts from
// them), and a change of its bars while a calculation runs is refused before
// it writes anything.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollBar;

namespace kv {

class ChartControl;

class frmSetRefConc : public QWidget {
public:
    explicit frmSetRefConc(QWidget* parent = nullptr);
    ~frmSetRefConc() override;

    void hsSetRefC_Change();
    void hsSetRefCB_Change();
    void cmdDone_Click();
    void cmdCancel_Click();

    ChartControl* teeSetRefC = nullptr;
    QScrollBar* hsSetRefC = nullptr;
    QLabel* lblCA = nullptr;
    QScrollBar* hsSetRefCB = nullptr;
    QLabel* lblCB = nullptr;
    QPushButton* cmdDone = nullptr;
    QPushButton* cmdCancel = nullptr;

    bool m_Done = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A change of bar A (second = false) or B: refused while a calculation
    // runs or the set-up is stale, else the record and the box of the row
    // take the value and the row is drawn again.
    void BarChanged(bool second);
    // Stops the bars repeating a click held on them (see BarChanged).
    void HaltBars();
};

// The open tool window, or nullptr when it is not loaded.
frmSetRefConc* SetRefConcWindow();

// The factor of scroll-bar value v: exp(v * 2.302585093 / 1000).
double RefConcFactor(int v);

// Draws fit row `row` (0-based) with the model curve of its current values on
// the tool's chart and shows the tool (loading it when needed). Keeps
// gNumSets. Refused while a fit or a confidence search runs.
void SetRefC(int row);

// The double click on a reference-concentration box of fit row `row`:
// remembers the row and its values at opening, disables the result commands
// (the fit state becomes the one-set build) and runs SetRefC. The tool opens
// as a tool window of `owner` (the window the box is in), so it stays above it.
void OpenRefConcTool(int row, QWidget* owner = nullptr);

// Unloads the tool, if loaded, without restoring values: the main window is
// closing, a calculation starts (it starts from the values reached), or the
// fit rows the tool works on are withdrawn or set up anew. An evaluation of
// the tool that waits for events meanwhile draws nothing when they return.
void UnloadRefConcTool();

}  // namespace kv
