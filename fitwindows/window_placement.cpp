#include "fitwindows/window_placement.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

#include "platform/screen_fit.h"
#include "platform/twips.h"

namespace kv {

int Tw(int twips) { return TwipsToPixels(twips); }

void Place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Tw(left), Tw(top), Tw(width), Tw(height));
}

void ShowAndFocus(QWidget& w)
{
    // Inside the room it has (the screen, or the main window's work area),
    // at the largest size that fits.
    QWidget* frame = FrameOf(w);
    const QRect fitted = FitInside(frame->geometry(), AvailableRoom(w));
    if (fitted != frame->geometry()) frame->setGeometry(fitted);
    // A child window of the main window: its frame is shown and made active.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w.parentWidget())) {
        w.show();
        sub->show();
        sub->raise();
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        return;
    }
    if (!w.isVisible()) w.show();
    w.raise();
    w.activateWindow();
}

void FitDesignToText(QWidget* window, QLabel* wrapped, std::initializer_list<QWidget*> sized)
{
    int grownDown = 0;
    if (wrapped) {
        const int need = wrapped->heightForWidth(wrapped->width());
        if (need > wrapped->height()) {
            grownDown = need - wrapped->height();
            const int bottom = wrapped->y() + wrapped->height();
            for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w != wrapped && w->y() >= bottom) w->move(w->x(), w->y() + grownDown);
            wrapped->resize(wrapped->width(), need);
        }
    }
    int grownRight = 0;
    for (QWidget* s : sized) {
        const int need = s->sizeHint().width();
        if (need <= s->width()) continue;
        const int extra = need - s->width();
        const int right = s->x() + s->width();
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != s && w->x() >= right - Tw(120) && w->y() < s->y() + s->height() && w->y() + w->height() > s->y())
                w->move(w->x() + extra, w->y());
        s->resize(need, s->height());
        grownRight = std::max(grownRight, extra);
    }
    if (grownDown > 0 || grownRight > 0) window->setFixedSize(window->width() + grownRight, window->height() + grownDown);
}

}  // namespace kv
