// A window that lives from the main window's load to the program's end: its
// close box only hides it (keeping its content), unless the main window is
// closing and has called AllowUnload.
#pragma once

#include <QCloseEvent>
#include <QWidget>

namespace kv {

class PersistentWindow : public QWidget {
public:
    using QWidget::QWidget;
    // Lets the next close go ahead (the main window is closing).
    void AllowUnload() { unloading_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (unloading_) {
            event->accept();
            return;
        }
        event->ignore();
        hide();
    }

private:
    bool unloading_ = false;
};

}  // namespace kv
