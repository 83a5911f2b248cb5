// The one QApplication of a test program, made on first use (widgets, fonts
// and pictures need it; gtest_main gives no place to make it earlier).
#pragma once

#include <QApplication>

namespace kvtest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "kv-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A first base class for fixtures whose members are widgets.
struct WithApp {
    WithApp() { App(); }
};

}  // namespace kvtest
