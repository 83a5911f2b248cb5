// Small helpers of the data window: controls placed in twips, colours in the
// 0x00BBGGRR form of the records.
#pragma once

#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/qt/text.h"
#include "platform/twips.h"

namespace kv::dw {

// Design twips to pixels through the platform's one conversion.
inline int Px(int twips) { return TwipsToPixels(twips); }

// Creates a control named `name`, placed at (left, top, width, height) twips.
template <class W, class... Args>
W* Make(QWidget* parent, const QString& name, int left, int top, int width, int height, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name);
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

// "name_3": the objectName of member i of a control array.
inline QString Member(const char* name, int i) { return QString("%1_%2").arg(name).arg(i); }

inline QString ColorCss(std::int32_t bgr)
{
    const int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return QString("background-color: rgb(%1, %2, %3);").arg(r).arg(g).arg(b);
}

// Sets a control's Top in twips, keeping its Left and size.
inline void SetTop(QWidget* w, int topTwips) { w->move(w->x(), Px(topTwips)); }
inline int TopTw(const QWidget* w) { return static_cast<int>(std::lround(PixelsToTwips(w->y()))); }
inline int HeightTw(const QWidget* w) { return static_cast<int>(std::lround(PixelsToTwips(w->height()))); }

// A row list's scroll bar counts pixels; the rows stand in twips.
inline int ValueTw(const QScrollBar* bar) { return static_cast<int>(std::lround(PixelsToTwips(bar->value()))); }

// Range and steps of a row list's scroll bar for a content overflow (twips),
// rounded half to even: a step of a fiftieth, a page of a fifth.
inline void SetScrollRange(QScrollBar* bar, double overflowTwips)
{
    auto roundEven = [](double x) { return static_cast<int>(std::nearbyint(x)); };
    const int m = roundEven(overflowTwips);
    bar->setMinimum(0);
    bar->setMaximum(Px(m));
    bar->setSingleStep(std::max(1, Px(m > 50 ? roundEven(m / 50.0) : 1)));
    bar->setPageStep(std::max(1, Px(m > 5 ? roundEven(m / 5.0) : 1)));
    bar->setEnabled(true);
    bar->show();
}

// A row's number in its right-aligned label: a number wider than the label
// (four or five digits) takes a smaller font rather than lose its first
// digits.
void SetRowNumber(QLabel* label, const QString& number);

// Design sizes hold for the designed face; in the font actually used a
// caption may need more. Widens every captioned label, button, check box and
// option button under `root` that is too small for its text (labels and
// buttons towards their alignment: a right-aligned label grows to the left, a
// centred one and a button on both sides) and makes it as tall as one line
// needs. Members of control arrays ("name_3") keep their design size: rows
// show data, not captions (their captioned check and option boxes excepted).
void GrowToText(QWidget* root);

}  // namespace kv::dw
