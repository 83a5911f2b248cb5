// The few ways plain C++ code reaches the windows.
//
// The windows install these at start-up; tests install their own. Every hook
// has a harmless default (no window: nothing is shown, events are not pumped,
// the model index is 0), so engine code runs alone.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

struct Hooks {
    // Index of the data window's model list (the model number, 0..10).
    std::function<int()> modelIndex;
    // Let pending user-interface events run once (a click in the log may clear gFitRunning).
    std::function<void()> doEvents;
    // Append one text and a line break at the end of the log (PrintIt).
    std::function<void(const std::string&)> printIt;
    // Append several texts, each followed by a line break, at the end of the
    // log in one insertion (a LogBlock's texts). Without it each text goes
    // through printIt.
    std::function<void(const std::vector<std::string>&)> printBlock;
    // Text of the log window's status bar.
    std::function<void(const std::string&)> setLogStatus;
    // What a long calculation is doing now, beside the status text.
    std::function<void(const std::string&)> setLogProgress;
    // Hourglass (true) or normal (false) mouse pointer.
    std::function<void(bool)> setBusyPointer;
    // The current folder has changed (a file was saved elsewhere): the data
    // window shows it and lists its files.
    std::function<void()> folderChanged;
};

// The installed hooks; assign members to install.
Hooks& hooks();

// Restores the defaults (tests call this between cases).
void ResetHooks();

// Convenience wrappers over the installed hooks.
int CurrentModelIndex();
// Pumps the user-interface events on the program's own thread; on any other
// thread (an engine call running beside the user interface) it does nothing.
// The routine that pumps keeps its name in gCurProc for its error report,
// whatever the commands the events run record there.
void DoEvents();
// DoEvents when kEventsDueMs have passed since the events last ran: a long
// computation on the user-interface thread asks often (between blocks of
// points), so the windows repaint and a halt click is seen meanwhile. True
// when the events ran.
inline constexpr int kEventsDueMs = 40;
bool DoEventsIfDue();
void PrintIt(const std::string& text);
void SetLogStatus(const std::string& text);
void SetLogProgress(const std::string& text);
void FolderChanged();

// Collects the texts that PrintIt is given during its lifetime and appends
// them to the log in one insertion: at Flush, or when the outermost block
// ends (also when an error unwinds through it, so the lines written before
// the error are in the log before the error's own lines). Appending a long
// report line by line costs the log window a layout per line. Blocks nest;
// only the outermost one appends.
class LogBlock {
public:
    LogBlock();
    ~LogBlock();
    LogBlock(const LogBlock&) = delete;
    LogBlock& operator=(const LogBlock&) = delete;
    // Appends what has been collected so far (before a chart is pasted in).
    static void Flush();
};

// Keeps the texts that PrintIt is given on the calling thread during its
// lifetime in `into`, in place of writing them to the log, for the caller to
// write in an order of its own (work running on several threads at once,
// whose lines the log shows as one thread would have written them). Only the
// thread that made it is affected; captures nest.
class LogCapture {
public:
    explicit LogCapture(std::vector<std::string>& into);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    std::vector<std::string>* outer_;
};

// Texts counted in the order they first came, with how often each came.
class LogRepeats {
public:
    // Counts `text` `times` more; whether it had come before.
    bool Count(const std::string& text, long times = 1);
    // Counts its texts into `into` and writes those that `into` had not
    // counted before, in the order they first came here: the texts one
    // thread kept and counted, written on as if they had come on the
    // thread that counts into `into`.
    void PassOn(LogRepeats& into) const;
    // Writes each text that came more than once once more with its count,
    // "TEXT (N times in all)", in the order the texts first came, and
    // forgets them all.
    void WriteCounts();

private:
    std::vector<std::pair<std::string, long>> texts_;  // in the order they first came, with their counts
    std::unordered_map<std::string, std::size_t> index_;  // of each text in texts_
};

// Writes each text that PrintIt is given on the calling thread during its
// lifetime once: the first time as it comes, again not. When it ends (on
// every way out), each text given more than once is written once more with
// its count, "TEXT (N times in all)", in the order the texts first came. A
// fit or a search that meets the same singular matrix at every step thus
// writes two lines, not thousands. Only the texts that reach the log or the
// LogCapture in force when it began are counted: those an inner capture keeps
// are counted when they are written on. Only the thread that made it is
// affected; they nest.
class LogRepeatsOnce {
public:
    LogRepeatsOnce();
    // Counts into `into`, which outlives it, and writes no counts when it
    // ends: the owner of `into` does, once a whole piece of work is over
    // (several of its parts counted into it one after the other, or each on
    // its thread into a LogRepeats of its own that is passed on).
    explicit LogRepeatsOnce(LogRepeats& into);
    ~LogRepeatsOnce();
    LogRepeatsOnce(const LogRepeatsOnce&) = delete;
    LogRepeatsOnce& operator=(const LogRepeatsOnce&) = delete;
    // Whether `text` came before during its lifetime (it is counted then).
    bool Repeated(const std::string& text) { return counts_->Count(text); }
    // The capture in force when it began.
    const std::vector<std::string>* capture() const { return capture_; }

private:
    LogRepeatsOnce* outer_;
    std::vector<std::string>* capture_;
    LogRepeats own_;
    LogRepeats* counts_;  // own_, or the one it counts into
};

// Shows the hourglass for its lifetime and restores the normal pointer on
// every way out.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace kv
