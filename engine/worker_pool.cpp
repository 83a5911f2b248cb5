#include "engine/worker_pool.h"

#include <condition_variable>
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

    int Run(int n, const std::function<void(int)>& job)
    {
        std::unique_lock<std::mutex> use(use_, std::try_to_lock);
        if (n <= 1 || !use.owns_lock()) {
            job(0);
            return 1;
        }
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

    std::mutex use_;  // held by the call that uses the pool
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
    static Pool pool;
    return pool.Run(n, job);
}

}  // namespace kv
