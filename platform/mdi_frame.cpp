#include "platform/mdi_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/screen_fit.h"

namespace kv {

void SizeFrameToClient(QWidget& child, QSize client)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(child.parentWidget());
    if (!frame) return;
    const QSize border = frame->size() - child.size();
    QRect wanted(frame->pos(), (client + border).expandedTo(frame->minimumSize()));
    // Inside the work area, at the largest size that fits there (the least
    // size still holds: the work area scrolls to the rest).
    if (QMdiArea* area = frame->mdiArea()) wanted = FitInside(wanted, area->viewport()->rect());
    frame->setGeometry(QRect(wanted.topLeft(), wanted.size().expandedTo(frame->minimumSize())));
}

}  // namespace kv
