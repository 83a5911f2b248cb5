#include "fit/fit_state.h"

#include "fit/fit_window_services.h"

namespace kv {
namespace {
int gBusyDepth = 0;
bool gResultAvailable = false;
FitRunSummary gLastRun;
}  // namespace

const FitRunSummary& LastFitRun() { return gLastRun; }
void SetLastFitRun(const FitRunSummary& summary) { gLastRun = summary; }

bool FitBusy() { return gBusyDepth > 0; }
bool FitResultAvailable() { return gResultAvailable; }

FitBusyScope::FitBusyScope()
{
    if (gBusyDepth++ == 0) fitWindow().SetDataCommandsEnabled(false);
}

FitBusyScope::~FitBusyScope()
{
    if (--gBusyDepth == 0) fitWindow().SetDataCommandsEnabled(true);
}

void SetFitResultAvailable(bool available)
{
    gResultAvailable = available;
    fitWindow().SetResultCommandsEnabled(available);
}

void ResetFitState()
{
    gBusyDepth = 0;
    gResultAvailable = false;
    gLastRun = {};
}

}  // namespace kv
