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
// written, where one thread writes them too. Limits and lines are those of
// one thread, bit for bit: no search reads anything another writes.
//
// A search taken after the halt flag has been cleared is not started: the
// report ends before it, as with one thread, where the calculation stops at
// the first search the halt reaches.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fit/confidence.h"

namespace kv {

class ConfidenceSearches {
public:
    struct Job {
        int p = 0;    // element of the parameter vector
        int dir = 0;  // +1 upper, -1 lower
    };
    struct Outcome {
        bool started = false;  // false: taken after a halt, never run
        LimitResult result;
        // Lines the refits wrote themselves (with more than one thread, of
        // every search but the first; the others' go to the log as they are
        // written).
        std::vector<std::string> refitLines;
        std::exception_ptr error;  // an error the search did not handle itself
    };

    // Nothing runs before the first Await. threads: the threads that compute
    // (the calling one included), at most one per search. With more than
    // one, `refit` is called on several threads at once.
    ConfidenceSearches(const SearchFit& fit, std::vector<Job> jobs, double chisqMin, double ratio,
                       const RefitFn& refit, int threads);
    // A search still running is halted (the halt flag cleared) and waited for.
    ~ConfidenceSearches();
    ConfidenceSearches(const ConfidenceSearches&) = delete;
    ConfidenceSearches& operator=(const ConfidenceSearches&) = delete;

    // Search i's outcome, once it has ended; on the calling thread, which
    // meanwhile computes searches not yet taken and pumps events.
    const Outcome& Await(int i);

private:
    // Takes the next search not yet taken and runs it on this thread; false
    // when none is left.
    bool TakeAndRun();
    void RunOne(int i);
    void StartWorkers();

    const SearchFit& fit_;
    const std::vector<Job> jobs_;
    const double chisqMin_, ratio_;
    const RefitFn& refit_;
    const int threads_;
    std::vector<Outcome> outcomes_;
    std::vector<char> ended_;
    int next_ = 0;
    std::mutex mutex_;
    std::condition_variable ended_signal_;
    std::vector<std::thread> workers_;
};

}  // namespace kv
