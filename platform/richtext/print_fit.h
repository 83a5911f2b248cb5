// Printing rich text so that its widest line fits the page: a report's table
// printed on A4 keeps each row on one line instead of wrapping a column under it.
#pragma once

#include <QSizeF>

class QTextDocument;

namespace kv {

// The smallest font that printing scales down to, in points.
inline constexpr double kSmallestPrintPoints = 6.0;

// Width of the widest line of `doc` when nothing wraps, in the document's units.
double WidestLine(const QTextDocument& doc);

// Lays `doc` out in pages of `pagePoints` (the printable area of a page, in
// points) and scales every font down by one factor until its widest line fits
// the width of a page, no font below kSmallestPrintPoints (a longer line then
// wraps). Returns the factor applied (1 when everything fits already).
double FitToPageWidth(QTextDocument& doc, const QSizeF& pagePoints);

}  // namespace kv
