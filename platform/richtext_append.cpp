#include "platform/richtext_append.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include "core/qt/text.h"

namespace kv {

void AppendToRichText(QTextEdit& box, const std::string& text)
{
    QString t = Q(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    QTextCursor c(box.document());
    c.movePosition(QTextCursor::End);
    c.insertText(t + '\n');
    box.setTextCursor(c);
    box.ensureCursorVisible();
}

void AppendToLog(QWidget& window, QTextEdit& box, const std::string& text)
{
    if (window.isMinimized()) {
        // Restoring an MDI child activates it; give the activation and the
        // focus back to where the user had them.
        QWidget* focus = QApplication::focusWidget();
        auto* sub = qobject_cast<QMdiSubWindow*>(&window);
        QMdiArea* area = sub ? sub->mdiArea() : nullptr;
        QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
        window.showNormal();
        if (area && active && active != sub) area->setActiveSubWindow(active);
        if (focus && QApplication::focusWidget() != focus) focus->setFocus();
    }
    AppendToRichText(box, text);
}

void ShowEndInFront(QTextEdit& box)
{
    QWidget* w = box.parentWidget();
    while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        if (sub->isMinimized()) sub->showNormal();
        sub->raise();
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    }
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    box.ensureCursorVisible();
}

}  // namespace kv
