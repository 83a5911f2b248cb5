#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>

#include "datawindow/widgets.h"

namespace kv::dw {

namespace {

bool IsArrayMember(const QWidget* w)
{
    static const QRegularExpression member("_\\d+$");
    return member.match(w->objectName()).hasMatch();
}

// Whether r would cover a control beside w (labels may share a place with
// another label that is never shown at the same time, so only other kinds count).
bool Covers(const QWidget* w, const QRect& r)
{
    for (const QObject* o : w->parentWidget()->children()) {
        const auto* other = qobject_cast<const QWidget*>(o);
        if (!other || other == w || qobject_cast<const QLabel*>(other)) continue;
        if (other->geometry().intersects(r) && !other->geometry().intersects(w->geometry())) return true;
    }
    return false;
}

// Grows w to `need` pixels wide, towards `align`; a label that would cover
// the box beside it grows the other way.
void Widen(QWidget* w, int need, Qt::Alignment align)
{
    const int extra = need - w->width();
    if (extra <= 0) return;
    auto grown = [&](Qt::Alignment a) {
        int left = w->x();
        if (a & Qt::AlignRight) left -= extra;
        else if (a & Qt::AlignHCenter) left -= extra / 2;
        return QRect(std::max(0, left), w->y(), need, w->height());
    };
    QRect r = grown(align);
    if (qobject_cast<QLabel*>(w) && Covers(w, r)) {
        for (Qt::Alignment a : {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft}) {
            if (!Covers(w, grown(a))) {
                r = grown(a);
                break;
            }
        }
    }
    w->setGeometry(r);
}

void Heighten(QWidget* w, int need)
{
    if (need > w->height()) w->resize(w->width(), need);
}

}  // namespace

void GrowToText(QWidget* root)
{
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || l->wordWrap() || IsArrayMember(l)) continue;
        const QSize need = l->sizeHint();
        Widen(l, need.width(), l->alignment());
        Heighten(l, need.height());
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const bool box = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        if (b->text().isEmpty() || (!box && IsArrayMember(b))) continue;
        const QSize need = b->sizeHint();
        Widen(b, need.width(), box ? Qt::AlignLeft : Qt::AlignHCenter);
        if (box) Heighten(b, need.height());
    }
}

void SetRowNumber(QLabel* label, const QString& number)
{
    label->setText(number);
    QFont font = label->parentWidget() ? label->parentWidget()->font() : label->font();
    const int room = label->contentsRect().width();
    while (font.pointSizeF() > 5.0 && QFontMetrics(font).horizontalAdvance(number) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
}

}  // namespace kv::dw
