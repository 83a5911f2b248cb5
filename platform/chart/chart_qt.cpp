#include "platform/chart/chart_qt.h"

#include "core/qt/text.h"

namespace kv {

QColor ToQColor(chart::Rgb color, const QColor& fallback)
{
    if (!chart::IsRgb(color)) return fallback;
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const chart::Font& f)
{
    QFont q;
    if (!f.family.empty()) q.setFamily(Q(f.family.c_str()));
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

}  // namespace kv
