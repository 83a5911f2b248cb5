#include "core/hooks.h"

#include <chrono>
#include <thread>

#include "core/shared_state.h"

namespace kv {

namespace {
Hooks& installed()
{
    static Hooks h;
    return h;
}

struct OpenBlocks {
    int depth = 0;
    std::vector<std::string> texts;
};

OpenBlocks& blocks()
{
    static OpenBlocks b;
    return b;
}

// The calling thread's LogCapture, if any.
thread_local std::vector<std::string>* captured = nullptr;
// The calling thread's LogRepeatsOnce, if any.
thread_local LogRepeatsOnce* repeats = nullptr;
}  // namespace

Hooks& hooks() { return installed(); }

void ResetHooks()
{
    installed() = Hooks{};
    blocks() = OpenBlocks{};
}

int CurrentModelIndex() { return hooks().modelIndex ? hooks().modelIndex() : 0; }

namespace {
// The thread that starts the program (static initialisation runs on it): the
// user-interface thread.
const std::thread::id programThread = std::this_thread::get_id();
// When the user-interface events last ran (read and written on the program's
// thread only).
std::chrono::steady_clock::time_point lastEvents;
}  // namespace

void DoEvents()
{
    if (std::this_thread::get_id() != programThread) return;
    lastEvents = std::chrono::steady_clock::now();
    if (!hooks().doEvents) return;
    const std::string proc = gCurProc;
    hooks().doEvents();
    gCurProc = proc;
}

bool DoEventsIfDue()
{
    if (std::this_thread::get_id() != programThread || !hooks().doEvents) return false;
    if (std::chrono::steady_clock::now() - lastEvents < std::chrono::milliseconds(kEventsDueMs)) return false;
    DoEvents();
    return true;
}

void PrintIt(const std::string& text)
{
    if (repeats && repeats->capture() == captured && repeats->Repeated(text)) return;
    if (captured) {
        captured->push_back(text);
        return;
    }
    if (blocks().depth > 0)
        blocks().texts.push_back(text);
    else if (hooks().printIt)
        hooks().printIt(text);
    gLogDirty = true;
}

LogCapture::LogCapture(std::vector<std::string>& into) : outer_(captured) { captured = &into; }

LogCapture::~LogCapture() { captured = outer_; }

bool LogRepeats::Count(const std::string& text, long times)
{
    const auto [at, first] = index_.try_emplace(text, texts_.size());
    if (first) {
        texts_.emplace_back(text, times);
        return false;
    }
    texts_[at->second].second += times;
    return true;
}

void LogRepeats::PassOn(LogRepeats& into) const
{
    for (const auto& [text, count] : texts_) {
        if (!into.Count(text, count)) PrintIt(text);
    }
}

void LogRepeats::WriteCounts()
{
    std::vector<std::pair<std::string, long>> texts;
    texts.swap(texts_);
    index_.clear();
    for (const auto& [text, count] : texts) {
        if (count > 1) PrintIt(text + " (" + std::to_string(count) + " times in all)");
    }
}

LogRepeatsOnce::LogRepeatsOnce() : outer_(repeats), capture_(captured), counts_(&own_) { repeats = this; }

LogRepeatsOnce::LogRepeatsOnce(LogRepeats& into) : outer_(repeats), capture_(captured), counts_(&into)
{
    repeats = this;
}

LogRepeatsOnce::~LogRepeatsOnce()
{
    repeats = outer_;
    if (counts_ != &own_) return;
    try {
        own_.WriteCounts();
    } catch (...) {
        // The log window could not take the text; an error already on its
        // way must not be replaced by this one.
    }
}

LogBlock::LogBlock() { ++blocks().depth; }

LogBlock::~LogBlock()
{
    if (--blocks().depth > 0) return;
    try {
        Flush();
    } catch (...) {
        // The log window could not take the text; an error already on its
        // way must not be replaced by this one.
        blocks().texts.clear();
    }
}

void LogBlock::Flush()
{
    std::vector<std::string> texts;
    texts.swap(blocks().texts);
    if (texts.empty()) return;
    if (hooks().printBlock) {
        hooks().printBlock(texts);
    } else if (hooks().printIt) {
        for (const std::string& t : texts) hooks().printIt(t);
    }
}

void SetLogStatus(const std::string& text)
{
    if (hooks().setLogStatus) hooks().setLogStatus(text);
}

void SetLogProgress(const std::string& text)
{
    if (hooks().setLogProgress) hooks().setLogProgress(text);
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
