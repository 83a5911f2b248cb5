#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matching/match_report.h"

namespace {

using Lines = std::vector<std::string>;

// A run of three scans set by hand: the report only formats what it finds.
kv::MatchState ThreeScans()
{
    kv::MatchState s;
    s.m_ScanCount = 3;
    s.folder = "/data/run 7";
    s.files = {"S01.RA1", "S02.RA1", "S03.RA1"};
    kv::MatchResults& r = s.results;
    r.m_Work.ReDim(0, 2);
    r.m_Work(2).count = 40;
    r.m_Work(2).radius(0) = 6.1;
    r.m_Work(2).radius(39) = 7.05;
    r.m_ScanTimes.ReDim(0, 2);
    r.m_ScanTimes(0) = 5400;
    r.m_ScanTimes(1) = 86399;
    r.m_ScanTimes(2) = 90000;
    r.m_RMS.ReDim(0, 2, 0, 1);
    r.m_YOffset.ReDim(0, 1, 0, 1);
    r.m_XOffset.ReDim(0, 1);
    const double rms[3][2] = {{0.5, 0.0}, {1.234e-3, 9.995e-5}, {0.0, 1.5e-12}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) r.m_RMS(k, i) = rms[k][i];
    r.m_YOffset(0, 0) = -0.25;
    r.m_YOffset(0, 1) = 0.0;
    r.m_YOffset(1, 0) = 3.21e-2;
    r.m_YOffset(1, 1) = -1.0e-100;
    r.m_XOffset(0) = 0.00125;
    r.m_XOffset(1) = -0.0049999;
    return s;
}

TEST(MatchReport, TheTextOfARun)
{
    const Lines expected = {
        "",
        "",
        "Matching Files :: 12/12/2026, 14:30:05",
        "Current Directory :: /data/run 7",
        "Reference File :: S03.RA1",
        "Fitting Range :: 6.1 to 7.05",
        " ",
        "                                 RMS w/      RMS w/                  RMS w/",
        "  #      Filename   Time(hrs)  No Offsets   Y-Offset    Y-Offset   X&Y Offsets  Y-Offset    X-Offset",
        " 001 :   S01.RA1   001.500    5.00E-01    1.23E-03   -2.50E-01    0.00E+00    3.21E-02    1.25E-03",
        " 002 :   S02.RA1   024.000    0.00E+00    1.00E-04    0.00E+00    1.50E-12   -1.00E-100   -5.00E-03",
        "",
        "",
    };
    EXPECT_EQ(kv::MatchReportLines(ThreeScans(), "12/12/2026", "14:30:05"), expected);
}

TEST(MatchReport, TwoScansGiveOneRowAndWholeRadiiKeepTheirPoint)
{
    kv::MatchState s = ThreeScans();
    s.files = {"a", "b"};
    kv::MatchResults& r = s.results;
    r.m_Work.ReDim(0, 1);
    r.m_Work(1).count = 5;
    r.m_Work(1).radius(0) = 6.0;
    r.m_Work(1).radius(4) = 7.00004;
    const Lines lines = kv::MatchReportLines(s, "d", "t");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[4], "Reference File :: b");
    EXPECT_EQ(lines[5], "Fitting Range :: 6. to 7.");
    EXPECT_EQ(lines[9].substr(0, 13), " 001 :   a   ");
    EXPECT_EQ(lines[10], "");
}

// The folder and file names as the file system spells them ("Läufe 测试",
// "Lauf 1 ½.RA1"): written in the report's text as the log shows them.
TEST(MatchReport, NamesBeyondLatinOneAreWrittenSoThatTheyReadBack)
{
    kv::MatchState s = ThreeScans();
    s.folder = "/data/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";
    s.files = {"\xE6\xB5\x8B" "1.RA1", "S02.RA1", "Lauf 1 \xC2\xBD.RA1"};
    const Lines lines = kv::MatchReportLines(s, "d", "t");
    EXPECT_EQ(lines[3], "Current Directory :: /data/L\xE4ufe \\u27979?\\u35797?");
    EXPECT_EQ(lines[4], "Reference File :: Lauf 1 \xBD.RA1");
    EXPECT_EQ(lines[9].substr(0, 25), " 001 :   \\u27979?1.RA1   ");
}

TEST(MatchReport, TheRmsCharts)
{
    EXPECT_EQ(kv::MatchModeTitle(0), "Matched Using No Offsets");
    EXPECT_EQ(kv::MatchModeTitle(1), "Matched Using Y Offset Only");
    EXPECT_EQ(kv::MatchModeTitle(2), "Matched Using Both X & Y Offsets");
    EXPECT_EQ(std::string(kv::kMatchChartLeadLine), " ");
    const auto points = kv::MatchRmsPoints(ThreeScans().results, 1);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], std::make_pair(1.5, 1.234e-3));
    EXPECT_EQ(points[1], std::make_pair(86399 / 3600.0, 9.995e-5));
}

}  // namespace
