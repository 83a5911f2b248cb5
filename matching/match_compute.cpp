#include "matching/match_compute.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/hooks.h"

namespace kv {

namespace {

// The file name of scan i, for messages.
std::string ScanName(const MatchState& s, int i)
{
    if (i >= 0 && i < static_cast<int>(s.files.size())) return s.files[static_cast<std::size_t>(i)];
    return "number " + std::to_string(i + 1);
}

void RequireCut(const MatchState& s, int i, int count)
{
    if (count >= kMatchMinCut) return;
    if (i == s.m_ScanCount - 1)
        throw MatchRefusal("Fewer than five points of the reference scan lie between the range lines.  "
                           "Move the lines apart and try again!");
    throw MatchRefusal("Fewer than five points of the dataset " + ScanName(s, i) +
                       " lie within the range of the reference scan.  Move the lines apart and try again!");
}

// The slope of the least-squares line through points first..last of a cut.
double WindowSlope(const MatchWorkRec& w, int first, int last)
{
    double intercept = 0.0, slope = 0.0;
    FitStraightLine(w.radius.data() + first, w.value.data() + first, last - first + 1, intercept, slope);
    return slope;
}

// Index of the first (last) point of a scan whose radius passes the test; -1 when none does.
template <class Test>
int FirstPoint(const MatchScanRec& scan, Test test)
{
    for (int k = 0; k < scan.count; ++k)
        if (test(scan.radius(k))) return k;
    return -1;
}
template <class Test>
int LastPoint(const MatchScanRec& scan, Test test)
{
    for (int k = scan.count - 1; k >= 0; --k)
        if (test(scan.radius(k))) return k;
    return -1;
}

// Points start..end of a scan, from index 0 of the cut (none when end < start).
void CopyCut(const MatchScanRec& scan, int start, int end, MatchWorkRec& w)
{
    for (int k = start; k <= end; ++k) {
        w.radius(k - start) = scan.radius(k);
        w.value(k - start) = scan.value(k);
    }
    w.count = static_cast<std::int16_t>(std::max(end - start + 1, 0));
}

}  // namespace

void FitStraightLine(const double* x, const double* y, int count, double& intercept, double& slope)
{
    const double n = count;
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k < count; ++k) {
        sx = Add(sx, x[k]);
        sy = Add(sy, y[k]);
    }
    const double xbar = Div(sx, n);
    double stt = 0.0, sty = 0.0;
    for (int k = 0; k < count; ++k) {
        const double t = Sub(x[k], xbar);
        stt = Add(stt, Mul(t, t));
        sty = Add(sty, Mul(t, y[k]));
    }
    // Stt = 0: every x of the window is the same radius.
    if (stt == 0.0) Raise(err::DivisionByZero);
    slope = Div(sty, stt);
    intercept = Div(Sub(sy, Mul(slope, sx)), n);
}

void PrepareMatchSets(const MatchState& s, double line1, double line2, MatchResults& r)
{
    const int n = s.m_ScanCount;
    const int ref = n - 1;
    r.m_Work.ReDim(0, n - 1);
    double lo = line1, hi = line2;
    if (lo > hi) std::swap(lo, hi);
    const MatchScanRec& scan = s.m_Scans(ref);
    // First point strictly above lo and last point strictly below hi; an
    // index that is not found is 0 (so with both lines above the last
    // radius, every point is used).
    const int start = std::max(FirstPoint(scan, [&](double x) { return x > lo; }), 0);
    const int end = std::max(LastPoint(scan, [&](double x) { return x < hi; }), 0);
    MatchWorkRec& w = r.m_Work(ref);
    CopyCut(scan, start, end, w);
    for (int k = 0; k < w.count; ++k) r.m_RefRadii(k) = w.radius(k);
    RequireCut(s, ref, w.count);
    r.m_ScanTimes(ref) = scan.time;
}

void TrimToReferenceRange(const MatchState& s, MatchResults& r)
{
    const int ref = s.m_ScanCount - 1;
    const MatchWorkRec& refCut = r.m_Work(ref);
    const double rFirst = refCut.radius(0);
    const double rLast = refCut.radius(refCut.count - 1);
    for (int i = 0; i < ref; ++i) {
        const MatchScanRec& scan = s.m_Scans(i);
        // First point at or above rFirst, last point at or below rLast.
        const int start = FirstPoint(scan, [&](double x) { return x >= rFirst; });
        const int end = LastPoint(scan, [&](double x) { return x <= rLast; });
        if (start < 0 || end < 0)
            throw MatchRefusal("The dataset " + ScanName(s, i) +
                               " does not reach both ends of the range of the reference scan.  "
                               "Move the range lines and try again!");
        CopyCut(scan, start, end, r.m_Work(i));
        RequireCut(s, i, r.m_Work(i).count);
        r.m_ScanTimes(i) = scan.time;
    }
}

void CalcLocalSlopes(const MatchState& s, MatchResults& r)
{
    for (int i = 0; i < s.m_ScanCount; ++i) {
        MatchWorkRec& w = r.m_Work(i);
        const int c = w.count;
        RequireCut(s, i, c);
        try {
            // The window of point j: two points at the ends, then three and
            // five, and seven centred on j inside. Evaluated in this order:
            // with c = 5 the later five-point window of point c - 3 stands.
            w.slope(0) = WindowSlope(w, 0, 1);
            w.slope(1) = WindowSlope(w, 0, 2);
            w.slope(2) = WindowSlope(w, 0, 4);
            for (int j = 3; j <= c - 4; ++j) w.slope(j) = WindowSlope(w, j - 3, j + 3);
            w.slope(c - 3) = WindowSlope(w, c - 5, c - 1);
            w.slope(c - 2) = WindowSlope(w, c - 3, c - 1);
            w.slope(c - 1) = WindowSlope(w, c - 2, c - 1);
        } catch (const RuntimeError& e) {
            if (e.number() != err::DivisionByZero) throw;
            throw MatchRefusal("The dataset " + ScanName(s, i) +
                               " has points at equal radii, so its local slope cannot be found.");
        }
    }
}

void InterpolateToReference(int i, MatchResults& r)
{
    const MatchWorkRec& w = r.m_Work(i);
    MatchInterpRec& out = r.m_Interp(i);
    const int c = w.count;
    const int m = r.refPoints();
    int p = 1;  // moves forward only: the reference radii ascend
    for (int j = 0; j < m; ++j) {
        const double R = r.m_RefRadii(j);
        double value;
        if (R <= w.radius(0)) {
            value = Add(w.value(0), Mul(Sub(R, w.radius(0)), w.slope(0)));
        } else if (R >= w.radius(c - 1)) {
            value = Add(w.value(c - 1), Mul(Sub(R, w.radius(c - 1)), w.slope(c - 1)));
        } else {
            // Stops at c - 1 at the latest, since radius(c - 1) > R here.
            while (w.radius(p) < R) ++p;
            value = Add(w.value(p), Mul(Sub(R, w.radius(p)), w.slope(p)));
        }
        out.value(j) = value;
    }
    out.count = static_cast<std::int16_t>(m);
}

void SumMatchTerms(int i, MatchResults& r)
{
    const int ref = r.scanCount() - 1;
    const int m = r.refPoints();
    const MatchWorkRec& refCut = r.m_Work(ref);
    const MatchInterpRec& scan = r.m_Interp(i);
    const MatchInterpRec& refAt = r.m_Interp(ref);
    r.m_SumSlope = r.m_SumSlope2 = r.m_SumDev = r.m_SumDev2 = r.m_SumDevSlope = 0.0;
    for (int j = 0; j < m; ++j) {
        const double s = refCut.slope(j);
        const double d = Sub(scan.value(j), refAt.value(j));
        r.m_SumSlope = Add(r.m_SumSlope, s);
        r.m_SumSlope2 = Add(r.m_SumSlope2, Mul(s, s));
        r.m_SumDev = Add(r.m_SumDev, d);
        r.m_SumDev2 = Add(r.m_SumDev2, Mul(d, d));
        r.m_SumDevSlope = Add(r.m_SumDevSlope, Mul(d, s));
    }
}

void MatchModes(int i, MatchResults& r)
{
    const int ref = r.scanCount() - 1;
    const int mCount = r.refPoints();
    const double m = mCount;
    const double s1 = r.m_SumSlope, s2 = r.m_SumSlope2, s3 = r.m_SumDev, s4 = r.m_SumDev2, s5 = r.m_SumDevSlope;
    const MatchWorkRec& refCut = r.m_Work(ref);
    const MatchInterpRec& scan = r.m_Interp(i);
    const MatchInterpRec& refAt = r.m_Interp(ref);

    // Mode 0: no offsets.
    r.m_RMS(kNoOffsets, i) = Sqrt(Div(std::fabs(s4), m - 1.0));

    // Mode 1: the signal offset Y = mean deviation; SS1 = S4 - S3^2/m.
    const double y = Div(s3, m);
    r.m_YOffset(0, i) = y;
    const double ss1 = Sub(s4, Div(Mul(s3, s3), m));
    r.m_RMS(kYOffset, i) = Sqrt(std::fabs(Div(ss1, m - 2.0)));

    // Mode 2: least squares of d = Y2 + X*s over the reference slopes s.
    // D = S1^2 - m*S2 = -m * sum (s - mean s)^2: zero when the reference
    // slope is the same everywhere, and then X and Y2 cannot be told apart.
    // The two terms cancel, so "the same" means the same to within the
    // rounding of the sums: |D| at most 1e-12 of m*S2 (slopes alike to about
    // six digits) is taken as zero.
    const double det = Sub(Mul(s1, s1), Mul(m, s2));
    if (std::fabs(det) <= 1e-12 * Mul(m, s2))
        throw MatchRefusal("The reference scan has the same slope at every point of the range, "
                           "so X and Y offsets cannot be fitted.  Move the range lines and try again!");
    const double x = Div(Sub(Mul(s1, s3), Mul(m, s5)), det);
    const double y2 = Div(Sub(Mul(s1, s5), Mul(s2, s3)), det);
    r.m_XOffset(i) = x;
    r.m_YOffset(1, i) = y2;
    // SS2 = sum (d - X*s - Y2)^2 written out.
    double ss2 = Add(s4, Mul(s2, Mul(x, x)));
    ss2 = Add(ss2, Mul(m, Mul(y2, y2)));
    ss2 = Add(ss2, Mul(Mul(Mul(2.0, x), y2), s1));
    ss2 = Sub(ss2, Mul(Mul(2.0, x), s5));
    ss2 = Sub(ss2, Mul(Mul(2.0, y2), s3));
    r.m_RMS(kXAndYOffset, i) = Sqrt(std::fabs(Div(ss2, m - 3.0)));

    for (int j = 0; j < mCount; ++j) {
        const double d = Sub(scan.value(j), refAt.value(j));
        r.Dev(kNoOffsets, i, j) = d;
        r.Dev(kYOffset, i, j) = Sub(d, y);
        r.Dev(kXAndYOffset, i, j) = Sub(Sub(d, Mul(x, refCut.slope(j))), y2);
    }
}

MatchResults ComputeMatching(const MatchState& s, double line1, double line2)
{
    const int n = s.m_ScanCount;
    if (n < 2) throw MatchRefusal("At least two scans must be loaded for matching.");
    const int ref = n - 1;
    MatchResults r;
    r.m_Interp.ReDim(0, n - 1);
    r.m_Devs.ReDim(0, kOffsetModes * n - 1, 0, kMatchMaxPoints - 1);
    r.m_ScanTimes.ReDim(0, n - 1);
    r.m_RMS.ReDim(0, kOffsetModes - 1, 0, n - 2);
    r.m_YOffset.ReDim(0, 1, 0, n - 2);
    r.m_XOffset.ReDim(0, n - 2);
    PrepareMatchSets(s, line1, line2, r);
    TrimToReferenceRange(s, r);
    CalcLocalSlopes(s, r);
    // The reference at its own radii.
    const int m = r.refPoints();
    for (int j = 0; j < m; ++j) r.m_Interp(ref).value(j) = r.m_Work(ref).value(j);
    r.m_Interp(ref).count = static_cast<std::int16_t>(m);
    for (int i = 0; i < ref; ++i) {
        InterpolateToReference(i, r);
        SumMatchTerms(i, r);
        MatchModes(i, r);
    }
    return r;
}

bool RunMatching(MatchState& s, double line1, double line2)
{
    BusyPointer busy;
    try {
        s.results = ComputeMatching(s, line1, line2);
        s.stage = MatchStage::Matched;
        return true;
    } catch (const MatchRefusal& e) {
        dialogs().MsgBox(e.description(), mb::OKOnly);
    } catch (const RuntimeError& e) {
        dialogs().MsgBox("The matching could not be completed: " + e.description() + ".", mb::OKOnly);
    } catch (const std::exception& e) {
        dialogs().MsgBox("The matching could not be completed: " + std::string(e.what()) + ".", mb::OKOnly);
    }
    return false;
}

}  // namespace kv
