// A window that lives from the main window's load to the program's end: its
// close box only hides it (keeping its content), unless the main window is
// closing and has called AllowUnload. As a child window of the main window
// it hides its frame.
#pragma once

#include <QCloseEvent>
#include <QMdiSubWindow>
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
        // Inside the main window the frame hides with it.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->hide();
        else
            hide();
    }

private:
    bool unloading_ = false;
};

}  // namespace kv
