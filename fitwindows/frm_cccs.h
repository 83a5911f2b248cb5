// The cross-correlation window "Cross-Correlation Coefficients": a grid of the
// correlation coefficient of every pair of parameters of the last fit, strong
// correlations in orange, held parameters' rows and columns in grey, and the
// commands "Print" and "Copy to Log".
//
// Created once by the main window and only shown and hidden after that; the
// close box hides it. The grid's header row and column (the parameter names)
// are the table's headers; its data cells are rows and columns 1..(the fit's
// parameters) in the
// classic numbering that TextMatrix and CellBackColor use.
#pragma once

#include <QColor>
#include "fitwindows/persistent_window.h"

#include <string>

class QPushButton;
class QTableWidget;

namespace kv {

class frmCCCs : public PersistentWindow {
public:
    explicit frmCCCs(QWidget* parent = nullptr);
    ~frmCCCs() override;

    // Fills the grid from the last fit (fit/last_fit.h) and shows the window (the
    // data window's "CCCs" button). A covariance that is not valid gives a
    // message in place of numbers and leaves the window as it was.
    void ShowCCCs();
    // The table belongs to a fit that has been replaced or discarded: it is
    // emptied and the window hidden until "CCCs" shows a new one.
    void Withdraw();
    // "Copy to Log": the table as text, recomputed from the last fit's covariance.
    void cmdCopyMe_Click();
    // "Print" (and the main window's Print while this window is active).
    void cmdPrintMe_Click();

    // Text and background of a cell; row 0 and column 0 are the headers.
    std::string TextMatrix(int row, int col) const;
    QColor CellBackColor(int row, int col) const;

    static QColor StrongColor() { return {255, 128, 32}; }
    QColor HeldColor() const;

    QTableWidget* gridCCC = nullptr;
    QPushButton* cmdPrintMe = nullptr;
    QPushButton* cmdCopyMe = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillGrid();
    // The window as large as its grid needs (at least its smallest size, at
    // most the room it has), so every coefficient shows without scrolling.
    void SizeToGrid();
};

// The one window, created on first use (parent: the main window when given).
frmCCCs& CccsWindow(QWidget* parent = nullptr);

}  // namespace kv
