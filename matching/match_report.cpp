#include "matching/match_report.h"

#include <cmath>

#include "core/checked.h"
#include "core/format.h"
#include "core/path_text.h"

namespace kv {

namespace {

constexpr const char* kSignedSci = " 0.00E+00;-0.00E+00";  // same width for both signs
constexpr const char* kSci = " 0.00E+00";

double Hours(std::int32_t seconds)
{
    return Div(seconds, 3600.0);
}

std::string Row(const MatchState& s, int i)
{
    const MatchResults& r = s.results;
    const std::string gap(3, ' ');
    return Format(i + 1, " 000 :") + gap + PathText(s.files.at(static_cast<std::size_t>(i))) + gap +
           Format(Hours(r.m_ScanTimes(i)), "000.000") + gap + Format(r.m_RMS(kNoOffsets, i), kSci) + gap +
           Format(r.m_RMS(kYOffset, i), kSci) + gap + Format(r.m_YOffset(0, i), kSignedSci) + gap +
           Format(r.m_RMS(kXAndYOffset, i), kSci) + gap + Format(r.m_YOffset(1, i), kSignedSci) + gap +
           Format(r.m_XOffset(i), kSignedSci);
}

}  // namespace

std::vector<std::string> MatchReportLines(const MatchState& s, const std::string& date, const std::string& time)
{
    const MatchResults& r = s.results;
    const int n = r.scanCount();
    const int ref = n - 1;
    const MatchWorkRec& refCut = r.m_Work(ref);
    std::vector<std::string> lines = {
        "",
        "",
        "Matching Files :: " + date + ", " + time,
        "Current Directory :: " + PathText(s.folder),
        "Reference File :: " + PathText(s.files.at(static_cast<std::size_t>(ref))),
        "Fitting Range :: " + Format(refCut.radius(0), "#.#### to ") + Format(refCut.radius(refCut.count - 1), "#.####"),
        " ",
        std::string(33, ' ') + "RMS w/" + std::string(6, ' ') + "RMS w/" + std::string(18, ' ') + "RMS w/",
        "  #      Filename   Time(hrs)  No Offsets   Y-Offset    Y-Offset   X&Y Offsets  Y-Offset    X-Offset",
    };
    for (int i = 0; i < ref; ++i) lines.push_back(Row(s, i));
    // One appended line break after the rows: two empty lines.
    lines.push_back("");
    lines.push_back("");
    return lines;
}

std::string MatchModeTitle(int mode)
{
    switch (mode) {
    case kNoOffsets: return "Matched Using No Offsets";
    case kYOffset: return "Matched Using Y Offset Only";
    case kXAndYOffset: return "Matched Using Both X & Y Offsets";
    default: Raise(err::Subscript);
    }
}

std::pair<double, double> RangeWithMargin(double lo, double hi)
{
    constexpr double kMargin = 0.05;
    double pad = (hi - lo) * kMargin;
    if (!(pad > 0)) pad = lo == 0 ? 1.0 : std::abs(lo) * kMargin;
    return {lo - pad, hi + pad};
}

std::vector<std::pair<double, double>> MatchRmsPoints(const MatchResults& r, int mode)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i + 1 < r.scanCount(); ++i) points.emplace_back(Hours(r.m_ScanTimes(i)), r.m_RMS(mode, i));
    return points;
}

}  // namespace kv
