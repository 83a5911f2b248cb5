// Threads for the work of one engine call (the curvature sums' points): the
// calling thread and threads kept for the program's run, started when first
// needed.
#pragma once

#include <functional>
#include <thread>

namespace kv {

// A hint to the processor inside a wait loop.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The number of threads the machine runs at once; 1 where that is unknown.
int MachineThreads();

// Calls job(w) for w = 0 .. n − 1 at the same time, job(0) on the calling
// thread and the others on the pool's threads, and returns when every call
// has returned. Calls made at the same time (several threads' engine calls)
// each have pool threads of their own, at most as many pools as the machine
// has threads; beyond them only job(0) runs, on the calling thread. Callers
// side by side share the machine's threads out between them. Returns the
// number of calls made. job must not throw.
int RunOnThreads(int n, const std::function<void(int worker)>& job);

}  // namespace kv
