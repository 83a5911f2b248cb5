// Remembered values of exp and pow for the unchecked model evaluations.
//
// A direct-mapped table keyed by the argument's exact bits: a hit returns the
// value std::exp (std::pow) gave for the same bits before, so results are
// bit for bit those of calling the function. A miss computes and replaces the
// slot. Every slot starts as exp(+0) = 1 (pow(1, 1) = 1), a true entry.
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/cdouble.h"

namespace kv {

namespace {

constexpr int kBits = 12;  // 4096 slots, 64 KiB for exp

std::size_t Slot(std::uint64_t key)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
}

struct ExpSlot {
    std::uint64_t key = std::bit_cast<std::uint64_t>(0.0);
    double value = 1.0;
};

struct PowSlot {
    std::uint64_t a = std::bit_cast<std::uint64_t>(1.0), b = std::bit_cast<std::uint64_t>(1.0);
    double value = 1.0;
};

ExpSlot gExpSlots[std::size_t{1} << kBits];
PowSlot gPowSlots[std::size_t{1} << kBits];

}  // namespace

double RememberedExp(double x)
{
    const std::uint64_t key = std::bit_cast<std::uint64_t>(x);
    ExpSlot& s = gExpSlots[Slot(key)];
    if (s.key != key) {
        s.key = key;
        s.value = std::exp(x);
    }
    return s.value;
}

double RememberedPow(double a, double b)
{
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a), kb = std::bit_cast<std::uint64_t>(b);
    PowSlot& s = gPowSlots[Slot(ka ^ (kb * 0xC2B2AE3D27D4EB4FULL))];
    if (s.a != ka || s.b != kb) {
        s.a = ka;
        s.b = kb;
        s.value = std::pow(a, b);
    }
    return s.value;
}

}  // namespace kv
