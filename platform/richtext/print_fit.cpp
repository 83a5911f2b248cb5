#include "platform/richtext/print_fit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <memory>

#include "platform/twips.h"

namespace kv {

namespace {

// Every run of text at `factor` times its size, none below the floor.
void ScaleFonts(QTextDocument& doc, double factor)
{
    auto scaled = [factor](double points) { return std::max(kSmallestPrintPoints, points * factor); };
    QFont base = doc.defaultFont();
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            QTextCharFormat format = fragment.charFormat();
            const double points = format.fontPointSize() > 0 ? format.fontPointSize() : basePoints;
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat size;
            size.setFontPointSize(scaled(points));
            cursor.mergeCharFormat(size);
        }
    }
    base.setPointSizeF(scaled(basePoints));
    doc.setDefaultFont(base);
}

}  // namespace

double WidestLine(const QTextDocument& doc)
{
    std::unique_ptr<QTextDocument> copy(doc.clone());
    QTextOption option = copy->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    copy->setDefaultTextOption(option);
    copy->setPageSize(QSizeF());
    copy->setTextWidth(-1);
    return copy->idealWidth();
}

double FitToPageWidth(QTextDocument& doc, const QSizeF& pagePoints)
{
    const double unitsPerPoint = LogicalDpi() / 72.0;
    doc.setPageSize(pagePoints * unitsPerPoint);
    const double room = doc.pageSize().width() - 2 * doc.documentMargin();
    double applied = 1.0;
    // Glyph widths do not scale exactly with the size: measure again.
    for (int pass = 0; pass < 4; ++pass) {
        const double widest = WidestLine(doc);
        if (widest <= room || widest <= 0) break;
        const double factor = room / widest * 0.995;
        ScaleFonts(doc, factor);
        applied *= factor;
    }
    return applied;
}

}  // namespace kv
