// The peak resident memory of this process so far (VmHWM), in KiB: what the
// benchmarks count memory by, each case in a child process of its own.
#pragma once

#include <fstream>
#include <string>

namespace bench {

inline long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

}  // namespace bench
