#include "fit/fit_state.h"

#include <optional>
#include <utility>

#include "core/dialogs.h"
#include "core/shared_state.h"
#include "fit/fit_window_services.h"
#include "fit/last_fit.h"

namespace kv {
namespace {
int gBusyDepth = 0;
std::optional<LastFit> gLastFit;
FitRunSummary gLastRun;
}  // namespace

const FitRunSummary& LastFitRun() { return gLastRun; }
void SetLastFitRun(const FitRunSummary& summary) { gLastRun = summary; }

bool FitBusy() { return gBusyDepth > 0; }
bool RefusedWhileBusy(const char* title)
{
    if (!FitBusy() && !gFitRunning) return false;
    dialogs().MsgBox(kCalculationRunningText, mb::OKOnly | mb::Exclamation, title);
    return true;
}

bool FitResultAvailable() { return gLastFit && !gLastFit->fit.covarSingular; }

FitBusyScope::FitBusyScope()
{
    if (gBusyDepth++ == 0) fitWindow().SetDataCommandsEnabled(false);
}

FitBusyScope::~FitBusyScope()
{
    if (--gBusyDepth == 0) fitWindow().SetDataCommandsEnabled(true);
}

const LastFit* TheLastFit() { return gLastFit ? &*gLastFit : nullptr; }

void KeepLastFit(LastFit last)
{
    gLastFit = std::move(last);
    fitWindow().SetResultCommandsEnabled(FitResultAvailable());
}

void WithdrawLastFit()
{
    gLastFit.reset();
    fitWindow().SetResultCommandsEnabled(false);
}

void ResetFitState()
{
    gBusyDepth = 0;
    gLastFit.reset();
    gLastRun = {};
}

}  // namespace kv
