// The search without derivatives: it follows a narrow curved valley, stays
// out of a region that cannot be computed, moves only the elements it is
// given, and gives the same point for the same start.
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "engine/simplex_search.h"
#include "tests/support/kv_test.h"

namespace {

using kv::Array;

class SimplexSearchTest : public kvtest::KvTest {};

Array<double> Vector(std::initializer_list<double> v)
{
    Array<double> a(1, static_cast<long>(v.size()));
    long l = 1;
    for (const double x : v) a(l++) = x;
    return a;
}

// Rosenbrock's valley in elements 2 and 3 (element 1 unread): its floor
// curves along x3 = x2^2, a hundred times steeper across than along; the
// minimum 0 at (1, 1).
double Valley(const Array<double>& a)
{
    const double x = a(2), y = a(3);
    return 100.0 * (y - x * x) * (y - x * x) + (1.0 - x) * (1.0 - x);
}

TEST_F(SimplexSearchTest, FollowsACurvedValleyToItsFloorAndMovesOnlyTheElementsGiven)
{
    struct Case {
        double x, y;
    };
    // From across the valley's bend, from far up its wall, and from its floor
    // on the other side of the bend.
    for (const Case c : {Case{-1.2, 1.0}, Case{3.0, -2.0}, Case{-1.0, 1.0}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Array<double> a = Vector({7.0, c.x, c.y});
        const double lowest = kv::SimplexSearch(&Valley, a, {2, 3}, 2000);
        EXPECT_LT(lowest, 1e-6);
        EXPECT_EQ(lowest, Valley(a));
        EXPECT_NEAR(a(2), 1.0, 1e-3);
        EXPECT_NEAR(a(3), 1.0, 2e-3);
        EXPECT_EQ(a(1), 7.0);
    }
}

TEST_F(SimplexSearchTest, AValueThatCannotBeComputedCountsAsNoPointAndTheSearchIsRepeatable)
{
    // A pole at x2 = 1 (error raised at and beyond it, or an infinite value
    // returned) with the lowest point next to it, at x2 = 0.9: a bowl cut off
    // by the pole.
    const auto raising = [](const Array<double>& a) {
        if (a(1) >= 1.0) kv::Raise(kv::err::Overflow);
        return (a(1) - 0.9) * (a(1) - 0.9) + (a(2) + 2.0) * (a(2) + 2.0);
    };
    const auto infinite = [](const Array<double>& a) {
        if (a(1) >= 1.0) return std::numeric_limits<double>::quiet_NaN();
        return (a(1) - 0.9) * (a(1) - 0.9) + (a(2) + 2.0) * (a(2) + 2.0);
    };
    for (const auto& f : {std::function<double(const Array<double>&)>(raising),
                          std::function<double(const Array<double>&)>(infinite)}) {
        Array<double> a = Vector({0.5, 1.0}), again = a;
        const double lowest = kv::SimplexSearch(f, a, {1, 2}, 1000);
        EXPECT_LT(lowest, 1e-8);
        EXPECT_LT(a(1), 1.0);
        EXPECT_NEAR(a(1), 0.9, 1e-4);
        EXPECT_NEAR(a(2), -2.0, 1e-4);
        // The same start, the same point to the bit.
        EXPECT_EQ(kv::SimplexSearch(f, again, {1, 2}, 1000), lowest);
        EXPECT_EQ(again, a);
    }
    // A start that cannot be computed is given back as it was.
    Array<double> beyond = Vector({1.5, 0.0});
    EXPECT_EQ(kv::SimplexSearch(infinite, beyond, {1, 2}, 1000), std::numeric_limits<double>::infinity());
    EXPECT_EQ(beyond, Vector({1.5, 0.0}));
}

TEST_F(SimplexSearchTest, StopsAtItsEvaluations)
{
    int calls = 0;
    const auto counted = [&calls](const Array<double>& a) {
        ++calls;
        return Valley(a);
    };
    Array<double> a = Vector({0.0, -1.2, 1.0});
    const double lowest = kv::SimplexSearch(counted, a, {2, 3}, 40);
    // The last step may go past the count by its reflection, contraction and
    // shrink (n + 2 evaluations, the first of them within the count).
    EXPECT_LE(calls, 40 + 3);
    EXPECT_LE(lowest, Valley(Vector({0.0, -1.2, 1.0})));
    EXPECT_GT(lowest, 1e-6);  // too few to reach the floor
}

}  // namespace
