#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "matching/match_reader.h"
#include "tests/support/kv_test.h"
#include "tests/support/unusual_files.h"

namespace {

using kv::MatchReadCode;
using kvtest::KvTest;

const std::string kData = KV_TEST_DATA_DIR;
const std::string kHeader2 = "R 1 20.0 45000   12345 0.114E+12 280 1";

std::string DataLine(double r, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%11.4f%15.5f%12.5f", r, v, 0.005);
    return buf;
}

// A scan text with `points` data lines joined by `eol`.
std::string ScanText(int points, const std::string& eol = "\r\n", const std::string& header2 = kHeader2)
{
    std::string s = "description" + eol + header2 + eol;
    for (int k = 0; k < points; ++k) s += DataLine(5.9 + 0.01 * k, 0.5 + 0.1 * k) + eol;
    return s;
}

// Every data line followed by an empty line, a line of blanks and a line with a tab.
std::string BlankLinesBetweenPoints()
{
    std::string s = "description\r\n" + kHeader2 + "\r\n";
    for (int k = 0; k < 10; ++k) s += DataLine(5.9 + 0.01 * k, 0.5 + 0.1 * k) + "\r\n\r\n   \r\n\t\r\n";
    return s;
}

void ExpectTenPoints(const kv::MatchScanRec& rec)
{
    EXPECT_EQ(rec.time, 12345);
    ASSERT_EQ(rec.count, 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(rec.radius(k), 5.9 + 0.01 * k) << k;
        EXPECT_DOUBLE_EQ(rec.value(k), 0.5 + 0.1 * k) << k;
    }
}

TEST(MatchReader, ReadsTheTimeAndTheTwoColumnsOfAScanFile)
{
    kv::MatchScanRec rec;
    const auto r = kv::ReadMatchScan(kData + "/ten_points.RA1", false, rec);
    EXPECT_EQ(r.code, MatchReadCode::Ok);
    EXPECT_EQ(r.message, "");
    ExpectTenPoints(rec);
}

TEST(MatchReader, EmptyDataLinesAndTrailingLineEndsAreNoPoints)
{
    // LF line ends, an empty and a blank line among the points, three line
    // ends after the last point.
    kv::MatchScanRec rec;
    EXPECT_EQ(kv::ReadMatchScan(kData + "/spaced_lf.RA1", false, rec).code, MatchReadCode::Ok);
    ExpectTenPoints(rec);
}

TEST(MatchReader, EveryKindOfLineEndGivesTheSameScan)
{
    const std::string crlf = ScanText(10);
    std::string noFinalEnd = crlf;
    noFinalEnd.resize(noFinalEnd.size() - 2);
    std::string mixed = "description\r" + kHeader2 + "\n";
    for (int k = 0; k < 10; ++k) mixed += DataLine(5.9 + 0.01 * k, 0.5 + 0.1 * k) + (k % 3 == 0 ? "\r" : k % 3 == 1 ? "\n" : "\r\n");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"CR LF", crlf},
        {"LF", ScanText(10, "\n")},
        {"CR", ScanText(10, "\r")},
        {"mixed", mixed},
        {"no line end after the last point", noFinalEnd},
        {"blank lines between points", BlankLinesBetweenPoints()},
    };
    for (const auto& c : cases) {
        kv::MatchScanRec rec;
        EXPECT_EQ(kv::ParseMatchScan(c.text, false, rec).code, MatchReadCode::Ok) << c.what;
        ExpectTenPoints(rec);
    }
}

TEST(MatchReader, TheHeaderLinesAreTakenAsTheyStand)
{
    // An empty description line is still line 1: the header is line 2.
    kv::MatchScanRec rec;
    EXPECT_EQ(kv::ParseMatchScan("\r\n" + ScanText(10).substr(13), false, rec).code, MatchReadCode::Ok);
    ExpectTenPoints(rec);
}

TEST(MatchReader, TheTimeField)
{
    const struct {
        std::string header2;
        bool electrophoresis;
        int time;
    } cases[] = {
        {"R 1 20.0 45000  012345 0.114E+12", false, 12345},  // a blank, then 012345 in columns 16-22
        {"R 1 20.0 45000         0.114E+12", false, 0},      // a blank field
        {"R 1 20.0 45000", false, 0},                        // no field at all
        {"R 1 20.0 45000 12345.5", false, 12346},            // halves to the even neighbour
        {"R 1 20.0 45000 12346.5", false, 12346},
        {"R 1 20.0 45000 1 2 3 4", false, 1234},             // blanks inside are skipped
        {"R 1 20.0 4500099999999", false, 9999999},          // only columns 16-22
        {"R 1 20.0 450 1234567890", true, 1234567890},       // electrophoresis: columns 14-23
        {"R 1 20.0 450 1234567890", false, 3456789},
    };
    for (const auto& c : cases) {
        kv::MatchScanRec rec;
        EXPECT_EQ(kv::ParseMatchScan(ScanText(10, "\r\n", c.header2), c.electrophoresis, rec).code,
                  MatchReadCode::Ok)
            << c.header2;
        EXPECT_EQ(rec.time, c.time) << c.header2;
    }
}

TEST(MatchReader, TheColumnsAreFixed)
{
    // A free-form line is read by columns: "6.0 0.5" lies wholly in the radius
    // field (blanks skipped: "6.00.5" reads 6.0) and the signal field is blank.
    std::string text = ScanText(9) + "6.0 0.5\r\n";
    kv::MatchScanRec rec;
    ASSERT_EQ(kv::ParseMatchScan(text, false, rec).code, MatchReadCode::Ok);
    EXPECT_EQ(rec.radius(9), 6.0);
    EXPECT_EQ(rec.value(9), 0.0);
    // Only the first 256 characters of a line are kept, which hold every column.
    text = ScanText(9) + DataLine(6.0, 1.5) + std::string(100000, 'x') + "\r\n";
    ASSERT_EQ(kv::ParseMatchScan(text, false, rec).code, MatchReadCode::Ok);
    EXPECT_EQ(rec.value(9), 1.5);
}

TEST(MatchReader, PointCountLimits)
{
    const struct {
        int points;
        MatchReadCode code;
        const char* message;
    } cases[] = {
        {9, MatchReadCode::TooFewPoints, "it has fewer than 10 points"},
        {10, MatchReadCode::Ok, ""},
        {2048, MatchReadCode::Ok, ""},
        {2049, MatchReadCode::TooManyPoints, "it has more than 2048 points"},
    };
    for (const auto& c : cases) {
        kv::MatchScanRec rec;
        rec.time = -7;
        const auto r = kv::ParseMatchScan(ScanText(c.points), false, rec);
        EXPECT_EQ(r.code, c.code) << c.points;
        EXPECT_EQ(r.message, c.message) << c.points;
        if (c.code == MatchReadCode::Ok) {
            EXPECT_EQ(rec.count, c.points);
            EXPECT_DOUBLE_EQ(rec.value(c.points - 1), 0.5 + 0.1 * (c.points - 1));
        } else {
            EXPECT_EQ(rec.time, -7) << "a refused scan leaves the record alone";
        }
    }
}

TEST(MatchReader, BadFiles)
{
    const std::string dir = kvtest::MakeTempDir();
    const struct {
        std::string path;
        MatchReadCode code;
        std::string message;
    } cases[] = {
        {kData + "/nine_points.RA1", MatchReadCode::TooFewPoints, "it has fewer than 10 points"},
        {kData + "/one_line.RA1", MatchReadCode::NoHeader, "it has no header line"},
        {dir + "/missing.RA1", MatchReadCode::CannotOpen, "File not found"},
        {dir, MatchReadCode::CannotOpen, "Path/File access error"},
        {"/dev/zero", MatchReadCode::CannotOpen, "not a regular file"},  // would never end
    };
    for (const auto& c : cases) {
        kv::MatchScanRec rec;
        const auto r = kv::ReadMatchScan(c.path, false, rec);
        EXPECT_EQ(r.code, c.code) << c.path;
        EXPECT_EQ(r.message, c.message) << c.path;
    }
    const struct {
        std::string text;
        MatchReadCode code;
        std::string message;
    } texts[] = {
        {"", MatchReadCode::NoHeader, "it has no header line"},
        {ScanText(10, "\r\n", "R 1 20.0 45000    1E99"), MatchReadCode::OutOfRange, "the time on line 2 is out of range"},
        {ScanText(4) + "     1E999\r\n" + ScanText(10).substr(13 + kHeader2.size() + 2), MatchReadCode::OutOfRange,
         "a number on line 7 is out of range"},
    };
    for (const auto& c : texts) {
        kv::MatchScanRec rec;
        const auto r = kv::ParseMatchScan(c.text, false, rec);
        EXPECT_EQ(r.code, c.code) << c.text.substr(0, 60);
        EXPECT_EQ(r.message, c.message) << c.text.substr(0, 60);
    }
}

// A pipe, a device or a socket chosen for matching is refused at once.
TEST(MatchReader, AFileThatIsNoRegularFileIsRefusedAtOnce)
{
    kvtest::ForEachSpecialFile(kvtest::MakeTempDir(), ".RA1", [](const kvtest::SpecialFile& f) {
        kv::MatchScanRec rec;
        const auto r = kv::ReadMatchScan(f.path, false, rec);
        EXPECT_EQ(r.code, MatchReadCode::CannotOpen);
        EXPECT_EQ(r.message, "not a regular file");
    });
}

TEST(MatchReader, TheTenDigitTimeOverflowsALong)
{
    kv::MatchScanRec rec;
    const auto r = kv::ParseMatchScan(ScanText(10, "\r\n", "R 1 20.0 450 9999999999"), true, rec);
    EXPECT_EQ(r.code, MatchReadCode::OutOfRange);
    EXPECT_EQ(r.message, "the time on line 2 is out of range");
}

TEST(MatchReader, ACrLfPairSplitAcrossReadsIsOneLineEnd)
{
    // The file is read in chunks of 64 KiB: the CR of line 1 is the last byte
    // of the first chunk and its LF the first byte of the second.
    const std::string path = kvtest::MakeTempDir() + "/split.RA1";
    kvtest::WriteFileText(path, std::string(65535, 'x') + ScanText(10).substr(11));
    kv::MatchScanRec rec;
    EXPECT_EQ(kv::ReadMatchScan(path, false, rec).code, MatchReadCode::Ok);
    ExpectTenPoints(rec);
}

}  // namespace
