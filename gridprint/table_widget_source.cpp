#include "gridprint/table_widget_source.h"

#include <QHeaderView>

#include <algorithm>

#include "core/qt/text.h"

namespace kv::gridprint {

namespace {

long ToBgr(const QColor& c) { return static_cast<long>(c.red() | (c.green() << 8) | (c.blue() << 16)); }

}  // namespace

TableWidgetSource::TableWidgetSource(const QTableWidget& table) : t_(table)
{
    const QList<QTableWidgetSelectionRange> ranges = t_.selectedRanges();
    if (!ranges.isEmpty()) {
        QTableWidgetSelectionRange block = ranges.last();
        for (const QTableWidgetSelectionRange& r : ranges)
            if (r.topRow() <= t_.currentRow() && t_.currentRow() <= r.bottomRow() && r.leftColumn() <= t_.currentColumn() &&
                t_.currentColumn() <= r.rightColumn())
                block = r;
        row_ = block.topRow() + 1;
        col_ = block.leftColumn() + 1;
        rowSel_ = block.bottomRow() + 1;
        colSel_ = block.rightColumn() + 1;
    } else if (t_.currentRow() >= 0 && t_.currentColumn() >= 0) {
        row_ = rowSel_ = t_.currentRow() + 1;
        col_ = colSel_ = t_.currentColumn() + 1;
    }
}

const QTableWidgetItem* TableWidgetSource::Item(long row, long col) const
{
    if (row == 0 && col == 0) return nullptr;
    if (row == 0) return t_.horizontalHeaderItem(static_cast<int>(col - 1));
    if (col == 0) return t_.verticalHeaderItem(static_cast<int>(row - 1));
    return t_.item(static_cast<int>(row - 1), static_cast<int>(col - 1));
}

double TableWidgetSource::RowHeight(long row) const
{
    if (row == 0) {
        // A widget not yet shown has no header geometry: take its size hint.
        const QHeaderView* h = t_.horizontalHeader();
        return h->isHidden() ? 0 : std::max(h->height(), h->sizeHint().height()) * kScreenTwipsPerPixel;
    }
    if (t_.isRowHidden(static_cast<int>(row - 1))) return 0;
    return t_.rowHeight(static_cast<int>(row - 1)) * kScreenTwipsPerPixel;
}

double TableWidgetSource::ColWidth(long col) const
{
    if (col == 0) {
        const QHeaderView* v = t_.verticalHeader();
        return v->isHidden() ? 0 : std::max(v->width(), v->sizeHint().width()) * kScreenTwipsPerPixel;
    }
    if (t_.isColumnHidden(static_cast<int>(col - 1))) return 0;
    return t_.columnWidth(static_cast<int>(col - 1)) * kScreenTwipsPerPixel;
}

std::string TableWidgetSource::TextMatrix(long row, long col) const
{
    const QTableWidgetItem* it = Item(row, col);
    if (!it && row > 0 && col == 0) return std::to_string(row);  // default row numbers
    return it ? S(it->text()) : std::string();
}

GridFont TableWidgetSource::Font() const
{
    GridFont f;
    f.Name = S(t_.font().family());
    f.Size = t_.font().pointSizeF() > 0 ? t_.font().pointSizeF() : 8.25;
    f.Bold = t_.font().bold();
    f.Italic = t_.font().italic();
    return f;
}

int TableWidgetSource::CellAlignment() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    if (!it) return 0;
    const int a = it->textAlignment();
    const int h = (a & Qt::AlignRight) ? 2 : (a & Qt::AlignHCenter) ? 1 : 0;
    const int v = (a & Qt::AlignBottom) ? 2 : (a & Qt::AlignVCenter) ? 1 : 0;
    return a == 0 ? 0 : h * 3 + v;
}

long TableWidgetSource::CellBackColor() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    return it && it->background().style() != Qt::NoBrush ? ToBgr(it->background().color()) : 0;
}

long TableWidgetSource::CellForeColor() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    return it && it->foreground().style() != Qt::NoBrush ? ToBgr(it->foreground().color()) : 0;
}

bool TableWidgetSource::CellFontBold() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    return it && it->font().bold();
}

bool TableWidgetSource::CellFontItalic() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    return it && it->font().italic();
}

bool TableWidgetSource::CellFontUnderline() const
{
    const QTableWidgetItem* it = Item(row_, col_);
    return it && it->font().underline();
}

}  // namespace kv::gridprint
