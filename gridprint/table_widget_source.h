// A QTableWidget seen as a grid to print: its horizontal header is the one
// heading row (row 0) and its vertical header the one caption column
// (column 0); cell (r, c) of the widget is grid cell (r + 1, c + 1). Sizes
// are the widget's pixels at 15 twips each. The current cell and the
// selection start as the widget's selected block (the block that holds the
// widget's current cell when there are several), or its current cell; from
// then on they are the engine's own (the widget's selection is left alone).
#pragma once

#include <QTableWidget>

#include "gridprint/grid_source.h"

namespace kv::gridprint {

class TableWidgetSource final : public GridSource {
public:
    explicit TableWidgetSource(const QTableWidget& table);

    long Rows() const override { return t_.rowCount() + 1; }
    long Cols() const override { return t_.columnCount() + 1; }
    long FixedRows() const override { return 1; }
    long FixedCols() const override { return 1; }
    double RowHeight(long row) const override;
    double ColWidth(long col) const override;
    std::string TextMatrix(long row, long col) const override;
    long Row() const override { return row_; }
    long Col() const override { return col_; }
    long RowSel() const override { return rowSel_; }
    long ColSel() const override { return colSel_; }
    void SetRow(long r) override { row_ = rowSel_ = r; }
    void SetCol(long c) override { col_ = colSel_ = c; }
    void SetRowSel(long r) override { rowSel_ = r; }
    void SetColSel(long c) override { colSel_ = c; }
    GridFont Font() const override;
    bool WordWrap() const override { return t_.wordWrap(); }
    int ColAlignment(long) const override { return 9; }
    int FixedAlignment(long) const override { return 9; }
    int CellAlignment() const override;
    int MergeCells() const override { return 0; }
    bool MergeRow(long) const override { return false; }
    bool MergeCol(long) const override { return false; }
    long BackColor() const override { return 0xFFFFFF; }
    long BackColorFixed() const override { return static_cast<long>(0x8000000Fu - 0x100000000u); }
    long ForeColorFixed() const override { return static_cast<long>(0x80000012u - 0x100000000u); }
    long GridColor() const override { return 0xC0C0C0; }
    long GridColorFixed() const override { return 0; }
    long CellBackColor() const override;
    long CellForeColor() const override;
    bool CellFontBold() const override;
    bool CellFontItalic() const override;
    bool CellFontUnderline() const override;
    QImage CellPicture() const override { return {}; }
    int CellPictureAlignment() const override { return 0; }

private:
    const QTableWidgetItem* Item(long row, long col) const;

    const QTableWidget& t_;
    long row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1;
};

}  // namespace kv::gridprint
