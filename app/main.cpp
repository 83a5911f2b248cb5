#include <QApplication>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/frm_main.h"
#include "app/startup.h"
#include "core/dialogs.h"
#include "core/hooks.h"
#include "core/start_values.h"
#include "platform/dialogs/qt_dialogs.h"
#include "platform/guarded_application.h"

int main(int argc, char** argv)
{
    // The words as the system passed them (a name need not be UTF-8); Qt
    // reads its own options only from those before "--", which ends them.
    const std::vector<std::string> words(argv + 1, argv + argc);
    const std::vector<std::string> shown(words.begin(), words.begin() + static_cast<long>(kv::EndOfOptions(words)));
    int qtArgc = static_cast<int>(shown.size()) + 1;
    // Every event passes through the guard: an error of a command is
    // reported and the program goes on (the start-up installs the report).
    kv::GuardedApplication app(qtArgc, argv);
    QApplication::setOrganizationName("Kestrevan");
    QApplication::setApplicationName("Kestrevan");

    kv::QtDialogs dialogs;
    kv::InstallDialogs(&dialogs);
    kv::StartupOptions options;
    options.arguments = words;
    options.toolkitTook = kv::WordsTaken(shown, std::vector<std::string>(argv + 1, argv + qtArgc));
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
