// The table grid that the grid print engine prints: what it reads of the grid
// and the current cell and selection that it moves. Rows and columns count
// from 0; sizes are twips; colours are &HBBGGRR values or system colours
// (&H800000nn).
#pragma once

#include <QImage>

#include <string>

#include "gridprint/printer_surface.h"

namespace kv::gridprint {

// One screen pixel in twips: the engine's idea of the screen (96 dots per inch).
inline constexpr double kScreenTwipsPerPixel = 15.0;

class GridSource {
public:
    virtual ~GridSource() = default;

    virtual long Rows() const = 0;
    virtual long Cols() const = 0;
    virtual long FixedRows() const = 0;
    virtual long FixedCols() const = 0;
    // A size of at most two screen pixels marks a hidden row or column.
    virtual double RowHeight(long row) const = 0;
    virtual double ColWidth(long col) const = 0;
    virtual std::string TextMatrix(long row, long col) const = 0;

    // Current cell and the far corner of the selection.
    virtual long Row() const = 0;
    virtual long Col() const = 0;
    virtual long RowSel() const = 0;
    virtual long ColSel() const = 0;
    virtual void SetRow(long r) = 0;
    virtual void SetCol(long c) = 0;
    virtual void SetRowSel(long r) = 0;
    virtual void SetColSel(long c) = 0;
    virtual void SetRedraw(bool) {}

    virtual GridFont Font() const = 0;
    virtual bool WordWrap() const = 0;
    // Alignments 0..8 (left/centre/right, each top/centre/bottom), 9 general.
    virtual int ColAlignment(long col) const = 0;
    virtual int FixedAlignment(long col) const = 0;
    virtual int CellAlignment() const = 0;  // of the current cell

    // 0 never, 1 free, 2 along rows only, 3 down columns only, 4 both.
    virtual int MergeCells() const = 0;
    virtual bool MergeRow(long row) const = 0;
    virtual bool MergeCol(long col) const = 0;

    virtual long BackColor() const = 0;
    virtual long BackColorFixed() const = 0;
    virtual long ForeColorFixed() const = 0;
    virtual long GridColor() const = 0;
    virtual long GridColorFixed() const = 0;
    // Of the current cell; CellBackColor 0 means unset.
    virtual long CellBackColor() const = 0;
    virtual long CellForeColor() const = 0;
    virtual bool CellFontBold() const = 0;
    virtual bool CellFontItalic() const = 0;
    virtual bool CellFontUnderline() const = 0;
    // The current cell's picture (null when none) and its alignment 0..8.
    virtual QImage CellPicture() const = 0;
    virtual int CellPictureAlignment() const = 0;
};

}  // namespace kv::gridprint
