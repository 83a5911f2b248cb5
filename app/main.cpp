#include <QApplication>

#include <exception>
#include <memory>
#include <string>

#include "mainwindow/frm_main.h"
#include "app/startup.h"
#include "core/dialogs.h"
#include "core/hooks.h"
#include "platform/dialogs/qt_dialogs.h"
#include "platform/guarded_application.h"

int main(int argc, char** argv)
{
    // Every event passes through the guard: an error of a command is
    // reported and the program goes on (the start-up installs the report).
    kv::GuardedApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrevan");
    QApplication::setApplicationName("Kestrevan");

    kv::QtDialogs dialogs;
    kv::InstallDialogs(&dialogs);
    kv::StartupOptions options;
    options.arguments = QApplication::arguments().mid(1);
    int rc = 0;
    std::unique_ptr<kv::frmMain> window;
    try {
        window = kv::Startup(options);
    } catch (const std::exception& e) {
        // Nothing is saved: an orderly message and the end of the run.
        kv::ResetHooks();
        kv::dialogs().MsgBox(std::string("Kestrevan could not start: ") + e.what(), kv::mb::Critical);
        kv::InstallDialogs(nullptr);
        return 1;
    }
    try {
        rc = QApplication::exec();
    } catch (const std::exception& e) {
        // The guard reports every error of an event's handler; what comes
        // here came from the event loop itself.
        kv::dialogs().MsgBox(std::string("Kestrevan must stop: ") + e.what(), kv::mb::Critical);
        rc = 1;
    }
    kv::ResetHooks();
    window.reset();
    kv::InstallDialogs(nullptr);
    return rc;
}
