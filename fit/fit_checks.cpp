#include "fit/fit_checks.h"

#include <exception>
#include <optional>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/fit_window_services.h"

namespace kv {

bool SelectionStillValid()
{
    if (gNumSets < 1 || gFitModel < 0 || gFitModel != fitWindow().ModelIndex()) return false;
    for (int r = 0; r < gNumSets; ++r)
        if (gFitSetIndex(r) >= gDataSetCount) return false;
    return true;
}

bool RadiiAccepted(int firstRow, int lastRow)
{
    bool unchanged = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const DataSetRecord& r = gDataSets(gFitSetIndex(row));
        if (r.NumPoints < 1) continue;
        if (r.Rmen == r.Radius(0) || r.Rbase == r.Radius(r.NumPoints - 1)) unchanged = true;
    }
    if (unchanged &&
        dialogs().MsgBox("One or more of the R(Meniscus) and R(Base)\r\nvalues have not been changed from the "
                         "default values!\r\nDo you want to change any of these values?",
                         mb::YesNo, "Possible Parameter Value Error") == mb::Yes)
        return false;
    for (int row = firstRow; row <= lastRow; ++row) {
        const DataSetRecord& r = gDataSets(gFitSetIndex(row));
        if (!(r.Rmen < r.Rbase)) {
            dialogs().MsgBox("The values of R(Meniscus) must be < R(Base)\r\nfor each data set!",
                             mb::OKOnly | mb::Exclamation, "Parameter Value Error");
            return false;
        }
    }
    return true;
}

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
