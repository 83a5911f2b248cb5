#include "engine/worker_pool.h"

#include <atomic>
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

class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < n - 1) {
                const int index = static_cast<int>(threads_.size()) + 1;
                threads_.emplace_back([this, index] { Work(index); });
            }
            job_ = &job;
            wanted_ = n;
            running_ = n - 1;
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
        return n;
    }

private:
    // Pool thread `index` (1 ..): runs job(index) once per call that wants it.
    void Work(int index)
    {
        long seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || (generation_ != seen && index < wanted_); });
            if (quit_) return;
            seen = generation_;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(index);
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    std::atomic<bool> reserved_{false};  // set while a call uses the pool
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int wanted_ = 0, running_ = 0;
    long generation_ = 0;
    bool quit_ = false;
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
