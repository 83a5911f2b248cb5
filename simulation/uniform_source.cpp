#include "simulation/uniform_source.h"

#include <chrono>

namespace kv {

std::uint32_t ClockSeed()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const auto u = static_cast<std::uint64_t>(us);
    return static_cast<std::uint32_t>(u ^ (u >> 32));
}

}  // namespace kv
