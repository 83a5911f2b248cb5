#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "matching/match_compute.h"
#include "tests/support/kv_test.h"

namespace {

using Vec = std::vector<double>;

kv::MatchScanRec MakeScan(const Vec& r, const Vec& v, int time = 0)
{
    kv::MatchScanRec s;
    for (std::size_t k = 0; k < r.size(); ++k) {
        s.radius(static_cast<long>(k)) = r[k];
        s.value(static_cast<long>(k)) = v[k];
    }
    s.count = static_cast<std::int16_t>(r.size());
    s.time = time;
    return s;
}

// Radii first, first + step, ... (count of them).
Vec Grid(double first, double step, int count)
{
    Vec r;
    for (int k = 0; k < count; ++k) r.push_back(first + step * k);
    return r;
}

Vec Map(const Vec& r, const std::function<double(double)>& f)
{
    Vec v;
    for (double x : r) v.push_back(f(x));
    return v;
}

kv::MatchState Series(const std::vector<kv::MatchScanRec>& scans)
{
    kv::MatchState s;
    s.m_Scans.ReDim(0, static_cast<long>(scans.size()) - 1);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        s.m_Scans(static_cast<long>(i)) = scans[i];
        s.files.push_back("S" + std::to_string(i + 1) + ".RA1");
    }
    s.m_ScanCount = static_cast<int>(scans.size());
    return s;
}

// The reference of most cases: a parabola on 0.0625 cm steps from 6 cm (the
// radii are exact binary fractions). Its slopes differ from point to point,
// so X and Y offsets can be fitted.
double Parabola(double r)
{
    return 0.25 + 0.5 * (r - 6.0) + 1.5 * (r - 6.0) * (r - 6.0);
}
const Vec kRefRadii = Grid(6.0, 0.0625, 16);

TEST(FitStraightLine, ThroughKnownPoints)
{
    const struct {
        Vec x, y;
        double intercept, slope;
    } cases[] = {
        {{0, 1, 2}, {1, 3, 5}, 1.0, 2.0},
        // xbar = 2, Stt = 2, sum (x - xbar) y = 3: slope 1.5, intercept (9 - 1.5*6)/3 = 0
        {{1, 2, 3}, {2, 2, 5}, 0.0, 1.5},
        {{6.0, 6.5}, {1.0, 0.0}, 13.0, -2.0},
    };
    for (const auto& c : cases) {
        double a = -1, b = -1;
        kv::FitStraightLine(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), a, b);
        EXPECT_DOUBLE_EQ(a, c.intercept);
        EXPECT_DOUBLE_EQ(b, c.slope);
    }
    const Vec same = {6.0, 6.0}, y = {1.0, 2.0};
    double a = 0, b = 0;
    try {
        kv::FitStraightLine(same.data(), y.data(), 2, a, b);
        FAIL() << "equal radii must raise";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), kv::err::DivisionByZero);
    }
}

TEST(MatchComputation, AScanMatchedAgainstItselfHasNoDeviation)
{
    const Vec v = Map(kRefRadii, Parabola);
    const auto s = Series({MakeScan(kRefRadii, v, 3600), MakeScan(kRefRadii, v, 7200)});
    const auto r = kv::ComputeMatching(s, 6.03, 6.9);
    ASSERT_EQ(r.refPoints(), 14);  // 6.0 and 6.9375 lie outside the lines
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.m_RMS(k, 0), 0.0) << k;
    EXPECT_EQ(r.m_YOffset(0, 0), 0.0);
    EXPECT_EQ(r.m_YOffset(1, 0), 0.0);
    EXPECT_EQ(r.m_XOffset(0), 0.0);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 14; ++j) EXPECT_EQ(r.Dev(k, 0, j), 0.0);
    EXPECT_EQ(r.m_ScanTimes(0), 3600);
    EXPECT_EQ(r.m_ScanTimes(1), 7200);
    // The reference has no RMS of its own.
    EXPECT_EQ(r.m_RMS.ubound(2), 0);
    EXPECT_EQ(r.m_XOffset.ubound(), 0);
}

TEST(MatchComputation, AConstantSignalOffset)
{
    // Values and offset are exact binary fractions, so every deviation is
    // exactly a: mode 1 removes it entirely, mode 0 gives |a| sqrt(m/(m-1)).
    const double a = -0.125;
    const auto s = Series({MakeScan(kRefRadii, Map(kRefRadii, [&](double r) { return Parabola(r) + a; })),
                           MakeScan(kRefRadii, Map(kRefRadii, Parabola))});
    const auto r = kv::ComputeMatching(s, 5.0, 7.0);
    const int m = r.refPoints();
    ASSERT_EQ(m, 16);
    EXPECT_DOUBLE_EQ(r.m_RMS(0, 0), 0.125 * std::sqrt(16.0 / 15.0));
    EXPECT_EQ(r.m_YOffset(0, 0), a);
    EXPECT_EQ(r.m_RMS(1, 0), 0.0);
    // Mode 2 finds the same offset and no radial shift; its residual sum is
    // formed from sums of about m a^2 = 0.25, so rounding leaves an RMS of
    // order sqrt(1e-16 * 0.25 / 13) ~ 1e-9.
    EXPECT_NEAR(r.m_YOffset(1, 0), a, 1e-12);
    EXPECT_NEAR(r.m_XOffset(0), 0.0, 1e-12);
    EXPECT_NEAR(r.m_RMS(2, 0), 0.0, 1e-7);
    for (int j = 0; j < m; ++j) {
        EXPECT_EQ(r.Dev(0, 0, j), a);
        EXPECT_EQ(r.Dev(1, 0, j), 0.0);
    }
}

// The reference slopes of a parabola sampled at equal steps h: a
// least-squares line through points placed symmetrically about r has the
// parabola's derivative at r as its slope, so every point but the two ends
// gets p'(r); the two-point windows at the ends give p' at the midpoint.
Vec ParabolaSlopes(const Vec& r, double h)
{
    const auto dp = [](double x) { return 0.5 + 3.0 * (x - 6.0); };
    Vec s = Map(r, dp);
    s.front() = dp(r.front() + h / 2);
    s.back() = dp(r.back() - h / 2);
    return s;
}

TEST(MatchComputation, KnownXAndYOffsets)
{
    // d(j) = Y2 + X s(j) exactly, with s the reference slopes.
    const double x = 0.003, y = 0.02;
    const Vec s = ParabolaSlopes(kRefRadii, 0.0625);
    Vec v = Map(kRefRadii, Parabola);
    for (std::size_t j = 0; j < v.size(); ++j) v[j] += y + x * s[j];
    const auto state = Series({MakeScan(kRefRadii, v), MakeScan(kRefRadii, Map(kRefRadii, Parabola))});
    const auto r = kv::ComputeMatching(state, 5.9, 7.2);
    for (int j = 0; j < 16; ++j) ASSERT_NEAR(r.m_Work(1).slope(j), s[j], 1e-12) << j;
    // Tolerances: the sums are of order 1, formed with a relative rounding of
    // about 1e-16; X and Y2 come out to 1e-12, the residual sum (of order
    // 1e-3 before cancelling) to about 1e-18, an RMS near 1e-9.
    EXPECT_NEAR(r.m_XOffset(0), x, 1e-12);
    EXPECT_NEAR(r.m_YOffset(1, 0), y, 1e-12);
    EXPECT_NEAR(r.m_RMS(2, 0), 0.0, 1e-7);
    // Without the radial offset the deviation is x*(s - mean s).
    double mean = 0, ss = 0;
    for (double sj : s) mean += sj / 16;
    for (double sj : s) ss += (x * (sj - mean)) * (x * (sj - mean));
    EXPECT_NEAR(r.m_RMS(1, 0), std::sqrt(ss / 14), 1e-12);
    EXPECT_NEAR(r.m_YOffset(0, 0), y + x * mean, 1e-12);
}

TEST(MatchComputation, AShiftedCurveGivesItsRadialShift)
{
    // An exponential shifted by dr along the radius and by dy in signal:
    // f(r + dr) - f(r) = f'(r) (dr + 0.6 dr^2), and the error of carrying a
    // value half a step (h/2 = 0.005 cm) along a local slope is of order
    // (h/2)^2/2 f'' = 1.8e-5 f': both are proportional to f', so X comes out
    // as dr within 0.6 % + 0.2 %: 1 % is a safe bound. The slopes of the two
    // end points are two-point slopes, off by h f''/(2 f') = 0.6 %, which
    // leaves about dr f' 0.006 = 6e-6 at each end: an RMS near
    // 6e-6 sqrt(2/56) = 1e-6 in mode 2, against 2e-4 with a Y offset only.
    const auto f = [](double r) { return 0.05 * std::exp(1.2 * (r - 6.0)); };
    const double dr = 0.01, dy = 0.01;
    const Vec rr = Grid(6.0, 0.01, 101);
    const Vec rs = Grid(5.955, 0.01, 111);  // another grid: every value is carried
    const auto state = Series({MakeScan(rs, Map(rs, [&](double r) { return f(r + dr) + dy; })),
                               MakeScan(rr, Map(rr, f))});
    const auto r = kv::ComputeMatching(state, 6.2, 6.8);
    EXPECT_NEAR(r.m_XOffset(0), dr, 0.01 * dr);
    EXPECT_NEAR(r.m_YOffset(1, 0), dy, 1e-5);
    EXPECT_LT(r.m_RMS(2, 0), 5e-6);
    EXPECT_GT(r.m_RMS(1, 0), 1e-4);
}

TEST(MatchComputation, CarryingOntoTheReferenceRadii)
{
    // A straight scan on another grid is carried exactly (every local slope
    // of a line is the line's slope), including the extrapolation to the
    // first reference radius, which lies below its first point in range.
    const auto line = [](double r) { return 2.0 - 0.75 * r; };
    const Vec rs = Grid(6.01, 0.05, 20);
    const auto state = Series({MakeScan(rs, Map(rs, line)), MakeScan(kRefRadii, Map(kRefRadii, Parabola))});
    const auto r = kv::ComputeMatching(state, 5.0, 7.0);
    ASSERT_EQ(r.m_Work(0).radius(0), 6.01);
    double sum2 = 0;
    for (int j = 0; j < 16; ++j) {
        const double d = line(kRefRadii[j]) - Parabola(kRefRadii[j]);
        EXPECT_NEAR(r.Dev(0, 0, j), d, 1e-12) << j;
        sum2 += d * d;
    }
    EXPECT_NEAR(r.m_RMS(0, 0), std::sqrt(sum2 / 15), 1e-12);
}

TEST(MatchComputation, ARadiusOfTheScanOnAReferenceRadiusGivesItsValueExactly)
{
    // The scan has points at 6.0625 and 6.5 of the reference; its values are
    // ragged, so any use of a slope there would show.
    const Vec rs = {6.0, 6.0625, 6.1, 6.2, 6.3, 6.4, 6.5, 6.7, 7.0};
    const Vec vs = {1, 7, 2, 9, 4, 8, 3, 5, 6};
    const auto state = Series({MakeScan(rs, vs), MakeScan(kRefRadii, Map(kRefRadii, Parabola))});
    const auto r = kv::ComputeMatching(state, 5.0, 7.0);
    EXPECT_EQ(r.m_Interp(0).value(1), 7.0);
    EXPECT_EQ(r.m_Interp(0).value(8), 3.0);
    EXPECT_EQ(r.m_Interp(0).value(0), 1.0);
    EXPECT_EQ(r.m_Interp(0).count, 16);
}

TEST(MatchComputation, TheRangeOfTheReferenceAndTheCutOfTheOthers)
{
    const Vec v = Map(kRefRadii, Parabola);
    // The other scan reaches a little beyond the reference span on both sides.
    const Vec rs = Grid(5.875, 0.0625, 22);
    const auto state = Series({MakeScan(rs, Map(rs, Parabola)), MakeScan(kRefRadii, v)});
    // Lines exactly on 6.125 and 6.5: those reference points are left out.
    auto r = kv::ComputeMatching(state, 6.125, 6.5);
    ASSERT_EQ(r.refPoints(), 5);
    EXPECT_EQ(r.m_RefRadii(0), 6.1875);
    EXPECT_EQ(r.m_RefRadii(4), 6.4375);
    // The other scan's points exactly at the first and last reference radius are kept.
    ASSERT_EQ(r.m_Work(0).count, 5);
    EXPECT_EQ(r.m_Work(0).radius(0), 6.1875);
    EXPECT_EQ(r.m_Work(0).radius(4), 6.4375);
    // Lines in reverse order give the same matching.
    const auto reversed = kv::ComputeMatching(state, 6.5, 6.125);
    EXPECT_EQ(reversed.refPoints(), 5);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(reversed.m_RMS(k, 0), r.m_RMS(k, 0));
    // Both lines above the last radius: no point lies beyond the lower line,
    // so the cut starts at the first point; every point is below the upper.
    r = kv::ComputeMatching(state, 8.0, 9.0);
    EXPECT_EQ(r.refPoints(), 16);
    EXPECT_EQ(r.m_RefRadii(0), 6.0);
}

TEST(MatchComputation, LocalSlopeWindows)
{
    // Values chosen so that each window gives another slope.
    const Vec r = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Vec v = {0, 1, 4, 2, 8, 3, 9, 0, 5, 7};
    const auto slope = [&](int first, int last) {
        double a, b;
        kv::FitStraightLine(r.data() + first, v.data() + first, last - first + 1, a, b);
        return b;
    };
    auto state = Series({MakeScan(r, v), MakeScan(r, v)});
    kv::MatchResults res;
    res.m_ScanTimes.ReDim(0, 1);
    kv::PrepareMatchSets(state, -1, 10, res);
    kv::TrimToReferenceRange(state, res);
    kv::CalcLocalSlopes(state, res);
    const Vec expected = {slope(0, 1), slope(0, 2), slope(0, 4), slope(0, 6), slope(1, 7),
                          slope(2, 8), slope(3, 9), slope(5, 9), slope(7, 9), slope(8, 9)};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(res.m_Work(1).slope(j), expected[j]) << j;
    // Five points: point 2 is point c - 3, from the five-point fit.
    state = Series({MakeScan({0, 1, 2, 3, 4}, {0, 1, 4, 2, 8}), MakeScan({0, 1, 2, 3, 4}, {0, 1, 4, 2, 8})});
    kv::PrepareMatchSets(state, -1, 10, res);
    kv::TrimToReferenceRange(state, res);
    kv::CalcLocalSlopes(state, res);
    const Vec five = {slope(0, 1), slope(0, 2), slope(0, 4), slope(2, 4), slope(3, 4)};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(res.m_Work(0).slope(j), five[j]) << j;
}

class MatchRefusalTest : public kvtest::KvTest {};

TEST_F(MatchRefusalTest, InputsWithoutASoundRuleAreRefusedAndKeepThePreviousResults)
{
    const Vec v = Map(kRefRadii, Parabola);
    const auto ref = MakeScan(kRefRadii, v);
    const Vec few = {6.0, 6.1, 6.2, 6.25};
    const struct {
        const char* what;
        std::vector<kv::MatchScanRec> scans;
        double lo, hi;
        std::string message;
    } cases[] = {
        {"four reference points", {ref, ref}, 6.05, 6.3,
         "Fewer than five points of the reference scan lie between the range lines.  Move the lines apart and try again!"},
        {"lines with no point between", {ref, ref}, 6.07, 6.1,
         "Fewer than five points of the reference scan lie between the range lines.  Move the lines apart and try again!"},
        {"four points of another scan", {MakeScan(few, Map(few, Parabola)), ref}, 5.0, 7.0,
         "Fewer than five points of the dataset S1.RA1 lie within the range of the reference scan.  "
         "Move the lines apart and try again!"},
        {"a scan above the range", {MakeScan(Grid(7.0, 0.1, 10), Vec(10, 1.0)), ref}, 5.0, 7.0,
         "The dataset S1.RA1 does not reach both ends of the range of the reference scan.  "
         "Move the range lines and try again!"},
        {"a scan below the range", {MakeScan(Grid(5.0, 0.1, 10), Vec(10, 1.0)), ref}, 5.0, 7.0,
         "The dataset S1.RA1 does not reach both ends of the range of the reference scan.  "
         "Move the range lines and try again!"},
        {"equal radii", {MakeScan({6.0, 6.0, 6.3, 6.5, 6.7, 7.0}, {1, 2, 3, 4, 5, 6}), ref}, 5.0, 7.0,
         "The dataset S1.RA1 has points at equal radii, so its local slope cannot be found."},
        {"a straight reference", {ref, MakeScan(kRefRadii, Map(kRefRadii, [](double r) { return 0.5 * r; }))}, 5.0,
         7.0,
         "The reference scan has the same slope at every point of the range, so X and Y offsets cannot be fitted.  "
         "Move the range lines and try again!"},
    };
    for (const auto& c : cases) {
        auto state = Series(c.scans);
        state.stage = kv::MatchStage::Loaded;
        state.results.m_XOffset.ReDim(0, 0);
        state.results.m_XOffset(0) = 0.5;
        dialogs.answerMsgBox(kv::mb::OK);
        EXPECT_FALSE(kv::RunMatching(state, c.lo, c.hi)) << c.what;
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.shown().back().text, c.message) << c.what;
        EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly);
        EXPECT_EQ(state.results.m_XOffset(0), 0.5) << c.what;
        EXPECT_EQ(state.stage, kv::MatchStage::Loaded) << c.what;
    }
}

TEST_F(MatchRefusalTest, ASuccessfulRunReplacesTheResults)
{
    const Vec v = Map(kRefRadii, Parabola);
    auto state = Series({MakeScan(kRefRadii, v, 10), MakeScan(kRefRadii, v, 20), MakeScan(kRefRadii, v, 30)});
    EXPECT_TRUE(kv::RunMatching(state, 5.0, 7.0));
    EXPECT_EQ(state.stage, kv::MatchStage::Matched);
    EXPECT_EQ(state.results.scanCount(), 3);
    EXPECT_EQ(state.results.m_ScanTimes(1), 20);
    EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
