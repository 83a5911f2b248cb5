#include <QApplication>
#include <QSettings>

#include "core/qt/number_locale.h"
#include "platform/guarded_application.h"
#include "tests/support/kv_test.h"

namespace kvtest {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "kvtest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down among the exit handlers
    // crashes in Qt's own globals.
    static QApplication* app = [] {
        auto* a = new kv::GuardedApplication(argc, argv);  // the program's own
        kv::UseClassicNumbers();  // as the program's start-up does
        return a;
    }();
    (void)app;
}

void ForgetSettings()
{
    QSettings s("Kestrevan", "Kestrevan");
    s.clear();
    s.sync();
}

}  // namespace kvtest
