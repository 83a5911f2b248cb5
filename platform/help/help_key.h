// F1 anywhere in the program: the help at the context number of the widget
// that receives the key (the open popup menu or the focused widget), looked
// up outward through its parents (help_contexts.h).
#pragma once

#include <QObject>

#include <functional>

namespace kv::help {

class HelpKey final : public QObject {
public:
    // Watches the application's key presses for as long as it lives; show
    // receives the context number of each F1.
    HelpKey(QObject* owner, std::function<void(int)> show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> show_;
};

}  // namespace kv::help
