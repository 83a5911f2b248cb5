// The two number types the model equations are written in.
//
// CDbl: a double whose every operation is checked, so that the equations
// read like the formulas above them while every step raises at once
// (core/checked.h): an overflow, 0/0 or an infinite intermediate is error 6,
// x/0 error 11, the log of a non-positive value or an invalid power error 5.
//
// FDbl: the same operations unchecked, for the curvature sums' hot loop.
// Whatever CDbl would raise for, FDbl either carries on as a non-finite value
// (+, −, · of a non-finite operand are non-finite) or notes as trouble (the
// operations that could turn a non-finite or invalid argument into a finite
// result: exp(−inf) = 0, x/inf = 0, x/0, log, pow). A caller that finds the
// value finite and no trouble noted has CDbl's value bit for bit, since both
// types perform the same IEEE operations in the same order; otherwise it
// evaluates again with CDbl, which raises the error with its number.
//
// Operators keep C++'s left-to-right order, so `a * b * c` is evaluated as
// (a·b)·c, the order the formula is written in.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/checked.h"

// The hot loop's functions that take a whole point's equation inlined into
// one body. Under the address sanitizer that body's stack frame, every
// inlined local with red zones of its own, grows to some 150 KB, and marking
// and clearing it on every call cost more than the point itself (a fit ran
// 18 times as long as without the sanitizer): there the calls stay calls.
// Inlining changes no result (the same IEEE operations in the same order).
#if defined(__SANITIZE_ADDRESS__)
#define KV_FLATTEN
#else
#define KV_FLATTEN [[gnu::flatten]]
#endif

namespace kv {

struct CDbl {
    double v = 0.0;
    constexpr CDbl() = default;
    constexpr CDbl(double x) : v(x) {}  // implicit: constants mix freely
};

inline CDbl operator+(CDbl a, CDbl b) { return Add(a.v, b.v); }
inline CDbl operator-(CDbl a, CDbl b) { return Sub(a.v, b.v); }
inline CDbl operator*(CDbl a, CDbl b) { return Mul(a.v, b.v); }
inline CDbl operator/(CDbl a, CDbl b) { return Div(a.v, b.v); }
inline CDbl operator-(CDbl a) { return CDbl(-a.v); }

inline CDbl Exp(CDbl x) { return Exp(x.v); }
inline CDbl Log(CDbl x) { return Log(x.v); }
inline CDbl Pow(CDbl a, CDbl b) { return Pow(a.v, b.v); }
inline CDbl Sqrt(CDbl x) { return Sqrt(x.v); }
// x, the ratio of a geometric series whose sum the caller takes in closed
// form: beyond 1 the series diverges (the closed form is finite again there,
// and means nothing), which raises 6 (Overflow); at 1 exactly the closed form
// itself divides by zero.
inline CDbl SeriesRatio(CDbl x)
{
    if (x.v > 1.0) Raise(err::Overflow);
    return x;
}

struct FDbl {
    double v = 0.0;
    constexpr FDbl() = default;
    constexpr FDbl(double x) : v(x) {}

    // Set by an operation that CDbl might have raised for; cleared by the
    // caller before an evaluation. Each thread has its own.
    static inline thread_local bool trouble = false;
    // Set with trouble by the one operation that CDbl may pass where FDbl
    // notes trouble (SeriesRatio at 1 exactly). Every other note is of an
    // operation that CDbl raises for, met with the same bits (every value
    // before it was finite, so CDbl computed the same ones) or after a value
    // that was not finite (where CDbl raised already): where both evaluate
    // the same operations, trouble noted with no doubt means that CDbl
    // raises.
    static inline thread_local bool doubt = false;
};

inline FDbl operator+(FDbl a, FDbl b) { return a.v + b.v; }
inline FDbl operator-(FDbl a, FDbl b) { return a.v - b.v; }
inline FDbl operator*(FDbl a, FDbl b) { return a.v * b.v; }
inline FDbl operator/(FDbl a, FDbl b)
{
    if (b.v == 0.0 || !std::isfinite(b.v)) FDbl::trouble = true;
    return a.v / b.v;
}
inline FDbl operator-(FDbl a) { return -a.v; }

// exp and pow are pure functions of their arguments' bits, so their values
// are remembered: within one point's evaluations most arguments repeat
// (exp(ln c) of the set, the terms the varied parameter does not enter).
// A direct-mapped table keyed by the argument's exact bits: a hit returns
// the value std::exp (LibraryPow) gave for the same bits, so results are bit
// for bit those of calling the function. Every slot starts as exp(+0) = 1
// (pow(1, 1) = 1), a true entry. Each thread has its own tables, so the
// engine may evaluate on several threads at once.
namespace memo {

// 1024 slots, 16 KiB for exp: the table stays in the first-level cache.
// Within a point the arguments repeat at short distance, and the few that
// repeat across points (exp(ln c) of a set, pow(c, N)) are cheap to compute
// again when a collision has evicted them; 4096 slots held more values but
// made every lookup of a new argument a cache miss ("typical": about a tenth
// of the whole fit's time).
inline constexpr int kBits = 10;

inline std::size_t Slot(std::uint64_t key)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
}

struct ExpSlot {
    std::uint64_t key = std::bit_cast<std::uint64_t>(0.0);
    double value = 1.0;
};

// A pow slot also keeps whether its arguments are ones that CDbl's Pow might
// raise for (the trouble its Pow notes), so a hit needs no test of them.
struct PowSlot {
    std::uint64_t a = std::bit_cast<std::uint64_t>(1.0), b = std::bit_cast<std::uint64_t>(1.0);
    double value = 1.0;
    bool trouble = false;
};

alignas(64) inline thread_local ExpSlot expSlots[std::size_t{1} << kBits];
alignas(64) inline thread_local PowSlot powSlots[std::size_t{1} << kBits];

}  // namespace memo

// exp(x), noting trouble where CDbl's Exp might raise (x not finite). Only
// finite arguments are kept, so a hit needs no test.
inline FDbl Exp(FDbl x)
{
    const std::uint64_t key = std::bit_cast<std::uint64_t>(x.v);
    memo::ExpSlot& s = memo::expSlots[memo::Slot(key)];
    if (s.key == key) return s.value;
    if (!std::isfinite(x.v)) {
        FDbl::trouble = true;
        return std::exp(x.v);
    }
    s.key = key;
    s.value = std::exp(x.v);
    return s.value;
}
inline FDbl Log(FDbl x)
{
    if (!(x.v > 0.0) || !std::isfinite(x.v)) FDbl::trouble = true;
    return std::log(x.v);
}
inline FDbl Pow(FDbl a, FDbl b)
{
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a.v), kb = std::bit_cast<std::uint64_t>(b.v);
    memo::PowSlot& s = memo::powSlots[memo::Slot(ka ^ (kb * 0xC2B2AE3D27D4EB4FULL))];
    if (s.a != ka || s.b != kb) {
        s.a = ka;
        s.b = kb;
        s.value = LibraryPow(a.v, b.v);  // the checked Pow's call (core/checked.h)
        s.trouble = !std::isfinite(a.v) || !std::isfinite(b.v) || (a.v == 0.0 && b.v < 0.0) ||
                    (a.v < 0.0 && b.v != std::floor(b.v));
    }
    if (s.trouble) FDbl::trouble = true;
    return s.value;
}
// As CDbl's, noting trouble where CDbl's might raise (at 1 or beyond), in
// doubt at 1 exactly, which CDbl's passes.
inline FDbl SeriesRatio(FDbl x)
{
    if (!(x.v < 1.0)) {
        FDbl::trouble = true;
        if (x.v == 1.0) FDbl::doubt = true;
    }
    return x;
}

inline FDbl Sqrt(FDbl x)
{
    if (!(x.v >= 0.0) || !std::isfinite(x.v)) FDbl::trouble = true;
    return std::sqrt(x.v);
}

}  // namespace kv
