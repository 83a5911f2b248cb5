// A plain in-memory table that answers every question of a GridSource: the
// form in which a caller hands its table (texts, sizes, alignments, colours,
// fonts and pictures per cell) to the grid print engine.
#pragma once

#include "gridprint/grid_source.h"

#include <vector>

namespace kv::gridprint {

struct GridCell {
    std::string text;
    int alignment = 0;  // 0 = left top (no alignment of its own)
    long backColor = 0;  // 0 = unset
    long foreColor = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QImage picture;
    int pictureAlignment = 0;
};

class GridTable final : public GridSource {
public:
    GridTable(long rows, long cols, long fixedRows = 1, long fixedCols = 1);

    // Editing.
    GridCell& Cell(long row, long col);
    void SetText(long row, long col, const std::string& text) { Cell(row, col).text = text; }
    void SetRowHeight(long row, double twips) { rowHeights_.at(static_cast<size_t>(row)) = twips; }
    void SetColWidth(long col, double twips) { colWidths_.at(static_cast<size_t>(col)) = twips; }
    void SetColAlignment(long col, int a) { colAlign_.at(static_cast<size_t>(col)) = a; }
    void SetMergeCells(int m) { mergeCells_ = m; }
    void SetMergeRow(long row, bool on) { mergeRow_.at(static_cast<size_t>(row)) = on; }
    void SetMergeCol(long col, bool on) { mergeCol_.at(static_cast<size_t>(col)) = on; }
    void SetFont(const GridFont& f) { font_ = f; }
    void SetWordWrap(bool on) { wordWrap_ = on; }
    long backColor = 0xFFFFFF, backColorFixed = 0x8000000F, foreColorFixed = 0x80000012;
    long gridColor = 0xC0C0C0, gridColorFixed = 0x000000;

    long Rows() const override { return rows_; }
    long Cols() const override { return cols_; }
    long FixedRows() const override { return fixedRows_; }
    long FixedCols() const override { return fixedCols_; }
    double RowHeight(long row) const override { return rowHeights_.at(static_cast<size_t>(row)); }
    double ColWidth(long col) const override { return colWidths_.at(static_cast<size_t>(col)); }
    std::string TextMatrix(long row, long col) const override { return At(row, col).text; }
    long Row() const override { return row_; }
    long Col() const override { return col_; }
    long RowSel() const override { return rowSel_; }
    long ColSel() const override { return colSel_; }
    // Putting Row or Col makes that cell current and collapses the selection
    // onto it, as a flex grid does.
    void SetRow(long r) override;
    void SetCol(long c) override;
    void SetRowSel(long r) override;
    void SetColSel(long c) override;
    GridFont Font() const override { return font_; }
    bool WordWrap() const override { return wordWrap_; }
    int ColAlignment(long col) const override { return colAlign_.at(static_cast<size_t>(col)); }
    int FixedAlignment(long col) const override { return colAlign_.at(static_cast<size_t>(col)); }
    int CellAlignment() const override { return At(row_, col_).alignment; }
    int MergeCells() const override { return mergeCells_; }
    bool MergeRow(long row) const override { return mergeRow_.at(static_cast<size_t>(row)); }
    bool MergeCol(long col) const override { return mergeCol_.at(static_cast<size_t>(col)); }
    long BackColor() const override { return backColor; }
    long BackColorFixed() const override { return backColorFixed; }
    long ForeColorFixed() const override { return foreColorFixed; }
    long GridColor() const override { return gridColor; }
    long GridColorFixed() const override { return gridColorFixed; }
    long CellBackColor() const override { return At(row_, col_).backColor; }
    long CellForeColor() const override { return At(row_, col_).foreColor; }
    bool CellFontBold() const override { return At(row_, col_).bold; }
    bool CellFontItalic() const override { return At(row_, col_).italic; }
    bool CellFontUnderline() const override { return At(row_, col_).underline; }
    QImage CellPicture() const override { return At(row_, col_).picture; }
    int CellPictureAlignment() const override { return At(row_, col_).pictureAlignment; }

private:
    const GridCell& At(long row, long col) const;

    long rows_, cols_, fixedRows_, fixedCols_;
    std::vector<GridCell> cells_;
    std::vector<double> rowHeights_, colWidths_;
    std::vector<int> colAlign_;
    std::vector<bool> mergeRow_, mergeCol_;
    int mergeCells_ = 0;
    GridFont font_;
    bool wordWrap_ = false;
    long row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
};

}  // namespace kv::gridprint
