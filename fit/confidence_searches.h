// The searches of one confidence calculation, side by side.
//
// Each side of each parameter is one search (SearchLimit) on its own copy of
// the best fit. With one thread they run one after the other on the calling
// thread, each when the report asks for it, as the calculation has always
// run them. With more, the calling thread and threads started for the
// calculation take them in the report's order, each the next one not yet
// taken; the calling thread takes the first, so the first search pumps events
// inside its refits as a search on the user-interface thread always has, and
// between its searches and once none is left to take it pumps events (the
// log window repaints, the halt click arrives) while it waits for the
// others. What the refits of a later search write to the log themselves (a
// singular matrix, say) is kept with the search and written by the caller
// in the report's order; the first search's go to the log as they are
// written, where one thread writes them too. A text the refits write again
// and again is written once in the whole calculation: the searches on the
// calling thread count what their refits write into the calculation's
// count, the others each into one of their own, which the caller passes on
// to the calculation's as it writes their lines (LogRepeats::PassOn); the
// calculation writes the counts at its end. Limits and lines are those of
// one thread, bit for bit: no search reads anything another writes.
//
// A search taken after the halt flag has been cleared is not started: the
// report ends before it, as with one thread, where the calculation stops at
// the first search the halt reaches.
//
// On a fit with points enough that its curvature sums gain from threads
// (engine/levenberg_marquardt.h), once every search has been taken the
// searches still running share the calculation's threads out for their
// refits' sums (the same sums as on one thread), each a larger share as
// others end, and no refit is made ahead: a search makes the refits it makes
// on one thread, and no others. On a smaller fit a thread with no search left
// to take (the calling one too, while it waits) makes refits ahead for the
// searches still running (RefitsAhead), the last one included: the other
// starts a search has queued for the value it refits (ProfileWalk), its
// first first; the search takes each made, waits for it being made, or makes
// it itself if not begun. Queued refits it no longer wants are dropped, and
// one being made stops at its next step. The longest search then no longer
// sets the calculation's length alone. A refit is the same on any thread, so
// the search finds what it finds on one; the refit function is called for
// refits no search takes too, and must give the same result for the same fit
// whenever it is called.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "fit/confidence.h"

namespace kv {

class ConfidenceSearches {
public:
    struct Job {
        int p = 0;    // element of the parameter vector
        int dir = 0;  // +1 upper, -1 lower
        std::string name;  // the parameter's, for the progress shown
    };
    struct Outcome {
        bool started = false;  // false: taken after a halt, never run
        LimitResult result;
        // Lines the refits wrote themselves, each once with how often it
        // came (with more than one thread, of every search but the first;
        // the others' go to the log as they are written, and are counted in
        // the calculation's count).
        LogRepeats refitLines;
        std::exception_ptr error;  // an error the search did not handle itself
    };

    // Nothing runs before the first Await. threads: the threads that compute
    // (the calling one included). With more than one, `refit` is called on
    // several threads at once, and refits are made ahead. repeats: the
    // calculation's count of the lines the refits write, which the searches
    // on the calling thread count into.
    ConfidenceSearches(const SearchFit& fit, std::vector<Job> jobs, double chisqMin, double ratio,
                       const RefitFn& refit, int threads, LogRepeats& repeats);
    // A search still running is halted (the halt flag cleared) and waited for.
    ~ConfidenceSearches();
    ConfidenceSearches(const ConfidenceSearches&) = delete;
    ConfidenceSearches& operator=(const ConfidenceSearches&) = delete;

    // Search i's outcome, once it has ended; on the calling thread, which
    // meanwhile computes searches not yet taken and pumps events.
    const Outcome& Await(int i);

private:
    class Ahead;
    // A refit foreseen by search `search` at x: waiting for a thread, being
    // made, or made.
    struct AheadRefit {
        enum class State { Queued, Making, Made } state = State::Queued;
        int rank = 0;    // its place in the search's foresight, 0 the likeliest
        long order = 0;  // when it was foreseen, for ties of rank
        // Set when the search no longer foresees it while it is being made:
        // the refit stops (DropWhen) and what it made is thrown away.
        std::atomic<bool> dropped{false};
        RefitStart start;
        RefitMade made;
    };

    // Takes the next search not yet taken and runs it on this thread; false
    // when none is left.
    bool TakeAndRun();
    void RunOne(int i);
    // The progress beside the log's status text, on the user-interface
    // thread only: the first side in the report's order not yet ended, the
    // value its last refit held, and how many sides have ended. Searches on
    // other threads only note their values (at_).
    void ShowProgress();
    void StartWorkers();
    // Makes the likeliest refit foreseen and not yet begun; false when there
    // is none (or the calculation was halted). wait: for one to be foreseen,
    // until every search has ended.
    bool MakeAhead(bool wait);
    bool AllEnded() const;  // with the mutex held
    // Every search taken and one alone still running (with the mutex held):
    // its refits compute their curvature sums on every thread.
    bool LastRunning() const;
    // The threads search i's refits compute their curvature sums on where
    // the searches share them (with the mutex held).
    int SumShare(int i) const;

    const SearchFit& fit_;
    const std::vector<Job> jobs_;
    const double chisqMin_, ratio_;
    const RefitFn& refit_;
    const int threads_;
    LogRepeats& repeats_;
    std::vector<Outcome> outcomes_;
    std::vector<char> ended_;
    // A fit with points enough that its sums gain from threads: the searches
    // running share the threads out for their sums, and no refit is made
    // ahead (every refit a search makes is one it needs, as on one thread).
    const bool sharesSums_;
    int next_ = 0;
    std::mutex mutex_;
    std::condition_variable ended_signal_;
    std::vector<std::thread> workers_;
    // Per search: its held fit, once it has started, and its refits foreseen
    // by trial value.
    std::vector<std::unique_ptr<Ahead>> ahead_;
    long foreseen_ = 0;
    std::condition_variable work_signal_;  // a refit foreseen, or a search ended
    // The value held by each search's latest refit (NaN before its first).
    std::unique_ptr<std::atomic<double>[]> at_;
    const std::thread::id uiThread_ = std::this_thread::get_id();
};

}  // namespace kv
