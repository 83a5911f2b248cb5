// The program's application object: every event Qt delivers passes through
// one guard, so an error raised by any handler (a click, a focus change, a
// timer, a queued call) is reported as a command's error and the program goes
// on, instead of leaving Qt's event loop and ending the run.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace kv {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    // How an error that a handler let escape is reported (the start-up
    // installs the program's report). Without one the error goes on to the
    // caller of the event, as with a plain QApplication.
    using ErrorReport = std::function<void(const std::exception&)>;
    static void SetErrorReport(ErrorReport report);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kv
