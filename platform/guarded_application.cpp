#include "platform/guarded_application.h"

#include <utility>

namespace kv {

namespace {

GuardedApplication::ErrorReport& Report()
{
    static GuardedApplication::ErrorReport report;
    return report;
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication::~GuardedApplication() { Report() = nullptr; }

void GuardedApplication::SetErrorReport(ErrorReport report) { Report() = std::move(report); }

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    if (!Report()) return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The handler's own scopes have unwound (pointer, busy state, log
        // blocks); what is left is to tell the user.
        const ErrorReport report = Report();  // a copy: the report may pump events that replace it
        report(e);
        return false;
    }
}

}  // namespace kv
