// The matching computation: how far each scan of a series lies from the last
// one (the reference) over a radial range.
//
// With n scans, ref = n - 1 and the range [lo, hi] set by the two range lines:
//  1. The reference is cut to the points strictly inside (lo, hi): its m
//     radii are the reference radii R(j).
//  2. Every other scan is cut to the points inside [R(0), R(m-1)] (ends
//     included).
//  3. Every cut scan gets a local slope at each point: the least-squares line
//     through up to 7 neighbouring points (fewer at the ends).
//  4. Every scan is carried onto the reference radii along the straight line
//     of its first point at or beyond R (with that point's slope), or of its
//     first (last) point for radii outside its span.
//  5. With d(j) the deviation from the reference at R(j) and s(j) the
//     reference's slope there, three RMS deviations are formed:
//       mode 0: sqrt(|sum d^2| / (m - 1))
//       mode 1: less a fitted signal offset Y = sum d / m, over m - 2
//       mode 2: less the least-squares fit d = Y2 + X*s (X a radial shift in
//               cm, Y2 a signal offset), over m - 3.
//
// Inputs that no sound rule handles are refused with a MatchRefusal (its text
// is meant for the user): fewer than five points in any cut (the reference's
// included), a scan that does not reach both ends of the reference span,
// equal radii filling a slope window, and a reference whose slope is the same
// at every point to within rounding (X and Y cannot then be told apart). Every step is checked:
// a number that would overflow raises error 6.
#pragma once

#include <string>

#include "core/errors.h"
#include "matching/match_state.h"

namespace kv {

// Fewest points a cut scan may have (the slope windows span five points).
inline constexpr int kMatchMinCut = 5;

// A matching that cannot be run on these scans and this range; the text says
// why, for the user.
class MatchRefusal : public RuntimeError {
public:
    explicit MatchRefusal(const std::string& text) : RuntimeError(err::InvalidCall, text) {}
};

// Unweighted least-squares line through points 0 to count - 1:
// xbar = sum x / N, Stt = sum (x - xbar)^2, slope = sum (x - xbar)*y / Stt,
// intercept = (sum y - slope * sum x) / N. Stt = 0 (all x equal) raises 11.
void FitStraightLine(const double* x, const double* y, int count, double& intercept, double& slope);

// The steps of a run, in order; each fills its part of `r` (see the header
// comment). `line1` and `line2` are the positions of the two range lines (cm,
// either order). r.m_Work must have been created by PrepareMatchSets.
void PrepareMatchSets(const MatchState& s, double line1, double line2, MatchResults& r);
void TrimToReferenceRange(const MatchState& s, MatchResults& r);
void CalcLocalSlopes(const MatchState& s, MatchResults& r);
void InterpolateToReference(int i, MatchResults& r);
void SumMatchTerms(int i, MatchResults& r);
// The three modes for scan i from the sums of SumMatchTerms.
void MatchModes(int i, MatchResults& r);

// The whole computation for the loaded series (at least two scans). Raises a
// MatchRefusal or another RuntimeError; `s` is not changed.
MatchResults ComputeMatching(const MatchState& s, double line1, double line2);

// The "Match Files" command's computation: on success the results replace
// s.results, the stage becomes Matched and true is returned; otherwise the
// reason is shown in a message and s is left as it was.
bool RunMatching(MatchState& s, double line1, double line2);

}  // namespace kv
