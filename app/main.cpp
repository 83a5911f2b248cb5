#include <QApplication>

#include <exception>
#include <string>

#include "mainwindow/frm_main.h"
#include "app/startup.h"
#include "core/dialogs.h"
#include "core/hooks.h"
#include "platform/dialogs/qt_dialogs.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrevan");
    QApplication::setApplicationName("Kestrevan");

    kv::QtDialogs dialogs;
    kv::InstallDialogs(&dialogs);
    kv::StartupOptions options;
    options.arguments = QApplication::arguments().mid(1);
    int rc = 0;
    try {
        const auto window = kv::Startup(options);
        rc = QApplication::exec();
        kv::ResetHooks();
    } catch (const std::exception& e) {
        // Nothing is saved: an orderly message and the end of the run.
        kv::ResetHooks();
        kv::dialogs().MsgBox(std::string("Kestrevan could not start: ") + e.what(), kv::mb::Critical);
        rc = 1;
    }
    kv::InstallDialogs(nullptr);
    return rc;
}
