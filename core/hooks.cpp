#include "core/hooks.h"

#include "core/shared_state.h"

namespace kv {

namespace {
Hooks& installed()
{
    static Hooks h;
    return h;
}
}  // namespace

Hooks& hooks() { return installed(); }

void ResetHooks() { installed() = Hooks{}; }

int CurrentModelIndex() { return hooks().modelIndex ? hooks().modelIndex() : 0; }

void DoEvents()
{
    if (hooks().doEvents) hooks().doEvents();
}

void PrintIt(const std::string& text)
{
    if (hooks().printIt) hooks().printIt(text);
    gLogDirty = true;
}

void SetLogStatus(const std::string& text)
{
    if (hooks().setLogStatus) hooks().setLogStatus(text);
}

void FolderChanged()
{
    if (hooks().folderChanged) hooks().folderChanged();
}

BusyPointer::BusyPointer()
{
    if (hooks().setBusyPointer) hooks().setBusyPointer(true);
}

BusyPointer::~BusyPointer()
{
    if (hooks().setBusyPointer) hooks().setBusyPointer(false);
}

}  // namespace kv
