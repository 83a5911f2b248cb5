// A menu of a window shown as a popup through the program's dialogs: its
// visible items with their enabled and checked states are offered, and the
// chosen item is triggered, so its own command runs before this returns.
#pragma once

class QAction;
class QMenu;

namespace kv {

// The chosen item (already triggered), or nullptr when the popup was closed
// without a choice.
QAction* ShowMenuAsPopup(QMenu& menu);

}  // namespace kv
