// The resident memory of this process, in KiB, from /proc/self/status: its
// peak so far (VmHWM), which the benchmarks count memory by, each case in a
// child process of its own, and what it holds now (VmRSS).
#pragma once

#include <fstream>
#include <string>

namespace bench {

inline long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

inline long PeakKiB() { return StatusKiB("VmHWM:"); }
inline long ResidentKiB() { return StatusKiB("VmRSS:"); }

}  // namespace bench
