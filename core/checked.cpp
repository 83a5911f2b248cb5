#include "core/checked.h"

#include <limits>

namespace kv {

// Neither inlined nor specialised for constant arguments (GCC's noipa; clang
// does not specialise a function that other files can call).
#if defined(__clang__)
#define KV_OPAQUE __attribute__((noinline))
#else
#define KV_OPAQUE __attribute__((noipa))
#endif

KV_OPAQUE double LibraryPow(double a, double b) { return std::pow(a, b); }

double Pow(double a, double b)
{
    if (a == 0.0 && b < 0.0) Raise(err::InvalidCall);
    if (a < 0.0 && b != std::floor(b)) Raise(err::InvalidCall);
    return Chk(LibraryPow(a, b));
}

namespace {
// nearbyint under the default rounding mode (round to nearest, ties to even).
double RoundHalfEven(double x)
{
    Chk(x);
    return std::nearbyint(x);
}
}  // namespace

std::int16_t CInt(double x)
{
    const double r = RoundHalfEven(x);
    if (r < -32768.0 || r > 32767.0) Raise(err::Overflow);
    return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double x)
{
    const double r = RoundHalfEven(x);
    if (r < -2147483648.0 || r > 2147483647.0) Raise(err::Overflow);
    return static_cast<std::int32_t>(r);
}

float CSng(double x)
{
    Chk(x);
    if (std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) Raise(err::Overflow);
    return static_cast<float>(x);
}

}  // namespace kv
