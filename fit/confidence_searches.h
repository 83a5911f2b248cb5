// The searches of one confidence calculation, side by side.
//
// Each side of each parameter is one search (SearchLimit) on its own copy of the best fit. With one thread they run
// one after the other on the calling thread, each when the report asks for it. With more, the calling thread (first,
// so that it pumps events inside its refits as on one thread, and while it waits) and threads started for the
// calculation take them in the report's order. What a later search's refits write to the log is kept and written in
// the report's order, a text written again and again once (LogRepeats::PassOn), with its count at the end. No search
// starts after the halt.
//
// A thread with no search left makes refits ahead: those the searches queue (RefitsAhead), the earliest first. A
// search's refit takes one made from the same start towards the same goal (or waits for it) in place of making it;
// one no longer wanted stops at its next step. On a fit with points enough for threaded curvature sums
// (engine/levenberg_marquardt.h) none is made ahead: the searches still running share the threads for their sums, a
// refit taking those of the searches that end while it runs.
//
// Limits and lines are those of one thread, bit for bit: no search reads what another writes, and a refit reads
// nothing but its fit, so it is the same on any thread and whenever made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "fit/confidence.h"

namespace kv {

class ConfidenceSearches;

// A refit from the same start (its parameters, the held value among them) towards the same goal
// (SearchFit::giveUpAbove) ends the same way: this tells it, to the bit.
using RefitKey = std::vector<std::uint64_t>;
RefitKey KeyOfRefit(const Array<double>& a, double goal);

// A refit a search will make: from `a` towards `goal`, given up where giveUpWhere says (which reads nothing the
// search changes).
struct RefitStart {
    Array<double> a;
    double goal = 0.0;
    std::function<bool(const Array<double>& a, double chi)> giveUpWhere;
};

// The refits of one search that the calculation's other threads may make ahead.
class RefitsAhead {
public:
    // The search's fit with its parameter held, at the best fit: each refit is made on a copy of it.
    void Start(const SearchFit& held) { held_ = held; }
    // The refits the search makes next, or may, in its order, in place of those queued before and not taken (one
    // queued again stays as it is, being made or made).
    void Queue(std::vector<RefitStart> starts);

private:
    friend class ConfidenceSearches;
    ConfidenceSearches* owner_ = nullptr;
    int i_ = 0;  // the search's place in the report
    SearchFit held_;
};

class ConfidenceSearches {
public:
    struct Job {
        int p = 0;    // element of the parameter vector
        int dir = 0;  // +1 upper, -1 lower
        std::string name;  // the parameter's, for the progress shown
    };

    // Nothing runs before the first Await. threads: the threads that compute, the calling one included.
    ConfidenceSearches(const SearchFit& fit, const std::vector<Job>& jobs, double chisqMin, double ratio,
                       const RefitFn& refit, int threads);
    // A search still running is halted (the halt flag cleared) and waited for; then each text the refits wrote more
    // than once is written once more with its count, however the report ended.
    ~ConfidenceSearches();
    ConfidenceSearches(const ConfidenceSearches&) = delete;
    ConfidenceSearches& operator=(const ConfidenceSearches&) = delete;

    // Search i's result as one thread has it, asked for in the report's order: once it has ended (meanwhile the
    // calling thread runs searches not yet taken, makes refits ahead and pumps events), what its refits wrote
    // themselves is written (each text once) and an error it did not handle raised. None (not started) once a
    // search before it has halted or not started, for on one thread none starts after the halt.
    const LimitResult* Await(int i);

private:
    friend class RefitsAhead;
    struct Search {
        Job job;
        RefitsAhead ahead;
        bool ended = false;
        bool started = false;  // false: taken after a halt, never run
        LimitResult result;
        // What its refits wrote themselves, each once with its count (of every search but the first, with more
        // than one thread).
        LogRepeats refitLines;
        std::exception_ptr error;  // one the search did not handle itself
        std::atomic<double> at{std::numeric_limits<double>::quiet_NaN()};  // the value its latest refit held
    };
    struct AheadRefit;

    bool TakeAndRun();  // the next search not yet taken, on this thread; false when none is left
    void StartWorkers();
    void RunOne(int i);
    // Search i's refit: the one made ahead from the same start where there is one, else made here.
    void Refit(int i, SearchFit& fit, int& iterations);
    // Search i's refit queued with this key, once made (waited for while being made); none where none was begun.
    std::shared_ptr<AheadRefit> TakeAhead(int i, const RefitKey& key);
    // Makes the refit ahead queued first; false when there is none. wait: for one, until every search has ended.
    bool MakeAhead(bool wait);
    // Makes r (being made) on this thread, which alone writes it meanwhile.
    void Make(AheadRefit& r);
    // Search i's refits queued and not taken, but those with a key in `keep`; with the mutex held.
    void DropAhead(int i, const std::vector<RefitKey>& keep = {});
    bool AllEnded() const;  // with the mutex held
    // The threads search i's own refits compute their curvature sums on now.
    int SumThreads(int i);
    // On the user-interface thread: the first side not yet ended, the value its last refit held, how many ended.
    void ShowProgress();

    const SearchFit& fit_;
    const double chisqMin_, ratio_;
    const RefitFn& refit_;
    const int threads_;
    const bool sharesSums_;  // points enough for threaded sums: no refit made ahead
    LogRepeats repeats_;  // the calculation's count of the texts the refits wrote
    std::vector<Search> searches_;
    bool cut_ = false;  // a search awaited halted or did not start
    // Guards what the threads share: the searches' `ended`, next_ and ahead_.
    std::mutex mutex_;
    std::condition_variable changed_;  // a search ended, a refit queued or made
    int next_ = 0;
    std::vector<std::shared_ptr<AheadRefit>> ahead_;  // in the order queued
    std::vector<std::thread> workers_;
    const std::thread::id uiThread_ = std::this_thread::get_id();
};

}  // namespace kv
