// The searches of one confidence calculation, side by side.
//
// Each side of each parameter is one search (SearchLimit) on its own copy of the best fit. With one thread they run
// one after the other on the calling thread, each when the report asks for it. With more, the calling thread and
// threads started for the calculation take them in the report's order; the calling thread takes the first, so the
// first search pumps events inside its refits as on one thread, and while it waits for the others it pumps events
// (the log repaints, the halt click arrives). What the refits of a later search write to the log themselves (a
// singular matrix, say) is kept with the search and written by the caller in the report's order; a text written
// again and again is written once in the whole calculation (LogRepeats::PassOn), with its count at the end. A
// search taken after the halt flag has been cleared is not started, as with one thread.
//
// On a fit with points enough that its curvature sums gain from threads (engine/levenberg_marquardt.h), once every
// search has been taken the searches still running share the threads out for their sums, and no refit is made
// ahead. On a smaller fit a thread with nothing left to take makes refits ahead (RefitsAhead): the other starts a
// search has queued for its value, the likeliest first; the search takes each made, waits for it being made, or
// makes it itself if not begun, and one it no longer wants stops at its next step.
//
// Limits and lines are those of one thread, bit for bit: no search reads anything another writes, and a refit reads
// nothing but its fit, so it is the same on any thread and whenever made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "fit/confidence.h"

namespace kv {

// A refit a search will make: from the parameters `a` (the held value among them) towards `goal`
// (SearchFit::giveUpAbove), given up where giveUpWhere says (which reads nothing the search changes).
struct RefitStart {
    Array<double> a;
    double goal = 0.0;
    std::function<bool(const Array<double>& a, double chi)> giveUpWhere;
};

// A refit made ahead: its parameters and chi-square, iterations, the error it raised and the lines it wrote.
struct RefitMade {
    Array<double> a;
    double chiSq = 0.0;
    int iterations = 0;
    std::exception_ptr error;
    std::vector<std::string> lines;
};

// The refits of one search made ahead on threads that would otherwise wait.
class RefitsAhead {
public:
    virtual ~RefitsAhead() = default;
    // The search's fit with its parameter held, at the best fit: each refit is made on a copy of it.
    virtual void Start(const SearchFit& held) = 0;
    // The refits the search makes next, in its order, in place of those queued before and not taken; the ids to
    // take them by.
    virtual std::vector<long> Queue(std::vector<RefitStart> starts) = 0;
    // Refit `id`, made (or waited for while being made); empty where none was begun: the search makes it.
    virtual std::optional<RefitMade> Take(long id) = 0;
    // The threads the search's own refits may compute their curvature sums on now.
    virtual int SumThreads() const = 0;
};

// The refit of `held` from `start` on the calling thread, its lines kept, not written.
RefitMade MakeRefitAhead(const SearchFit& held, const RefitStart& start, const RefitFn& refit);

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
        // What the refits wrote themselves, each once with its count (of every search but the first, with more than
        // one thread).
        LogRepeats refitLines;
        std::exception_ptr error;  // one the search did not handle itself
    };

    // Nothing runs before the first Await. threads: the threads that compute, the calling one included. repeats:
    // the calculation's count of the lines the refits write.
    ConfidenceSearches(const SearchFit& fit, std::vector<Job> jobs, double chisqMin, double ratio,
                       const RefitFn& refit, int threads, LogRepeats& repeats);
    // A search still running is halted (the halt flag cleared) and waited for.
    ~ConfidenceSearches();
    ConfidenceSearches(const ConfidenceSearches&) = delete;
    ConfidenceSearches& operator=(const ConfidenceSearches&) = delete;

    // Search i's outcome once it has ended; meanwhile the calling thread runs searches not yet taken and pumps
    // events.
    const Outcome& Await(int i);

private:
    class Ahead;
    // A refit foreseen by a search: waiting for a thread, being made, or made.
    struct AheadRefit {
        enum class State { Queued, Making, Made } state = State::Queued;
        int rank = 0;    // its place in the search's queue, 0 the likeliest
        long order = 0;  // when it was queued, for ties of rank
        std::atomic<bool> dropped{false};  // no longer wanted while being made: it stops (DropWhen)
        RefitStart start;
        RefitMade made;
    };

    bool TakeAndRun();  // the next search not yet taken, on this thread; false when none is left
    void RunOne(int i);
    // On the user-interface thread: the first side not yet ended, the value its last refit held, how many ended.
    void ShowProgress();
    void StartWorkers();
    // Makes the refit ahead most worth making; false when there is none. wait: for one, until all have ended.
    bool MakeAhead(bool wait);
    // With the mutex held: the threads search i's refits compute their sums on where the searches share them.
    int SumShare(int i) const;

    const SearchFit& fit_;
    const std::vector<Job> jobs_;
    const double chisqMin_, ratio_;
    const RefitFn& refit_;
    const int threads_;
    LogRepeats& repeats_;
    std::vector<Outcome> outcomes_;
    std::vector<char> ended_;
    const bool sharesSums_;  // points enough for threaded sums: no refit made ahead
    int next_ = 0;
    std::mutex mutex_;
    std::condition_variable ended_signal_;
    std::vector<std::thread> workers_;
    std::vector<std::unique_ptr<Ahead>> ahead_;  // per search
    long foreseen_ = 0;
    std::condition_variable work_signal_;  // a refit queued, or a search ended
    std::unique_ptr<std::atomic<double>[]> at_;  // the value each search's latest refit held (NaN before)
    const std::thread::id uiThread_ = std::this_thread::get_id();
};

}  // namespace kv
