// Helpers of the platform and window tests: the one QApplication of a test
// program, made on first use (widgets, fonts and pictures need it; gtest_main
// gives no place to make it earlier), and the number of a raised error.
#pragma once

#include <QApplication>

#include <functional>

#include "core/errors.h"

namespace kvtest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "kv-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics (the test input device) may
    // already be gone, and tearing the application down after them crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A first base class for fixtures whose members are widgets.
struct WithApp {
    WithApp() { App(); }
};

// The number of the RuntimeError that f raises, 0 when it raises none.
inline int ErrorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const kv::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kvtest
