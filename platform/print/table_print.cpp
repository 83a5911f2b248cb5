#include "platform/print/table_print.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>

#include <algorithm>
#include <vector>

#include "core/qt/text.h"

namespace kv {

void PrintTableText(const QTableWidget& g, const std::string& title, bool showDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    if (showDialog) {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    const int rows = g.rowCount();
    const int cols = g.columnCount();
    auto cell = [&](int r, int c) -> QString {  // r, c: -1 is the header
        if (r < 0 && c < 0) return {};
        if (r < 0) return g.horizontalHeaderItem(c) ? g.horizontalHeaderItem(c)->text() : QString();
        if (c < 0) return g.verticalHeaderItem(r) ? g.verticalHeaderItem(r)->text() : QString();
        return g.item(r, c) ? g.item(r, c)->text() : QString();
    };
    QPainter p;
    if (!p.begin(&printer)) return;
    QFont font("Courier New", 9);
    font.setStyleHint(QFont::Monospace);
    p.setFont(font);
    const QFontMetrics fm(p.font(), &printer);
    std::vector<int> width(static_cast<std::size_t>(cols + 1), 0);
    for (int c = -1; c < cols; ++c)
        for (int r = -1; r < rows; ++r)
            width[static_cast<std::size_t>(c + 1)] =
                std::max(width[static_cast<std::size_t>(c + 1)], fm.horizontalAdvance(cell(r, c) + "  "));
    const int line = fm.lineSpacing();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    int y = line;
    auto newPageIfFull = [&] {
        if (y + line > page.height()) {
            printer.newPage();
            y = line;
        }
    };
    if (!title.empty()) {
        p.drawText(0, y, Q(title.c_str()));
        y += 2 * line;
    }
    for (int r = -1; r < rows; ++r) {
        newPageIfFull();
        int x = 0;
        for (int c = -1; c < cols; ++c) {
            p.drawText(x, y, cell(r, c));
            x += width[static_cast<std::size_t>(c + 1)];
        }
        y += line;
    }
    p.end();
}

}  // namespace kv
