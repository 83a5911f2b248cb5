// The chart stream: every property survives a round trip; what is not a
// stream is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/errors.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "tests/platform/test_support.h"
#include "tests/support/kv_test.h"

namespace {

using namespace kv::chart;

// A chart in which every field differs from its default.
ChartModel FullModel()
{
    ChartModel m;
    m.titleLines = {"(3) Scan \xE9 1 : Data Plot", "second line"};
    m.titleVisible = false;
    m.titleFont = {"DejaVu Serif", 12.5, true, true, MakeRgb(1, 2, 3)};
    m.titleAlign = TitleAlign::Left;
    m.bottom.title = "Radius (cm)";
    m.bottom.titleFont = {"DejaVu Sans", 9.75, true, false, kRed};
    m.bottom.labelFont = {"DejaVu Sans Mono", 8, false, true, kBlue};
    m.bottom.labelFormat = "#,##0.00";
    m.bottom.automatic = false;
    m.bottom.minimum = 5.9;
    m.bottom.maximum = 7.25;
    m.left.title = "Concentration";
    m.left.labelFormat = "0.00E+00";
    m.left.startPercent = 0;
    m.left.endPercent = 70;
    m.left.visible = false;
    m.custom.visible = true;
    m.custom.startPercent = 70;
    m.custom.endPercent = 100;
    m.custom.title = "residuals";
    m.legendVisible = true;
    m.legendTextInSeriesColor = true;
    m.printMargins = {10, 31, 12, 29};
    m.background = MakeRgb(250, 240, 230);
    m.zoomEnabled = true;
    Series a;
    a.kind = SeriesKind::Point;
    a.title = "total";
    a.active = false;
    a.color = kGreen;
    a.marker = Marker::DiagCross;
    a.markerSize = 2;
    a.axis = VAxis::Custom;
    a.points = {{6.0, 0.5, kRed}, {6.1, -1e-300, kBlue}, {6.2, 1e300, -1}};
    Series b;
    b.kind = SeriesKind::Line;
    b.marker = Marker::None;
    b.lineWidth = 3;
    b.xOrdered = true;
    b.points = {{7.0, 1.0, kNavy}};
    Series empty;
    empty.kind = SeriesKind::Line;
    m.series = {a, b, empty};
    m.colorLines = {{6.05, false, false, kGray, 2, false}, {6.9, true, true, kGreen, 1, true}};
    return m;
}

std::vector<std::uint8_t> Bytes(const ChartModel& m) { return WriteChartStream(m); }

int RefusalNumber(const std::vector<std::uint8_t>& bytes)
{
    return kvtest::ErrorNumber([&] { ReadChartStream(bytes); });
}

TEST(ChartStream, EveryPropertySurvivesTheRoundTrip)
{
    ChartModel m = FullModel();
    EXPECT_EQ(ReadChartStream(Bytes(m)), m);
    EXPECT_EQ(ReadChartStream(Bytes(ChartModel())), ChartModel());
}

TEST(ChartStream, BeginsWithMagicAndVersion)
{
    auto b = Bytes(ChartModel());
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KVCH");
    EXPECT_EQ(b[4] | (b[5] << 8), kStreamVersion);
}

TEST(ChartStream, EveryShortenedStreamIsRefused)
{
    auto b = Bytes(FullModel());
    for (std::size_t n = 0; n < b.size(); ++n)
        EXPECT_EQ(RefusalNumber(std::vector<std::uint8_t>(b.begin(), b.begin() + n)), 5) << "length " << n;
}

// Offsets into the stream of a small known chart: magic 4, version 2, then
// title-line count (u32) at 6.
TEST(ChartStream, DamagedStreamsAreRefused)
{
    ChartModel m;
    m.series.resize(1);
    m.series[0].points = {{1, 2, 3}};
    const auto good = Bytes(m);
    // Offset of the series count: everything before it has a known size.
    ChartModel noSeries = m;
    noSeries.series.clear();
    noSeries.colorLines.clear();
    // The stream ends with the series count, the colour-line count and four print margins.
    const std::size_t seriesCountAt = Bytes(noSeries).size() - 8 - 32;
    const std::size_t pointCountAt = good.size() - 4 - 20 - 4 - 32;  // points count, one point, colour-line count

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    auto putU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"unknown version", [](auto& b) { b[4] = 99; }},
        {"absurd title-line count", [&](auto& b) { putU32(b, 6, 0xFFFFFFFFu); }},
        {"absurd series count", [&](auto& b) { putU32(b, seriesCountAt, 5000000u); }},
        {"point count beyond the bytes", [&](auto& b) { putU32(b, pointCountAt, 2u); }},
        {"switch neither 0 nor 1", [](auto& b) { b[10] = 2; }},  // titleVisible
        {"series kind out of range", [&](auto& b) { b[seriesCountAt + 4] = 7; }},
        {"number not finite",
         [&](auto& b) {
             double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[pointCountAt + 4], &nan, 8);
         }},
        {"bytes after the end", [](auto& b) { b.push_back(0); }},
    };
    ASSERT_EQ(RefusalNumber(good), 0);
    for (const auto& c : cases) {
        auto b = good;
        c.damage(b);
        EXPECT_EQ(RefusalNumber(b), 5) << c.what;
    }
}

TEST(ChartStream, AChartThatCouldNotBeReadBackIsNotWritten)
{
    ChartModel m;
    m.series.resize(1);
    m.series[0].points = {{1.0, std::numeric_limits<double>::infinity(), kRed}};
    EXPECT_EQ(kvtest::ErrorNumber([&] { WriteChartStream(m); }), kv::err::Overflow);
}

TEST(ChartStream, AbsurdSizesAreRefused)
{
    const std::function<void(ChartModel&)> damages[] = {
        [](ChartModel& m) { m.titleFont.size = 1e9; },
        [](ChartModel& m) { m.left.labelFont.size = 0; },
        [](ChartModel& m) { m.series.resize(1), m.series[0].markerSize = -1; },
        [](ChartModel& m) { m.colorLines.resize(1), m.colorLines[0].penWidth = 1000; },
        [](ChartModel& m) { m.printMargins.left = 60, m.printMargins.right = 40; },
    };
    for (std::size_t d = 0; d < std::size(damages); ++d) {
        ChartModel m;
        damages[d](m);
        EXPECT_EQ(RefusalNumber(Bytes(m)), 5) << "case " << d;
    }
}

class ChartControlStream : public kvtest::KvTest, private kvtest::WithApp {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
    }
};

TEST_F(ChartControlStream, AChartLoadedFromAnotherChartsStreamIsTheSameChart)
{
    kv::ChartControl a, b;
    a.SetModel(FullModel());
    a.SetTitleText("Graph # 1 :: Scan 1");
    b.LoadFromStream(a.SaveToStream());
    EXPECT_EQ(b.model(), a.model());
    EXPECT_EQ(b.TitleLine0(), "Graph # 1 :: Scan 1");
    EXPECT_EQ(b.PointColor(0, 1), kBlue);
}

TEST_F(ChartControlStream, ARefusedStreamLeavesTheChartAsItWas)
{
    kv::ChartControl c;
    c.SetModel(FullModel());
    auto bytes = c.SaveToStream();
    bytes.resize(bytes.size() - 3);
    EXPECT_THROW(c.LoadFromStream(bytes), kv::RuntimeError);
    EXPECT_EQ(c.model(), FullModel());
}

}  // namespace
