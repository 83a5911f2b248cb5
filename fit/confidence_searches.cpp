#include "fit/confidence_searches.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "fit/fit_loop.h"

namespace kv {

namespace {
// How often the calling thread pumps events while it waits for a search.
constexpr std::chrono::milliseconds kPumpInterval{10};
// The likelihood of a refit foreseen falls by this factor from one rank to the next.
constexpr double kLikelihoodPerRank = 0.75;
// A search's refits made ahead are taken to cost this many seconds until one has been made; each made then weighs
// this much in the estimate.
constexpr double kFirstCost = 1e-3;
constexpr double kCostWeight = 0.5;
}  // namespace

RefitMade MakeRefitAhead(const SearchFit& held, const RefitStart& start, const RefitFn& refit)
{
    RefitMade made;
    LogCapture capture(made.lines);
    SearchFit fit;
    // Whatever it raises (running out of memory for its copy too) is the search's to raise when it takes the refit,
    // never this thread's.
    try {
        fit = held;
        fit.a = start.a;
        fit.giveUpAbove = start.goal;
        fit.giveUpWhere = start.giveUpWhere;
        refit(fit, made.iterations);
    } catch (...) {
        made.error = std::current_exception();
    }
    made.a = std::move(fit.a);
    made.chiSq = fit.chiSq;
    return made;
}

// The refits made ahead for one search. Every member but held_ is guarded by the owner's mutex; held_ is written
// once, by the search's thread before it queues anything.
class ConfidenceSearches::Ahead final : public RefitsAhead {
public:
    Ahead(ConfidenceSearches& owner, int i) : owner_(owner), i_(i) {}

    void Start(const SearchFit& held) override { held_ = held; }

    std::vector<long> Queue(std::vector<RefitStart> starts) override
    {
        std::vector<long> ids;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            for (auto it = refits_.begin(); it != refits_.end();) it = Drop(it);
            int rank = 0;
            for (RefitStart& start : starts) {
                auto r = std::make_unique<AheadRefit>();
                r->order = owner_.foreseen_++;
                r->rank = rank++;
                r->start = std::move(start);
                ids.push_back(r->order);
                refits_[r->order] = std::move(r);
            }
        }
        owner_.work_signal_.notify_all();
        return ids;
    }

    std::optional<RefitMade> Take(long id) override
    {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        const auto it = refits_.find(id);
        if (it == refits_.end()) return std::nullopt;
        AheadRefit& r = *it->second;
        if (r.state == AheadRefit::State::Queued) {
            refits_.erase(it);  // not begun: the search makes it now
            return std::nullopt;
        }
        // Being made: waited for. Only this search takes entries out of `refits_`, so `r` stays.
        while (r.state == AheadRefit::State::Making) {
            owner_.ended_signal_.wait_for(lock, kPumpInterval);
            lock.unlock();
            DoEvents();  // on the user-interface thread: the log repaints, the halt click arrives
            lock.lock();
        }
        std::optional<RefitMade> made(std::move(r.made));
        refits_.erase(it);
        return made;
    }

    int SumThreads() const override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (owner_.sharesSums_) return owner_.SumShare(i_);
        // Every search taken and this one alone still running: its sums on every thread.
        const bool alone = owner_.next_ >= static_cast<int>(owner_.jobs_.size()) &&
                           std::count(owner_.ended_.begin(), owner_.ended_.end(), 0) == 1;
        return alone ? owner_.threads_ : 1;
    }

    // The search has ended: what it queued and did not take is dropped. With the mutex held.
    void Finish()
    {
        for (auto it = refits_.begin(); it != refits_.end();) it = Drop(it);
        ended = true;
    }

    // The refit of this search not begun most worth making, if worth more than `than` (`worth`, updated): its
    // likelihood (kLikelihoodPerRank to the power of its rank) times the time this search's refits made ahead take
    // (the earliest queued of equals). With the mutex held.
    AheadRefit* MostWorth(AheadRefit* than, double& worth)
    {
        for (auto& [at, r] : refits_) {
            if (r->state != AheadRefit::State::Queued) continue;
            const double w = cost_ * std::pow(kLikelihoodPerRank, r->rank);
            if (!than || w > worth || (w == worth && r->order < than->order)) {
                than = r.get();
                worth = w;
            }
        }
        return than;
    }

    // Makes r on this thread, then keeps it for the search or throws it away where it was dropped meanwhile. `lock`
    // holds the mutex, released while the refit is made.
    void Make(AheadRefit& r, const RefitFn& refit, std::unique_lock<std::mutex>& lock)
    {
        r.state = AheadRefit::State::Making;
        lock.unlock();
        const auto began = std::chrono::steady_clock::now();
        RefitMade made;
        {
            DropWhen stop(r.dropped);
            made = MakeRefitAhead(held_, r.start, refit);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        lock.lock();
        if (r.dropped) {
            const auto it = std::find_if(droppedMaking_.begin(), droppedMaking_.end(),
                                         [&](const std::unique_ptr<AheadRefit>& d) { return d.get() == &r; });
            droppedMaking_.erase(it);
            return;
        }
        cost_ = costMeasured_ ? kCostWeight * took.count() + (1.0 - kCostWeight) * cost_ : took.count();
        costMeasured_ = true;
        r.made = std::move(made);
        r.state = AheadRefit::State::Made;
    }

    bool ended = false;

private:
    using Refits = std::map<long, std::unique_ptr<AheadRefit>>;
    // Takes the refit out of `refits_`; one being made is told to stop and kept until its thread lets go of it.
    Refits::iterator Drop(Refits::iterator it)
    {
        if (it->second->state == AheadRefit::State::Making) {
            it->second->dropped = true;
            droppedMaking_.push_back(std::move(it->second));
        }
        return refits_.erase(it);
    }

    ConfidenceSearches& owner_;
    const int i_;  // the search's place in the report
    SearchFit held_;
    Refits refits_;
    double cost_ = kFirstCost;  // seconds a refit of this search made ahead takes, as the last ones did
    bool costMeasured_ = false;
    std::vector<std::unique_ptr<AheadRefit>> droppedMaking_;
};

ConfidenceSearches::ConfidenceSearches(const SearchFit& fit, std::vector<Job> jobs, double chisqMin, double ratio,
                                       const RefitFn& refit, int threads, LogRepeats& repeats)
    : fit_(fit),
      jobs_(std::move(jobs)),
      chisqMin_(chisqMin),
      ratio_(ratio),
      refit_(refit),
      threads_(std::max(1, threads)),
      repeats_(repeats),
      outcomes_(jobs_.size()),
      ended_(jobs_.size(), 0),
      sharesSums_(threads_ > 1 && fit.problem.numPoints >= kMinPointsPerThreadedCall),
      at_(std::make_unique<std::atomic<double>[]>(jobs_.size()))
{
    for (std::size_t i = 0; i < jobs_.size(); ++i) at_[i] = std::numeric_limits<double>::quiet_NaN();
    if (threads_ > 1) {
        for (std::size_t i = 0; i < jobs_.size(); ++i)
            ahead_.push_back(std::make_unique<Ahead>(*this, static_cast<int>(i)));
    }
}

ConfidenceSearches::~ConfidenceSearches()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = std::count(ended_.begin(), ended_.end(), 0) > 0;
    }
    // The report ended before them (a halt, an error): they stop at their next test of the flag.
    if (running && !workers_.empty()) gFitRunning = false;
    for (std::thread& t : workers_) t.join();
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
    Outcome out;
    // The first search always starts; a later one taken after a halt does not.
    if (i == 0 || gFitRunning) {
        out.started = true;
        try {
            SearchFit copy = fit_;
            copy.lm.threads = 1;  // the searches are the threads
            const Job& job = jobs_[static_cast<std::size_t>(i)];
            // Every refit notes the value it holds; on the user-interface thread the progress is shown too.
            const RefitFn noted = [this, i, &job](SearchFit& f, int& iterations) {
                at_[static_cast<std::size_t>(i)] = f.a(job.p);
                if (std::this_thread::get_id() == uiThread_) ShowProgress();
                refit_(f, iterations);
            };
            RefitsAhead* ahead = ahead_.empty() ? nullptr : ahead_[static_cast<std::size_t>(i)].get();
            // The lines of searches on the calling thread go to the log as they are written (as do those of any
            // command the pumped events run meanwhile); the others' are kept, each text counted once.
            const bool kept = threads_ > 1 && i != 0;
            std::vector<std::string> firstTimes;  // the texts out.refitLines counts
            std::optional<LogCapture> capture;
            if (kept) capture.emplace(firstTimes);
            LogRepeatsOnce once(kept ? out.refitLines : repeats_);
            out.result = SearchLimit(std::move(copy), chisqMin_, ratio_, job.p, job.dir, noted, ahead);
        } catch (...) {
            out.error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_[static_cast<std::size_t>(i)] = std::move(out);
        ended_[static_cast<std::size_t>(i)] = 1;
        if (!ahead_.empty()) ahead_[static_cast<std::size_t>(i)]->Finish();
    }
    ended_signal_.notify_all();
    work_signal_.notify_all();
}

int ConfidenceSearches::SumShare(int i) const
{
    // While searches wait to be taken, every thread runs one.
    if (next_ < static_cast<int>(jobs_.size())) return 1;
    int running = 0, before = 0;
    for (std::size_t k = 0; k < ended_.size(); ++k) {
        if (ended_[k]) continue;
        ++running;
        if (static_cast<int>(k) < i) ++before;
    }
    if (running == 0) return 1;
    // Shared out evenly, one more to each of the earliest in the report while some are left over.
    return threads_ / running + (before < threads_ % running ? 1 : 0);
}

bool ConfidenceSearches::MakeAhead(bool wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (std::find(ended_.begin(), ended_.end(), 0) == ended_.end()) return false;  // all ended
        // With points enough, the searches running compute their sums on every thread: none makes refits ahead.
        if (gFitRunning && !sharesSums_) {
            Ahead* search = nullptr;
            AheadRefit* chosen = nullptr;
            double worth = 0.0;
            for (const std::unique_ptr<Ahead>& a : ahead_) {
                if (a->ended) continue;
                if (AheadRefit* r = a->MostWorth(chosen, worth); r != chosen) {
                    chosen = r;
                    search = a.get();
                }
            }
            if (chosen) {
                search->Make(*chosen, refit_, lock);
                lock.unlock();
                ended_signal_.notify_all();
                return true;
            }
        }
        if (!wait) return false;
        work_signal_.wait_for(lock, kPumpInterval);
    }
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

void ConfidenceSearches::ShowProgress()
{
    int ended = 0, first = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t k = 0; k < ended_.size(); ++k) {
            if (ended_[k]) {
                ++ended;
            } else if (first < 0) {
                first = static_cast<int>(k);
            }
        }
    }
    if (first < 0) return;
    const Job& job = jobs_[static_cast<std::size_t>(first)];
    const double x = at_[static_cast<std::size_t>(first)];
    std::string text = job.name + ", " + (job.dir > 0 ? "upper" : "lower") + " limit";
    if (!std::isnan(x)) text += ": refitting at " + FormatForDisplay(x);
    SetLogProgress(text + " (" + std::to_string(ended) + " of " + std::to_string(jobs_.size()) + " sides done)");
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
        if (!MakeAhead(false)) {
            std::unique_lock<std::mutex> lock(mutex_);
            ended_signal_.wait_for(lock, kPumpInterval, [&] { return ended_[at] != 0; });
        }
        ShowProgress();
        DoEvents();
    }
}

}  // namespace kv
