#include "platform/help/help_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include "platform/help/help_contexts.h"

namespace kv::help {

void SetContext(QObject* o, int context) { o->setProperty(kContextProperty, context); }

int ContextAt(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        const QVariant c = w->property(kContextProperty);
        if (c.isValid()) return c.toInt();
    }
    return kContents;
}

HelpKey::HelpKey(QObject* owner, std::function<void(int)> show) : QObject(owner), show_(std::move(show))
{
    qApp->installEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    // A key press goes to the popup menu or the focused widget first (and, if
    // not taken, on to its parents): take it there.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    const int context = ContextAt(static_cast<QWidget*>(watched));
    // Close an open menu chain before the help window opens.
    for (int n = 0; n < 8 && QApplication::activePopupWidget(); ++n) QApplication::activePopupWidget()->close();
    show_(context);
    return true;
}

}  // namespace kv::help
