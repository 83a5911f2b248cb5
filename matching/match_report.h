// The text of the matching report and the data of its RMS charts.
//
// Every run appends one block to the window's report box; each text below is
// appended followed by a line break. The block:
//   "", "", "Matching Files :: <date>, <time>"
//   "Current Directory :: <folder of the scans>"
//   "Reference File :: <name of the last scan>"
//   "Fitting Range :: <first> to <last reference radius>"   (#.####)
//   " "
//   the two column-title lines
//   one row per scan but the reference: number, name, time (h), RMS without
//   offsets, RMS and Y with a Y offset, RMS, Y and X with X and Y offsets
//   "", ""
// and then, for each offset mode, the line " " and a picture of the RMS chart
// of that mode (the window draws and pastes the pictures).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "matching/match_state.h"

namespace kv {

// The report lines of the last run (s.results), up to the charts. `date` and
// `time` are the current date and time in the user's forms.
std::vector<std::string> MatchReportLines(const MatchState& s, const std::string& date, const std::string& time);

// The line that stands above each chart picture.
inline constexpr const char* kMatchChartLeadLine = " ";

// Title of the RMS chart of an offset mode: "Matched Using No Offsets",
// "Matched Using Y Offset Only", "Matched Using Both X & Y Offsets".
std::string MatchModeTitle(int mode);

// Points of the RMS chart of a mode: (time in hours, RMS) of every scan but
// the reference, in scan order.
std::vector<std::pair<double, double>> MatchRmsPoints(const MatchResults& r, int mode);

// The axis range for values lo..hi with a margin of 5 % of the span on each
// side, so that the points at the extremes stand clear of the chart's frame;
// a single value gets 5 % of its size each side (1 when it is 0).
std::pair<double, double> RangeWithMargin(double lo, double hi);

}  // namespace kv
