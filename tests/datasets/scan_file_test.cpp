#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "datasets/scan_file.h"
#include "tests/support/kv_test.h"
#include "tests/support/unusual_files.h"

namespace {

using kv::scan::Code;
using kvtest::KvTest;
namespace scan = kv::scan;

class ScanFileTest : public KvTest {};

std::string Fixture(const std::string& name) { return std::string(KV_TEST_DATA_DIR) + "/" + name; }

const scan::Window kWide{0.0f, 100.0f};
const std::string kHeader = "R 2 20.0 42000   12345 1.2345E+0 280 1";

TEST_F(ScanFileTest, LinesEndAtCrLfLoneCrOrLoneLfAndALastLineNeedsNoEnd)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
        {"last", {"last"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan::SplitLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(ScanFileTest, DataLinesInEveryLayoutGiveTheRightValuesAndSigns)
{
    struct Case {
        std::string line;
        double v, signal, third;
    };
    const Case cases[] = {
        // Three-digit exponents: signal sign in column 12.
        {"   6.5000  -2.50000E-001    1.00000E+000", 6.5, -0.25, 1.0},
        {"   6.5000   2.50000E-001   -1.00000E+000", 6.5, 0.25, -1.0},
        // Four-digit exponents: the sign moves into column 11, inside the radius field.
        {"   6.6120 -2.30000E-0003   1.61000E-0002", 6.612, -2.3e-3, 1.61e-2},
        {"   6.6120  2.30000E-0003  -1.61000E-0002", 6.612, 2.3e-3, -1.61e-2},
        // Typed by hand: two numbers (third column 1.0), tabs, other spacing.
        {"6.1 0.2", 6.1, 0.2, 1.0},
        {"6.1\t-0.2\t0", 6.1, -0.2, 1.0},
        {"  6.30 0.40 -1", 6.3, 0.4, -1.0},
        {"6.4D0 5D-1", 6.4, 0.5, 1.0},
        // Neither two nor three numbers: the fixed columns.
        {"   6.5000   2.50000E-001    3.00000E+000 note", 6.5, 0.25, 3.0},
        {"   6.5000   2.50000E-001    0.00000E+000", 6.5, 0.25, 1.0},
        {"6.5", 6.5, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        const auto d = scan::ReadDataLine(scan::LineBuffer(c.line));
        EXPECT_DOUBLE_EQ(d.v, c.v) << c.line;
        EXPECT_DOUBLE_EQ(d.signal, c.signal) << c.line;
        EXPECT_DOUBLE_EQ(d.third, c.third) << c.line;
    }
}

TEST_F(ScanFileTest, ThreeDigitFileWithCrLf)
{
    scan::ScanData d;
    const auto r = scan::read(Fixture("00012.RA1"), kWide, d);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(kv::Trim(d.comment), "Absorbance scan, cell 2, three-digit exponents");
    EXPECT_EQ(d.comment.size(), 256u);
    EXPECT_EQ(kv::Trim(d.header.str()), kHeader);
    ASSERT_EQ(d.points.size(), 12u);
    EXPECT_DOUBLE_EQ(d.points[0].v, 5.8);
    EXPECT_DOUBLE_EQ(d.points[0].signal, 0.1);
    EXPECT_DOUBLE_EQ(d.points[3].signal, -0.25);  // negative signal
    EXPECT_DOUBLE_EQ(d.points[5].third, -1.0);    // deleted point keeps its sign
    EXPECT_DOUBLE_EQ(d.points[7].third, 1.0);     // zero third column
    EXPECT_DOUBLE_EQ(d.points[11].v, 6.9);
}

TEST_F(ScanFileTest, FourDigitFileWithLfAndNoFinalLineEnd)
{
    scan::ScanData d;
    ASSERT_TRUE(scan::read(Fixture("40001.IP2"), kWide, d).ok());
    ASSERT_EQ(d.points.size(), 11u);
    EXPECT_DOUBLE_EQ(d.points[0].signal, -2.3e-3);
    EXPECT_DOUBLE_EQ(d.points[2].third, -2e-2);
    EXPECT_DOUBLE_EQ(d.points[7].v, 6.612);
    EXPECT_DOUBLE_EQ(d.points[7].signal, -2.3e-3);
    EXPECT_DOUBLE_EQ(d.points[10].v, 6.9);  // the last line, without a line end
    EXPECT_DOUBLE_EQ(d.points[10].signal, 8.75);
}

TEST_F(ScanFileTest, HandTypedFileWithLoneCrSkipsEmptyLines)
{
    scan::ScanData d;
    ASSERT_TRUE(scan::read(Fixture("sample.dat"), kWide, d).ok());
    ASSERT_EQ(d.points.size(), 10u);  // the empty line is no point at radius 0
    for (const auto& p : d.points) EXPECT_GT(p.v, 5.9);
    EXPECT_DOUBLE_EQ(d.points[1].signal, 0.2);
    EXPECT_DOUBLE_EQ(d.points[3].third, -1.0);
}

TEST_F(ScanFileTest, WindowEndsAreTakenInSinglePrecision)
{
    std::string text = "c\r\n" + kHeader + "\r\n";
    for (const char* r : {"6.03", "6.2", "6.34", "6.35"}) text += std::string(r) + " 1.0\r\n";
    scan::ScanData a, b;
    ASSERT_TRUE(scan::parse(text, {6.03f, 6.34f}, a).ok());
    ASSERT_TRUE(scan::parse(text, {6.34f, 6.65f}, b).ok());
    EXPECT_EQ(a.points.size(), 3u);
    ASSERT_EQ(b.points.size(), 2u);
    EXPECT_DOUBLE_EQ(b.points[0].v, 6.34);  // 6.34 belongs to both windows
}

TEST_F(ScanFileTest, BadInputIsRefusedWithAReason)
{
    std::string two049 = "c\r\n" + kHeader + "\r\n";
    for (int i = 0; i < 2049; ++i) two049 += "6.5 1\r\n";
    struct Case {
        std::string bytes;
        Code code;
        std::string message;
    };
    const Case cases[] = {
        {"", Code::NoHeader, "the file has no header line (line 2)"},
        {"Absorbance sc", Code::NoHeader, "the file has no header line (line 2)"},  // cut in line 1
        {"only a comment\r\n", Code::NoHeader, "the file has no header line (line 2)"},
        {"comment\r\n6.0 0.1 1\r\n6.1 0.2 1\r\n", Code::NoHeader, "the file has no header line (line 2 holds data)"},
        {"c\r\n" + kHeader + std::string("\r\n6.0\0 1\r\n", 10), Code::Binary, "the file is a binary file"},
        {std::string("c\r\nR\x01\x02\x03\r\n", 10), Code::Binary, "the file is a binary file"},
        {"c\r\n" + kHeader + "\r\n6.0 1\r\n6.1 1E999\r\n", Code::NumberOutOfRange, "line 4 holds a number out of range"},
        {"c\r\n" + kHeader + "\r\n1E300 1\r\n", Code::NumberOutOfRange, "line 3 holds a number out of range"},
        {two049, Code::TooManyPoints, "more than 2048 points lie inside the radius window"},
    };
    for (const auto& c : cases) {
        scan::ScanData d;
        d.comment = "untouched";
        const auto r = scan::parse(c.bytes, kWide, d);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(d.comment, "untouched");
    }
    EXPECT_EQ(scan::read(Fixture("comment_only.RA1"), kWide, *std::make_unique<scan::ScanData>()).code, Code::NoHeader);
    EXPECT_EQ(scan::read(Fixture("no such file"), kWide, *std::make_unique<scan::ScanData>()).code, Code::Unreadable);
    EXPECT_EQ(scan::read(Fixture(""), kWide, *std::make_unique<scan::ScanData>()).code, Code::Unreadable);  // a folder
    const std::string big = kvtest::MakeTempDir() + "/big.RA1";
    kvtest::WriteFileText(big, "c\r\n");
    std::filesystem::resize_file(big, scan::kMaxFileBytes + 1);
    const auto r = scan::read(big, kWide, *std::make_unique<scan::ScanData>());
    EXPECT_EQ(r.code, Code::TooLarge);
    EXPECT_EQ(r.message, "the file is too large for a scan file");
}

// A scan chosen in the data window that is a pipe, a device or a socket is
// refused at once, by the whole read and by the header's.
TEST_F(ScanFileTest, AFileThatIsNoRegularFileIsRefusedAtOnce)
{
    kvtest::ForEachSpecialFile(kvtest::MakeTempDir(), ".RA1", [](const kvtest::SpecialFile& f) {
        const auto r = scan::read(f.path, kWide, *std::make_unique<scan::ScanData>());
        EXPECT_EQ(r.code, Code::Unreadable);
        EXPECT_EQ(r.message, "the file could not be read (not a regular file)");
        std::string line1, line2;
        EXPECT_EQ(scan::readHead(f.path, line1, line2).message, r.message);
    });
}

TEST_F(ScanFileTest, LimitsThatStillRead)
{
    // 2047 points, one outside the window, a huge signal as point 2048, and
    // the end-of-file mark of old editors.
    std::string text = "c\r\n" + kHeader + "\r\n";
    for (int i = 0; i < 2047; ++i) text += "6.5 1\r\n";
    text += "9.0 1\r\n6.6 1E300 1\r\n\x1A";
    scan::ScanData d;
    const auto r = scan::parse(text, {6.0f, 7.0f}, d);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(d.points.size(), 2048u);
    EXPECT_DOUBLE_EQ(d.points.back().signal, 1e300);
}

TEST_F(ScanFileTest, LinesLongerThan256CharactersAreCut)
{
    const std::string longHeader = kHeader + std::string(300, ' ') + "X";
    const std::string longData = "   6.5000   2.50000E-001    1.00000E+000" + std::string(250, ' ') + "7 7 7 7";
    scan::ScanData d;
    ASSERT_TRUE(scan::parse("c\r\n" + longHeader + "\r\n" + longData + "\r\n", kWide, d).ok());
    EXPECT_EQ(d.header.str(), scan::LineBuffer(kHeader));
    ASSERT_EQ(d.points.size(), 1u);
    EXPECT_DOUBLE_EQ(d.points[0].signal, 0.25);
    EXPECT_EQ(d.lastLine.size(), 256u);
}

TEST_F(ScanFileTest, HeaderFields)
{
    const auto h = scan::ReadHeaderFields(scan::LineBuffer(kHeader), scan::FileKind::Scan);
    EXPECT_EQ(h.runSpeed, 42000);
    EXPECT_EQ(h.temperature, 20.0f);
    EXPECT_EQ(h.wavelength, 280);
    const auto s = scan::ReadHeaderFields(scan::LineBuffer("R 1 20.0 42000"), scan::FileKind::Scan);
    EXPECT_EQ(s.wavelength, 0);  // a header shorter than 36 characters
    const auto e = scan::ReadHeaderFields(scan::LineBuffer("E 1            1234567 280"),
                                          scan::FileKind::Electrophoresis);
    EXPECT_EQ(e.runSpeed, 1);
    EXPECT_EQ(e.temperature, 20.0f);
    EXPECT_EQ(e.wavelength, 280);
    EXPECT_THROW(scan::ReadHeaderFields(scan::LineBuffer("R 1 20.0 9E+99"), scan::FileKind::Scan),
                 kv::RuntimeError);
}

TEST_F(ScanFileTest, DataLinesAreWrittenInTheScanLayout)
{
    struct Case {
        double r, y, t;
        std::string line;
    };
    const Case cases[] = {
        {6.5, 0.25, 1.0, "   6.5000   2.50000E-001    1.00000E+000"},
        {6.5, -0.25, 1.0, "   6.5000  -2.50000E-001    1.00000E+000"},
        {6.5, 0.25, -1.0, "   6.5000   2.50000E-001   -1.00000E+000"},
        {6.5, 0.0, 1.0, "   6.5000   0.00000E+000    1.00000E+000"},
        {5.99996, 1234567.0, 0.016, "   6.0000   1.23457E+006    1.60000E-002"},
        {12.25, 9.999996e-5, 2.0, "   12.2500   1.00000E-004    2.00000E+000"},
    };
    for (const auto& c : cases) EXPECT_EQ(scan::FormatDataLine(c.r, c.y, c.t), c.line);
}

TEST_F(ScanFileTest, WrittenFileReadsBackWithTheSamePoints)
{
    const std::vector<scan::PointOut> pts = {{5.9, 0.125, 1.0}, {6.0, -0.25, -1.0}, {6.1, 1.5e-7, 0.0161}};
    const std::string bytes = scan::serialize("comment :: /data/x.RA1", kHeader, pts);
    EXPECT_EQ(bytes.substr(0, 258), scan::LineBuffer("comment :: /data/x.RA1") + "\r\n");
    scan::ScanData d;
    ASSERT_TRUE(scan::parse(bytes, kWide, d).ok());
    EXPECT_EQ(d.header.str(), scan::LineBuffer(kHeader));
    ASSERT_EQ(d.points.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_DOUBLE_EQ(d.points[i].v, pts[i].radius);
        EXPECT_DOUBLE_EQ(d.points[i].signal, pts[i].signal);
        EXPECT_DOUBLE_EQ(d.points[i].third, pts[i].third);
    }
}

TEST_F(ScanFileTest, WritingReplacesAFileOnlyWhenComplete)
{
    namespace fs = std::filesystem;
    const std::string dir = kvtest::MakeTempDir();
    const std::string path = dir + "/set.dat";
    kvtest::WriteFileText(path, "old");
    ASSERT_TRUE(scan::writeReplacing(path, "new").ok());
    EXPECT_EQ(kvtest::ReadFileText(path), "new");
    const auto r = scan::writeReplacing(dir + "/missing/set.dat", "x");
    EXPECT_EQ(r.code, Code::WriteFailed);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

}  // namespace
