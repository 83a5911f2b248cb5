#include "fit/confidence_searches.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "fit/fit_loop.h"

namespace kv {

namespace {
// How often a thread that waits looks again; the calling thread pumps events as often.
constexpr std::chrono::milliseconds kPumpInterval{10};
}  // namespace

// A refit queued to be made ahead: waiting for a thread, being made, or made (its parameters and chi-square,
// iterations, the error it raised and the lines it wrote).
struct ConfidenceSearches::AheadRefit {
    enum class State { Queued, Making, Made } state = State::Queued;
    int search = 0;
    RefitKey key;
    RefitStart start;
    std::atomic<bool> dropped{false};  // no longer wanted: one being made stops (DropWhen)
    Array<double> a;
    double chiSq = 0.0;
    int iterations = 0;
    std::exception_ptr error;
    std::vector<std::string> lines;
};

RefitKey KeyOfRefit(const Array<double>& a, double goal)
{
    RefitKey key;
    for (long l = a.lbound(); l <= a.ubound(); ++l) key.push_back(std::bit_cast<std::uint64_t>(a(l)));
    key.push_back(std::bit_cast<std::uint64_t>(goal));
    return key;
}

void RefitsAhead::Queue(std::vector<RefitStart> starts)
{
    ConfidenceSearches& o = *owner_;
    {
        std::lock_guard<std::mutex> lock(o.mutex_);
        std::vector<RefitKey> keys;
        for (const RefitStart& start : starts) keys.push_back(KeyOfRefit(start.a, start.goal));
        // One queued again stays where it is (and goes on being made); the others of this search are dropped.
        o.DropAhead(i_, keys);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (std::any_of(o.ahead_.begin(), o.ahead_.end(),
                            [&](const auto& r) { return r->search == i_ && r->key == keys[k]; }))
                continue;
            auto r = std::make_shared<ConfidenceSearches::AheadRefit>();
            r->search = i_;
            r->key = std::move(keys[k]);
            r->start = std::move(starts[k]);
            o.ahead_.push_back(std::move(r));
        }
    }
    o.changed_.notify_all();
}

ConfidenceSearches::ConfidenceSearches(const SearchFit& fit, const std::vector<Job>& jobs, double chisqMin,
                                       double ratio, const RefitFn& refit, int threads)
    : fit_(fit),
      chisqMin_(chisqMin),
      ratio_(ratio),
      refit_(refit),
      threads_(std::max(1, threads)),
      sharesSums_(threads_ > 1 && fit.problem.numPoints >= kMinPointsPerThreadedCall),
      searches_(jobs.size())
{
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        searches_[i].job = jobs[i];
        searches_[i].ahead.owner_ = this;
        searches_[i].ahead.i_ = static_cast<int>(i);
    }
}

ConfidenceSearches::~ConfidenceSearches()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = !AllEnded();
    }
    // The report ended before them (a halt, an error): they stop at their next test of the flag.
    if (running && !workers_.empty()) gFitRunning = false;
    for (std::thread& t : workers_) t.join();
    try {
        repeats_.WriteCounts();
    } catch (...) {
        // an error already on its way must not be replaced by the log's
    }
}

bool ConfidenceSearches::AllEnded() const
{
    return std::all_of(searches_.begin(), searches_.end(), [](const Search& s) { return s.ended; });
}

bool ConfidenceSearches::TakeAndRun()
{
    int i = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= static_cast<int>(searches_.size())) return false;
        i = next_++;
    }
    if (i == 0) StartWorkers();  // the calling thread takes the first search, before any other thread exists
    RunOne(i);
    return true;
}

void ConfidenceSearches::StartWorkers()
{
    for (int k = 1; k < threads_; ++k) {
        try {
            workers_.emplace_back([this] {
                while (TakeAndRun() || MakeAhead(true)) {
                }
            });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the others take the rest
        }
    }
}

void ConfidenceSearches::RunOne(int i)
{
    Search& s = searches_[static_cast<std::size_t>(i)];
    // The first search always starts; a later one taken after a halt does not.
    s.started = i == 0 || gFitRunning;
    if (s.started) {
        try {
            SearchFit copy = fit_;
            copy.lm.threads = 1;  // the searches are the threads
            // A long refit takes the threads of the searches that end meanwhile.
            if (sharesSums_) copy.sumThreads = [this, i] { return SumThreads(i); };
            // The lines of searches on the calling thread go to the log as they are written (as do those of any
            // command the pumped events run meanwhile); the others' are kept, each text counted once.
            const bool kept = threads_ > 1 && i != 0;
            std::vector<std::string> firstTimes;  // the texts s.refitLines counts
            std::optional<LogCapture> capture;
            if (kept) capture.emplace(firstTimes);
            LogRepeatsOnce once(kept ? s.refitLines : repeats_);
            s.result = SearchLimit(
                std::move(copy), chisqMin_, ratio_, s.job.p, s.job.dir,
                [this, i](SearchFit& fit, int& iterations) { Refit(i, fit, iterations); },
                threads_ > 1 && !sharesSums_ ? &s.ahead : nullptr);  // else the threads go to the sums
        } catch (...) {
            s.error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s.ended = true;
        DropAhead(i);
    }
    changed_.notify_all();
}

void ConfidenceSearches::Refit(int i, SearchFit& fit, int& iterations)
{
    if (const std::shared_ptr<AheadRefit> made = TakeAhead(i, KeyOfRefit(fit.a, fit.giveUpAbove))) {
        for (const std::string& line : made->lines) PrintIt(line);
        fit.a = std::move(made->a);
        fit.chiSq = made->chiSq;
        iterations = made->iterations;
        // Its error leaves the refit made: raised and freed on this thread, never with the refit on the other.
        if (const std::exception_ptr error = std::exchange(made->error, nullptr)) std::rethrow_exception(error);
        return;
    }
    // Made here: the progress notes the value it holds.
    Search& s = searches_[static_cast<std::size_t>(i)];
    s.at = fit.a(s.job.p);
    if (std::this_thread::get_id() == uiThread_) ShowProgress();
    fit.lm.threads = SumThreads(i);
    refit_(fit, iterations);
}

std::shared_ptr<ConfidenceSearches::AheadRefit> ConfidenceSearches::TakeAhead(int i, const RefitKey& key)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto queued = std::find_if(ahead_.begin(), ahead_.end(), [&](const std::shared_ptr<AheadRefit>& r) {
        return r->search == i && r->key == key;
    });
    if (queued == ahead_.end()) return nullptr;
    const std::shared_ptr<AheadRefit> r = std::move(*queued);
    ahead_.erase(queued);
    // Being made: waited for, events pumped on the user-interface thread (the log repaints, the halt click arrives).
    while (r->state == AheadRefit::State::Making) {
        changed_.wait_for(lock, kPumpInterval);
        lock.unlock();
        DoEvents();
        lock.lock();
    }
    return r->state == AheadRefit::State::Made ? r : nullptr;  // not begun: the search makes it
}

int ConfidenceSearches::SumThreads(int i)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // While searches wait to be taken, every thread runs one.
    if (!sharesSums_ || next_ < static_cast<int>(searches_.size())) return 1;
    // Shared out evenly among those running (search i among them), one more to each of the earliest in the report
    // while some are left over.
    int running = 0, before = 0;
    for (std::size_t k = 0; k < searches_.size(); ++k) {
        if (searches_[k].ended) continue;
        ++running;
        if (static_cast<int>(k) < i) ++before;
    }
    return threads_ / running + (before < threads_ % running ? 1 : 0);
}

void ConfidenceSearches::DropAhead(int i, const std::vector<RefitKey>& keep)
{
    // One being made stays with the thread that makes it.
    std::erase_if(ahead_, [&](const std::shared_ptr<AheadRefit>& r) {
        if (r->search != i || std::find(keep.begin(), keep.end(), r->key) != keep.end()) return false;
        r->dropped = true;
        return true;
    });
}

bool ConfidenceSearches::MakeAhead(bool wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (AllEnded()) return false;
        const auto queued = std::find_if(ahead_.begin(), ahead_.end(), [](const std::shared_ptr<AheadRefit>& r) {
            return r->state == AheadRefit::State::Queued;
        });
        // None is begun after the halt.
        if (gFitRunning && queued != ahead_.end()) {
            const std::shared_ptr<AheadRefit> r = *queued;
            r->state = AheadRefit::State::Making;
            lock.unlock();
            Make(*r);
            lock.lock();
            r->state = AheadRefit::State::Made;  // where dropped meanwhile, no search takes it
            lock.unlock();
            changed_.notify_all();
            return true;
        }
        if (!wait) return false;
        changed_.wait_for(lock, kPumpInterval);
    }
}

void ConfidenceSearches::Make(AheadRefit& r)
{
    DropWhen stop(r.dropped);
    LogCapture capture(r.lines);
    SearchFit fit;
    // Whatever it raises (running out of memory for its copy too) is the search's to raise when it takes the refit,
    // never this thread's.
    try {
        fit = searches_[static_cast<std::size_t>(r.search)].ahead.held_;
        fit.a = r.start.a;
        fit.giveUpAbove = r.start.goal;
        fit.giveUpWhere = r.start.giveUpWhere;
        refit_(fit, r.iterations);
    } catch (...) {
        r.error = std::current_exception();
    }
    r.a = std::move(fit.a);
    r.chiSq = fit.chiSq;
}

void ConfidenceSearches::ShowProgress()
{
    int ended = 0;
    const Search* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Search& s : searches_) {
            if (s.ended) {
                ++ended;
            } else if (!first) {
                first = &s;
            }
        }
    }
    if (!first) return;
    const double x = first->at;
    std::string text = first->job.name + ", " + (first->job.dir > 0 ? "upper" : "lower") + " limit";
    if (!std::isnan(x)) text += ": refitting at " + FormatForDisplay(x);
    SetLogProgress(text + " (" + std::to_string(ended) + " of " + std::to_string(searches_.size()) + " sides done)");
}

const LimitResult* ConfidenceSearches::Await(int i)
{
    if (cut_) return nullptr;
    Search& s = searches_[static_cast<std::size_t>(i)];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (s.ended) break;
        }
        if (TakeAndRun()) continue;
        if (!MakeAhead(false)) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, kPumpInterval, [&] { return s.ended; });
        }
        ShowProgress();
        DoEvents();
    }
    s.refitLines.PassOn(repeats_);
    if (s.error) std::rethrow_exception(s.error);
    cut_ = !s.started || s.result.halted;
    return s.started ? &s.result : nullptr;
}

}  // namespace kv
