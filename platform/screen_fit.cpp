#include "platform/screen_fit.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv {

QRect FitInside(const QRect& wanted, const QRect& room)
{
    if (room.isEmpty()) return wanted;
    const int w = std::min(wanted.width(), room.width());
    const int h = std::min(wanted.height(), room.height());
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - w);
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - h);
    return {x, y, w, h};
}

QWidget* FrameOf(QWidget& content)
{
    for (QWidget* w = &content; w; w = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow*>(w) || w->isWindow()) return w;
    }
    return &content;
}

QRect AvailableRoom(QWidget& content)
{
    QWidget* frame = FrameOf(content);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (QMdiArea* area = sub->mdiArea()) return area->viewport()->rect();
    }
    const QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void ResizeContentWithin(QWidget& content, QSize size)
{
    QWidget* frame = FrameOf(content);
    const QSize extra = frame == &content ? QSize() : frame->size() - content.size();
    const QRect wanted(frame->pos(), size + extra);
    const QRect fitted = FitInside(wanted, AvailableRoom(content));
    frame->setGeometry(fitted);
}

void KeepFrameInside(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QRect fitted = FitInside(frame, AvailableRoom(window));
    if (fitted == frame) return;
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QRect client = fitted - border;
    window.move(fitted.topLeft());
    window.resize(client.size());
}

}  // namespace kv
