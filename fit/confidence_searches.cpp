#include "fit/confidence_searches.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/hooks.h"
#include "core/shared_state.h"

namespace kv {

namespace {
// How often the calling thread pumps events while it waits for a search.
constexpr std::chrono::milliseconds kPumpInterval{10};
}  // namespace

ConfidenceSearches::ConfidenceSearches(const SearchFit& fit, std::vector<Job> jobs, double chisqMin, double ratio,
                                       const RefitFn& refit, int threads)
    : fit_(fit),
      jobs_(std::move(jobs)),
      chisqMin_(chisqMin),
      ratio_(ratio),
      refit_(refit),
      threads_(std::max(1, std::min(threads, static_cast<int>(jobs_.size())))),
      outcomes_(jobs_.size()),
      ended_(jobs_.size(), 0)
{
}

ConfidenceSearches::~ConfidenceSearches()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = std::count(ended_.begin(), ended_.end(), 0) > 0;
    }
    // The report has ended before them (a halt, an error): they stop at
    // their next test of the flag, and those not yet taken are not started.
    if (running && !workers_.empty()) gFitRunning = false;
    for (std::thread& t : workers_) t.join();
}

void ConfidenceSearches::StartWorkers()
{
    for (int k = 1; k < threads_; ++k) {
        try {
            workers_.emplace_back([this] {
                while (TakeAndRun()) {
                }
            });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the others take the rest
        }
    }
}

void ConfidenceSearches::RunOne(int i)
{
    Outcome out;
    // The first search always starts, as the calculation's first search
    // always has; a later one taken after a halt does not.
    if (i == 0 || gFitRunning) {
        out.started = true;
        try {
            SearchFit copy = fit_;
            copy.lm.threads = 1;  // the searches are the threads
            const Job& job = jobs_[static_cast<std::size_t>(i)];
            // The first search's lines come first in the report: on the
            // calling thread they go to the log as they are written, as do
            // the lines of any command the pumped events run meanwhile.
            if (threads_ > 1 && i != 0) {
                LogCapture capture(out.refitLines);
                out.result = SearchLimit(std::move(copy), chisqMin_, ratio_, job.p, job.dir, refit_);
            } else {
                out.result = SearchLimit(std::move(copy), chisqMin_, ratio_, job.p, job.dir, refit_);
            }
        } catch (...) {
            out.error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_[static_cast<std::size_t>(i)] = std::move(out);
        ended_[static_cast<std::size_t>(i)] = 1;
    }
    ended_signal_.notify_all();
}

bool ConfidenceSearches::TakeAndRun()
{
    int i = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= static_cast<int>(jobs_.size())) return false;
        i = next_++;
    }
    if (i == 0) StartWorkers();  // the calling thread takes the first search, before any worker exists
    RunOne(i);
    return true;
}

const ConfidenceSearches::Outcome& ConfidenceSearches::Await(int i)
{
    const std::size_t at = static_cast<std::size_t>(i);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ended_[at]) return outcomes_[at];
        }
        if (TakeAndRun()) continue;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ended_signal_.wait_for(lock, kPumpInterval, [&] { return ended_[at] != 0; });
        }
        DoEvents();
    }
}

}  // namespace kv
