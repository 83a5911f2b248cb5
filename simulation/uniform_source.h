// The uniform random generator behind the simulation's noise.
//
// The program seeds one generator from the clock when the simulation window
// loads; tests seed it with a fixed number. The default generator is the
// 32-bit Mersenne Twister, whose output sequence the C++ standard fixes, with
// our own conversion to single precision, so one seed gives the same numbers
// on every machine.
#pragma once

#include <cstdint>
#include <random>

namespace kv {

class UniformSource {
public:
    virtual ~UniformSource() = default;
    // The next value, a single-precision number in [0, 1).
    virtual float Next() = 0;
};

class MersenneUniform final : public UniformSource {
public:
    explicit MersenneUniform(std::uint32_t seed) : gen_(seed) {}
    // The top 24 bits of one 32-bit draw, scaled by 2^-24: every value is
    // exact in single precision and below 1.
    float Next() override { return static_cast<float>(gen_() >> 8) * (1.0f / 16777216.0f); }

private:
    std::mt19937 gen_;
};

// A seed from the clock (microseconds since the epoch, folded to 32 bits).
std::uint32_t ClockSeed();

}  // namespace kv
