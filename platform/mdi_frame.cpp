#include "platform/mdi_frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <memory>

#include "platform/screen_fit.h"

namespace kv {

namespace {

void ApplyClientSize(QMdiSubWindow* frame, QWidget& child, QSize client)
{
    const QSize border = frame->size() - child.size();
    QRect wanted(frame->pos(), (client + border).expandedTo(frame->minimumSize()));
    // Inside the work area, at the largest size that fits there (the least
    // size still holds: the work area scrolls to the rest).
    if (QMdiArea* area = frame->mdiArea()) wanted = FitInside(wanted, area->viewport()->rect());
    frame->setGeometry(QRect(wanted.topLeft(), wanted.size().expandedTo(frame->minimumSize())));
}

}  // namespace

void SizeFrameToClient(QWidget& child, QSize client)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(child.parentWidget());
    if (!frame) return;
    if (!(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        ApplyClientSize(frame, child, client);
        return;
    }
    // A frame that opens maximised (the window in front was) or minimised
    // keeps that state; the size is the one it takes when restored.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame,
                             [frame, &child, client, once](Qt::WindowStates, Qt::WindowStates now) {
                                 if (now & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
                                 QObject::disconnect(*once);
                                 // After the frame has put back its earlier geometry.
                                 QTimer::singleShot(0, frame, [frame, &child, client] {
                                     if (!(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
                                         ApplyClientSize(frame, child, client);
                                 });
                             });
}

}  // namespace kv
