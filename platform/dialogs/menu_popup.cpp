#include "platform/dialogs/menu_popup.h"

#include <QAction>
#include <QMenu>

#include <vector>

#include "core/dialogs.h"
#include "core/qt/text.h"

namespace kv {

QAction* ShowMenuAsPopup(QMenu& menu)
{
    std::vector<QAction*> actions;
    std::vector<PopupItem> items;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        actions.push_back(a);
        items.push_back({S(a->text()), a->isEnabled(), a->isCheckable() && a->isChecked()});
    }
    const int chosen = dialogs().ShowPopup(items);
    if (chosen < 0 || chosen >= static_cast<int>(actions.size())) return nullptr;
    QAction* a = actions[static_cast<std::size_t>(chosen)];
    if (!a->isEnabled()) return nullptr;
    a->trigger();
    return a;
}

}  // namespace kv
