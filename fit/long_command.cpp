#include "fit/long_command.h"

#include <exception>
#include <optional>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"

namespace kv {

void ReportFitError(const std::string& description)
{
    dialogs().MsgBox("Error while Fitting Data!  Error in " + gCurProc + ".  " + description, mb::Critical);
    SetLogStatus(" ");
    LogBlock lines;
    PrintIt("\r\nFitting Error in " + gCurProc + ".  \r\n" + description);
    PrintIt(" ");
    PrintIt(std::string(40, '='));
    LogBlock::Flush();
}

void RunLongCommand(const char* proc, const std::function<void()>& body)
{
    std::optional<BusyPointer> hourglass;
    try {
        gCurProc = proc;
        hourglass.emplace();
        DoEvents();
        DoEvents();
        body();
    } catch (const RuntimeError& e) {
        hourglass.reset();
        ReportFitError(e.description());
    } catch (const std::exception& e) {
        hourglass.reset();
        ReportFitError(e.what());
    }
}

}  // namespace kv
