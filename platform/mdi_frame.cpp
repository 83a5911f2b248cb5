#include "platform/mdi_frame.h"

#include <QMdiSubWindow>

namespace kv {

void SizeFrameToClient(QWidget& child, QSize client)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(child.parentWidget());
    if (!frame) return;
    const QSize border = frame->size() - child.size();
    frame->resize((client + border).expandedTo(frame->minimumSize()));
}

}  // namespace kv
