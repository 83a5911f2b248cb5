#include "engine/worker_pool.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

int MachineThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace {

// How long a pool thread, or a caller awaiting its pool's threads, keeps
// its processor before it sleeps. The engine's calls follow one another
// within some tens of microseconds during a fit, while putting a thread to
// sleep and waking it costs a hundred or more on some machines: a thread that
// stays awake this long takes the next call at once, and a pool left idle
// sleeps soon after.
constexpr std::chrono::microseconds kStayAwake{1000};

// Spins until done() holds or kStayAwake has passed; whether it holds.
template <class Done>
bool SpinUntil(const Done& done)
{
    const auto until = std::chrono::steady_clock::now() + kStayAwake;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (done()) return true;
            Pause();
        }
        if (std::chrono::steady_clock::now() > until) return done();
    }
}

class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_.store(true);
        }
        for (const std::unique_ptr<Worker>& w : workers_) w->wake.notify_one();
        for (const std::unique_ptr<Worker>& w : workers_) w->thread.join();
    }

    // Whether this caller has the pool to itself now (until Run returns).
    bool Reserve() { return !reserved_.exchange(true, std::memory_order_acquire); }

    // Runs job on n threads of a reserved pool and frees it.
    int Run(int n, const std::function<void(int)>& job)
    {
        struct Free {
            std::atomic<bool>& reserved;
            ~Free() { reserved.store(false, std::memory_order_release); }
        } free{reserved_};
        std::vector<Worker*> asleep;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::uint64_t generation = Generation(call_.load(std::memory_order_relaxed));
            while (static_cast<int>(workers_.size()) < n - 1) {
                const int index = static_cast<int>(workers_.size()) + 1;
                workers_.push_back(std::make_unique<Worker>());
                workers_.back()->thread = std::thread([this, index, generation] { Work(index, generation); });
            }
            job_ = &job;
            running_.store(n - 1, std::memory_order_relaxed);
            call_.store((generation + 1) << kWantedBits | static_cast<std::uint64_t>(n), std::memory_order_release);
            for (int k = 0; k < n - 1; ++k) {
                Worker* w = workers_[static_cast<std::size_t>(k)].get();
                if (w->asleep) asleep.push_back(w);
            }
        }
        // Only the threads this call wants are woken.
        for (Worker* w : asleep) w->wake.notify_one();
        job(0);
        const auto finished = [this] { return running_.load(std::memory_order_acquire) == 0; };
        if (!SpinUntil(finished)) {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, finished);
        }
        job_ = nullptr;
        return n;
    }

private:
    // The current call: its generation (counting the pool's calls) above
    // kWantedBits, the number of jobs it wants below, in one word so that a
    // thread reads the two of one call.
    static constexpr int kWantedBits = 16;
    static std::uint64_t Generation(std::uint64_t call) { return call >> kWantedBits; }
    static int Wanted(std::uint64_t call) { return static_cast<int>(call & ((1u << kWantedBits) - 1)); }

    // Pool thread `index` (1 ..), made after call `seen`: runs job(index)
    // once per later call that wants it.
    void Work(int index, std::uint64_t seen)
    {
        for (;;) {
            std::uint64_t call = 0;
            const auto due = [&] {
                if (quit_.load(std::memory_order_relaxed)) return true;
                call = call_.load(std::memory_order_acquire);
                return Generation(call) != seen && index < Wanted(call);
            };
            if (!SpinUntil(due)) {
                std::unique_lock<std::mutex> lock(mutex_);
                Worker& me = *workers_[static_cast<std::size_t>(index - 1)];
                me.asleep = true;
                me.wake.wait(lock, due);
                me.asleep = false;
            }
            if (quit_.load()) return;
            seen = Generation(call);
            (*job_)(index);
            if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
        }
    }

    std::atomic<bool> reserved_{false};  // set while a call uses the pool
    // A pool thread, and whether it sleeps on its wake (under mutex_).
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        bool asleep = false;
    };

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<Worker>> workers_;  // thread k + 1 is workers_[k]
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<std::uint64_t> call_{0};
    std::atomic<int> running_{0};
    std::atomic<bool> quit_{false};
};

}  // namespace

int RunOnThreads(int n, const std::function<void(int)>& job)
{
    if (n <= 1) {
        job(0);
        return 1;
    }
    // A pool for each call running at once (confidence searches side by
    // side, each with its share of the threads), made when first needed and
    // kept for the program's run; at most one per thread of the machine.
    static std::mutex poolsMutex;
    static std::vector<std::unique_ptr<Pool>> pools;
    Pool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(poolsMutex);
        for (const std::unique_ptr<Pool>& p : pools) {
            if (p->Reserve()) {
                pool = p.get();
                break;
            }
        }
        if (!pool && static_cast<int>(pools.size()) < MachineThreads()) {
            pools.push_back(std::make_unique<Pool>());
            pool = pools.back().get();
            pool->Reserve();
        }
    }
    if (!pool) {
        job(0);
        return 1;
    }
    return pool->Run(n, job);
}

}  // namespace kv
