// One QApplication for a test program's GUI tests, created on first use.
#pragma once

#include <QApplication>

namespace kvtest {

inline QApplication& GuiApp()
{
    static int argc = 1;
    static char name[] = "kvtest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qobject_cast<QApplication*>(QApplication::instance());
}

// Base class of fixtures with widget members: the application exists before
// the members are built.
struct WithGuiApp {
    WithGuiApp() { GuiApp(); }
};

}  // namespace kvtest
