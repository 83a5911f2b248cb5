#include "gridprint/grid_table.h"

#include "core/errors.h"

namespace kv::gridprint {

GridTable::GridTable(long rows, long cols, long fixedRows, long fixedCols)
    : rows_(rows), cols_(cols), fixedRows_(fixedRows), fixedCols_(fixedCols)
{
    if (rows < 0 || cols < 0 || fixedRows < 0 || fixedCols < 0 || fixedRows > rows || fixedCols > cols)
        Raise(err::InvalidCall);
    cells_.resize(static_cast<size_t>(rows * cols));
    rowHeights_.assign(static_cast<size_t>(rows), 240.0);
    colWidths_.assign(static_cast<size_t>(cols), 960.0);
    colAlign_.assign(static_cast<size_t>(cols), 9);
    mergeRow_.assign(static_cast<size_t>(rows), false);
    mergeCol_.assign(static_cast<size_t>(cols), false);
    font_.Size = 10;
    row_ = rowSel_ = fixedRows < rows ? fixedRows : 0;
    col_ = colSel_ = fixedCols < cols ? fixedCols : 0;
}

const GridCell& GridTable::At(long row, long col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) Raise(err::Subscript);
    return cells_[static_cast<size_t>(row * cols_ + col)];
}

GridCell& GridTable::Cell(long row, long col) { return const_cast<GridCell&>(At(row, col)); }

void GridTable::SetRow(long r)
{
    if (r < 0 || r >= rows_) Raise(err::Subscript);
    row_ = rowSel_ = r;
    colSel_ = col_;
}

void GridTable::SetCol(long c)
{
    if (c < 0 || c >= cols_) Raise(err::Subscript);
    col_ = colSel_ = c;
    rowSel_ = row_;
}

void GridTable::SetRowSel(long r)
{
    if (r < 0 || r >= rows_) Raise(err::Subscript);
    rowSel_ = r;
}

void GridTable::SetColSel(long c)
{
    if (c < 0 || c >= cols_) Raise(err::Subscript);
    colSel_ = c;
}

}  // namespace kv::gridprint
