// Experiment files: round trip, files laid out by hand (current and older
// layout), the conversions on reading, and every refusal leaving the open
// experiment as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "core/path_text.h"
#include <QImage>

#include "core/common.h"
#include "core/errors.h"
#include "mainwindow/experiment_file.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/zip/zip_archive.h"
#include "tests/platform/test_support.h"
#include "tests/support/file_permissions.h"
#include "tests/support/kv_test.h"
#include "tests/support/unusual_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

kv::DataSetRecord MakeSet(int k, int points)
{
    kv::DataSetRecord r;
    r.FileName = "scan" + std::to_string(k) + ".ra1";
    r.Folder = "/data/run" + std::to_string(k);
    r.Comment = "comment \xE9 " + std::to_string(k);
    r.Header = "header " + std::to_string(k) + (k == 2 ? " BL" : "");
    r.NumPoints = static_cast<std::int16_t>(points);
    r.RunSpeed = 20000 + k;
    r.Wavelength = static_cast<std::int16_t>(280 + k);
    r.Temperature = 20.5f + k;
    r.RefRadius = 6.9 + k / 100.0;
    r.RefConc = 0.5 * k;
    r.RefConc2 = 0.25 * k;
    r.Offset = -0.01 * k;
    r.ExtCoeff = 1.1;
    r.ExtCoeff2 = 1.2;
    r.Rbase = 7.1;
    r.Rmen = 6.8;
    for (int i = 0; i < points; ++i) {
        r.Radius.v[i] = 6.8 + i * 0.001;
        r.Signal.v[i] = std::exp(0.1 * i) / (k + 1);
        r.StdErr.v[i] = 0.01 * (i % 7 + 1);
        r.UsePoint.v[i] = i % 5 != 0;
    }
    r.ALoad = 0.3 * k;
    r.BLoad = 0.2 * k;
    r.Edited = k % 2;
    r.Reserved.v[1020] = 42.0 + k;  // kept even though unused
    return r;
}

void FillExperiment(int sets, int graphs)
{
    kv::gDataSetCount = sets;
    kv::gDataSets.ReDim(0, sets);  // with the loader's spare element
    for (int k = 0; k < sets; ++k) kv::gDataSets(k) = MakeSet(k, 10 + 100 * k);
    kv::gFitParams = {};
    kv::gFitParams.MWB = 45000;
    kv::gFitParams.LnK1 = 10;
    kv::gFitParams.LnK2 = 11;
    kv::gFitParams.LnK3 = 12;
    kv::gFitParams.Vbar = 0.72;
    kv::gFitParams.VbarB = 0.74;
    kv::gFitParams.Density = 1.003;
    kv::gFitParams.Spare.v[507] = 5;
    kv::gGraphCount = graphs;
    kv::gSavedGraphs.ReDim(0, std::max(graphs, 1) - 1);
    for (int g = 0; g < graphs; ++g) kv::gSavedGraphs(g) = Bytes(100 + g * 1000, static_cast<std::uint8_t>(g + 1));
}

const std::string kLogRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Courier New;}}\\f0\\fs20 Fit of run 7\\par {\\b MW} = 45000}";

// Memory that a refused open must leave alone.
struct Snapshot {
    int count = kv::gDataSetCount;
    kv::Array<kv::DataSetRecord> sets = kv::gDataSets;
    kv::FitParamsRecord fit = kv::gFitParams;
    int graphCount = kv::gGraphCount;
    kv::Array<kv::ChartStream> graphs = kv::gSavedGraphs;
    double vbar = kv::gVbar, vbarB = kv::gVbarB, density = kv::gDensity;
    bool operator==(const Snapshot&) const = default;
};

template <class T>
void Poke(Bytes& b, std::size_t at, T v)
{
    if (b.size() < at + sizeof(T)) b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &v, sizeof(T));
}

template <class T>
T Peek(const Bytes& b, std::size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

Bytes ChartFile(std::int16_t count) { return Bytes{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)}; }

std::string WriteArchive(const Bytes& data, const std::string& log = kLogRtf, const Bytes& charts = ChartFile(0))
{
    const std::string path = kvtest::MakeTempDir() + "/hand.exz";
    kv::WriteZip(path, {{"datafile.bin", data}, {"logfile.rtf", Bytes(log.begin(), log.end())}, {"chartfile.bin", charts}});
    return path;
}

// An archive of one stored member "datafile.bin" whose zip64 extra field
// declares 2^62 bytes (sizes) or an offset of 2^62, or whose directory entry
// defers its sizes to a zip64 field it does not hold: a file that exists but
// promises what it does not hold.
enum class Zip64Fault { HugeSize, HugeOffset, FieldMissing };
std::string Zip64Declaring(const std::string& path, Zip64Fault fault)
{
    const bool hugeOffset = fault == Zip64Fault::HugeOffset;
    const std::string name = "datafile.bin";
    const std::string data = "hello";
    const std::uint64_t huge = std::uint64_t{1} << 62;
    Bytes b;
    auto put = [&b](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto text = [&b](const std::string& t) { b.insert(b.end(), t.begin(), t.end()); };
    const std::uint32_t crc = 0x3610a686;  // CRC-32 of "hello"
    const std::uint64_t size = fault == Zip64Fault::HugeSize ? huge : data.size();
    // Local header with a zip64 extra field of both sizes.
    put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(20, 2), text(name);
    put(1, 2), put(16, 2), put(size, 8), put(size, 8), text(data);
    const std::size_t central = b.size();
    // Central entry: sizes and the local header's offset in its zip64 field.
    put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(28, 2), put(0, 2), put(0, 2), put(0, 2);
    put(0, 4), put(0xFFFFFFFF, 4), text(name);
    put(fault == Zip64Fault::FieldMissing ? 0x5455 : 1, 2), put(24, 2), put(size, 8), put(size, 8),
        put(hugeOffset ? huge : 0, 8);
    const std::size_t centralSize = b.size() - central;
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(centralSize, 4), put(central, 4), put(0, 2);
    kvtest::WriteFileText(path, std::string(b.begin(), b.end()));
    return path;
}

// An RTF log of n empty paragraphs (some 5 bytes each).
std::string ManyParagraphs(std::size_t n)
{
    std::string rtf = "{\\rtf1 ";
    for (std::size_t i = 1; i < n; ++i) rtf += "\\par ";
    return rtf + "}";
}

class ExperimentFileTest : private kvtest::WithApp, public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();  // gVbar 0.73, gDensity 1.0, ...
    }
    kv::RichTextBox log;
};

TEST_F(ExperimentFileTest, SavedExperimentReadsBackFieldByField)
{
    FillExperiment(3, 2);
    const std::string path = kvtest::MakeTempDir() + "/run7.exz";
    kv::SaveExperimentFile(path, {"/data/run7", 4, false, kLogRtf});
    EXPECT_EQ(kv::gFitParams.Model, 4.0);  // the model list's index stays in memory
    const Snapshot saved;

    // The archive: three members in their order, the records back to back.
    const auto members = kv::ReadZip(path);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "datafile.bin");
    EXPECT_EQ(members[1].name, "logfile.rtf");
    EXPECT_EQ(members[2].name, "chartfile.bin");
    EXPECT_EQ(members[0].data.size(), 4431u + 3 * 62316u);
    EXPECT_EQ(std::string(members[0].data.begin() + 8, members[0].data.begin() + 263), kv::FixedText<255>("/data/run7").str());
    EXPECT_EQ(members[2].data.size(), 2u + 2 * 12 + 100 + 1100);

    kv::ResetSharedState();
    kv::InitConstants();
    log.setPlainText("old log");
    const auto model = kv::ApplyExperiment(kv::ReadExperimentFile(path), &log);
    EXPECT_EQ(model, 4);
    EXPECT_EQ(kv::gDataSetCount, 3);
    ASSERT_EQ(kv::gDataSets.size(), 3);  // exactly n elements
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(kv::gDataSets(k) == saved.sets(k)) << "set " << k;
    EXPECT_TRUE(kv::gFitParams == saved.fit);
    EXPECT_EQ(kv::gVbar, 0.72);
    EXPECT_EQ(kv::gVbarB, 0.74);
    EXPECT_EQ(kv::gDensity, 1.003);
    EXPECT_EQ(kv::gGraphCount, 2);
    EXPECT_TRUE(kv::gSavedGraphs == saved.graphs);
    EXPECT_EQ(log.toPlainText(), "Fit of run 7\nMW = 45000");
}

TEST_F(ExperimentFileTest, HeldKRatiosAreStoredAsLogarithms)
{
    FillExperiment(1, 0);
    kv::gFitParams.LnK2 = 2;
    kv::gFitParams.LnK3 = 3;
    const std::string path = kvtest::MakeTempDir() + "/ratios.exz";
    kv::SaveExperimentFile(path, {"", 0, true, kLogRtf});
    EXPECT_EQ(kv::gFitParams.LnK2, 2.0);
    EXPECT_EQ(kv::gFitParams.LnK3, 3.0);
    const Bytes data = kv::ReadZip(path)[0].data;
    EXPECT_EQ(Peek<double>(data, 263 + 48), std::log(2.0) + 10);
    EXPECT_EQ(Peek<double>(data, 263 + 64), std::log(3.0) + 10);
    // No saved graph: the chart member is the count alone.
    EXPECT_EQ(kv::ReadZip(path)[2].data, ChartFile(0));

    // A ratio without a logarithm: error 5, no file, nothing changed.
    kv::gFitParams.LnK3 = 0;
    const Snapshot before;
    const std::string other = kvtest::MakeTempDir() + "/zero.exz";
    EXPECT_EQ(kvtest::ErrorNumber([&] { kv::SaveExperimentFile(other, {"", 5, true, kLogRtf}); }), kv::err::InvalidCall);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(Snapshot() == before);
}

// A current-layout file put together from the table of offsets, with one
// spare record after the n records.
Bytes HandCurrentFile(double vbar, double model)
{
    Bytes b;
    Poke<std::int32_t>(b, 0, 51916);
    Poke<std::int32_t>(b, 4, 2);
    b.resize(263, ' ');
    const std::size_t fit = 263;
    Poke<double>(b, fit + 0, 45000.0);    // MWB
    Poke<double>(b, fit + 40, 9.5);       // LnK1
    Poke<double>(b, fit + 64, 13.0);      // LnK3
    Poke<double>(b, fit + 72, vbar);      // Vbar
    Poke<double>(b, fit + 80, 0.7);       // VbarB
    Poke<double>(b, fit + 88, 0.0);       // Density
    Poke<double>(b, fit + 96, model);     // Model
    Poke<double>(b, fit + 104 + 8 * 507, 0.0);  // last spare
    for (int k = 0; k < 3; ++k) {  // record 2 is the spare
        const std::size_t r = 4431 + 62316 * static_cast<std::size_t>(k);
        b.resize(r + 62316, 0);
        std::memcpy(b.data() + r, "set   ", 6);
        std::memset(b.data() + r + 3, ' ', 29);
        b[r + 3] = static_cast<std::uint8_t>('A' + k);
        std::memset(b.data() + r + 32, ' ', 768);  // Folder, Comment, Header blank
        Poke<std::int16_t>(b, r + 800, static_cast<std::int16_t>(k == 2 ? 9999 : 3));  // the spare's garbage is not read
        Poke<std::int32_t>(b, r + 802, 40000);
        Poke<std::int16_t>(b, r + 806, 280);
        Poke<float>(b, r + 808, 4.0f);
        Poke<double>(b, r + 812, 6.95);
        Poke<double>(b, r + 876 + 8 * 2, 7.0);     // Radius(2)
        Poke<double>(b, r + 17260 + 8 * 2, 0.8);   // Signal(2)
        Poke<double>(b, r + 33644 + 8 * 2, 0.01);  // StdErr(2)
        Poke<std::int16_t>(b, r + 50028 + 2 * 2, -1);  // UsePoint(2) True
        Poke<double>(b, r + 54124, 0.5);           // ALoad
        Poke<double>(b, r + 54132, 0.25);          // BLoad
        Poke<double>(b, r + 54140, 1.0);           // Edited
        Poke<double>(b, r + 54148 + 8 * 1020, 7.0);  // Reserved(1020)
    }
    return b;
}

TEST_F(ExperimentFileTest, HandLaidCurrentFileReadsAsTheLayoutSays)
{
    const auto loaded = kv::ReadExperimentFile(WriteArchive(HandCurrentFile(0.0, 3.0)));
    const auto model = kv::ApplyExperiment(loaded, &log);
    EXPECT_EQ(model, 3);
    ASSERT_EQ(kv::gDataSetCount, 2);  // the spare record is ignored
    ASSERT_EQ(kv::gDataSets.size(), 2);
    const kv::DataSetRecord& r = kv::gDataSets(1);
    EXPECT_EQ(r.FileName.trimmed(), "setB");
    EXPECT_EQ(r.NumPoints, 3);
    EXPECT_EQ(r.RunSpeed, 40000);
    EXPECT_EQ(r.Wavelength, 280);
    EXPECT_EQ(r.Temperature, 4.0f);
    EXPECT_EQ(r.RefRadius, 6.95);
    EXPECT_EQ(r.Radius(2), 7.0);
    EXPECT_EQ(r.Signal(2), 0.8);
    EXPECT_EQ(r.StdErr(2), 0.01);
    EXPECT_TRUE(r.UsePoint(2));
    EXPECT_FALSE(r.UsePoint(1));
    EXPECT_EQ(r.ALoad, 0.5);
    EXPECT_EQ(r.BLoad, 0.25);
    EXPECT_EQ(r.Edited, 1.0);
    EXPECT_EQ(r.Reserved(1020), 7.0);
    EXPECT_EQ(kv::gFitParams.MWB, 45000.0);
    EXPECT_EQ(kv::gFitParams.LnK1, 9.5);
    EXPECT_EQ(kv::gFitParams.LnK3, 13.0);
    // Vbar and Density were saved as 0: the values in force stay and fill the
    // fit block; VbarB was saved: it becomes the value in force.
    EXPECT_EQ(kv::gVbar, 0.73);
    EXPECT_EQ(kv::gFitParams.Vbar, 0.73);
    EXPECT_EQ(kv::gDensity, 1.0);
    EXPECT_EQ(kv::gFitParams.Density, 1.0);
    EXPECT_EQ(kv::gVbarB, 0.7);
    // No graphs: one empty element.
    EXPECT_EQ(kv::gGraphCount, 0);
    ASSERT_EQ(kv::gSavedGraphs.size(), 1);
    EXPECT_TRUE(kv::gSavedGraphs(0).empty());
}

TEST_F(ExperimentFileTest, ModelOutsideTheListReadsAsModelZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double saved;
        int model;
    } cases[] = {{-1, 0}, {11, 0}, {10.4, 0}, {9.6, 10}, {2.5, 2}, {3.5, 4}, {-0.2, 0}, {nan, 0}, {1e300, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.saved);
        const auto model = kv::ApplyExperiment(kv::ReadExperimentFile(WriteArchive(HandCurrentFile(0.72, k.saved))), nullptr);
        EXPECT_EQ(model, k.model);
        EXPECT_EQ(kv::gFitParams.Model, std::isnan(k.saved) || k.saved < 0 || k.saved > 10 ? 0.0 : k.saved);
    }
}

TEST_F(ExperimentFileTest, HandLaidOlderFileIsConverted)
{
    Bytes b;
    Poke<std::int32_t>(b, 0, 51919);
    Poke<std::int32_t>(b, 4, 2);
    b.resize(263, ' ');
    for (int i = 0; i < 8; ++i) Poke<double>(b, 263 + 8 * i, 100.0 + i);  // MWB .. Alpha
    for (int k = 0; k < 2; ++k) {
        const std::size_t r = 327 + 54124 * static_cast<std::size_t>(k);
        b.resize(r + 54124, ' ');
        std::memset(b.data() + r + 800, 0, 54124 - 800);
        Poke<std::int16_t>(b, r + 800, 5);
        Poke<double>(b, r + 876 + 8 * 4, 7.1);   // Radius(4)
        Poke<std::int16_t>(b, r + 50028 + 2 * 4, -1);
    }
    kv::gFitParams.Model = 6;  // the model in force is not touched
    const auto model = kv::ApplyExperiment(kv::ReadExperimentFile(WriteArchive(b)), &log);
    EXPECT_FALSE(model.has_value());
    ASSERT_EQ(kv::gDataSetCount, 2);
    for (int k = 0; k < 2; ++k) {
        const kv::DataSetRecord& r = kv::gDataSets(k);
        EXPECT_EQ(r.NumPoints, 5);
        EXPECT_EQ(r.Radius(4), 7.1);
        EXPECT_TRUE(r.UsePoint(4));
        EXPECT_EQ(r.ALoad, 0.000001);
        EXPECT_EQ(r.BLoad, 0.000001);
        EXPECT_EQ(r.Edited, 0.0);
        EXPECT_EQ(r.Reserved(0), 0.0);
    }
    const kv::FitParamsRecord& f = kv::gFitParams;
    EXPECT_EQ(f.MWB, 100.0);
    EXPECT_EQ(f.Alpha, 107.0);
    EXPECT_EQ(f.LnK3, 14.0);
    EXPECT_EQ(f.Vbar, 0.73);
    EXPECT_EQ(f.VbarB, 0.73);
    EXPECT_EQ(f.Density, 1.0);
    EXPECT_EQ(f.Model, 0.0);
    EXPECT_EQ(kv::OldExperimentMessage("x.exz"),
              "x.exz was saved by a previous verion of Kestrevan.\r\n Please update the format by saving it from this program!");
}

TEST_F(ExperimentFileTest, RefusedChartStreamsBecomePlaceholders)
{
    FillExperiment(1, 3);
    const std::string path = kvtest::MakeTempDir() + "/graphs.exz";
    kv::SaveExperimentFile(path, {"", 0, false, kLogRtf});
    kv::ChartStreamCheck check;
    check.accepts = [](const kv::ChartStream& s) { return s.front() != 2; };  // graph 2 is refused
    check.placeholder = [] { return kv::ChartStream{'P'}; };
    const auto loaded = kv::ReadExperimentFile(path, check);
    EXPECT_EQ(loaded.placeholderGraphs, std::vector<int>{2});
    kv::ApplyExperiment(loaded, nullptr);
    EXPECT_EQ(kv::gGraphCount, 3);
    EXPECT_EQ(kv::gSavedGraphs(0), Bytes(100, 1));
    EXPECT_EQ(kv::gSavedGraphs(1), Bytes{'P'});
    EXPECT_EQ(kv::gSavedGraphs(2), Bytes(2100, 3));
    EXPECT_EQ(kv::gDataSetCount, 1);
}

// Every refusal: the message, and the open experiment untouched.
TEST_F(ExperimentFileTest, BadFilesAreRefusedAndChangeNothing)
{
    FillExperiment(2, 1);
    log.setPlainText("the open log");
    const Snapshot before;
    const Bytes good = HandCurrentFile(0.72, 1);
    auto with = [&](std::size_t at, auto v) {
        Bytes b = good;
        Poke(b, at, v);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes graph = ChartFile(1);
    for (std::int16_t v : {std::int16_t(0x2011), std::int16_t(1)}) Poke(graph, graph.size(), v);
    Poke<std::int32_t>(graph, graph.size(), 4);
    Poke<std::int32_t>(graph, graph.size(), 0);
    graph.insert(graph.end(), {1, 2, 3, 4});
    auto graphWith = [&](std::size_t at, auto v) {
        Bytes b = graph;
        Poke(b, at, v);
        return b;
    };
    ASSERT_NO_THROW(kv::ReadExperimentFile(WriteArchive(good, kLogRtf, graph)));

    struct Case {
        const char* name;
        std::string path;
    };
    const std::string dir = kvtest::MakeTempDir();
    kvtest::WriteFileText(dir + "/text.exz", "not an archive");
    const std::string oneMember = dir + "/one.exz";
    kv::WriteZip(oneMember, {{"datafile.bin", good}});
    const std::string twice = dir + "/twice.exz";
    {
        // libzip will not write two members of one name: write another name
        // and give it the same name in the archive's bytes.
        kv::WriteZip(twice, {{"datafile.bin", good}, {"logfile.rtf", Bytes(kLogRtf.begin(), kLogRtf.end())},
                             {"chartfile.bin", ChartFile(0)}, {"datafilX.bin", good}});
        std::string bytes = kvtest::ReadFileText(twice);
        for (std::size_t at = bytes.find("datafilX.bin"); at != std::string::npos; at = bytes.find("datafilX.bin", at))
            bytes[at + 7] = 'e';
        kvtest::WriteFileText(twice, bytes);
    }
    const Case cases[] = {
        {"wrong magic", WriteArchive(with(0, std::int32_t(51917)))},
        {"shorter than the magic", WriteArchive(Bytes{0xCC, 0xCA})},
        {"negative set count", WriteArchive(with(4, std::int32_t(-1)))},
        {"more sets than bytes", WriteArchive(with(4, std::int32_t(4)))},
        {"huge set count", WriteArchive(with(4, std::int32_t(0x7FFFFFFF)))},
        {"2049 points", WriteArchive(with(4431 + 800, std::int16_t(2049)))},
        {"negative points", WriteArchive(with(4431 + 62316 + 800, std::int16_t(-1)))},
        {"not a number in a signal", WriteArchive(with(4431 + 17260, nan))},
        {"not a number in Vbar", WriteArchive(with(263 + 72, nan))},
        {"negative graph count", WriteArchive(good, kLogRtf, ChartFile(-1))},
        {"graph count beyond the member", WriteArchive(good, kLogRtf, ChartFile(2))},
        {"graph not a byte array", WriteArchive(good, kLogRtf, graphWith(2, std::int16_t(0x2005)))},
        {"graph of two dimensions", WriteArchive(good, kLogRtf, graphWith(4, std::int16_t(2)))},
        {"graph longer than the member", WriteArchive(good, kLogRtf, graphWith(6, std::int32_t(5)))},
        {"graph of negative length", WriteArchive(good, kLogRtf, graphWith(6, std::int32_t(-4)))},
        {"log not RTF", WriteArchive(good, "plain text log")},
        {"log nested too deeply", WriteArchive(good, "{\\rtf1" + std::string(2000, '{'))},
        {"log of more than 200,000 paragraphs", WriteArchive(good, ManyParagraphs(200'001))},
        {"not a zip archive", dir + "/text.exz"},
        {"zip64 member declaring 2^62 bytes", Zip64Declaring(dir + "/zip64 size.exz", Zip64Fault::HugeSize)},
        {"zip64 member at offset 2^62", Zip64Declaring(dir + "/zip64 offset.exz", Zip64Fault::HugeOffset)},
        {"zip64 member without its zip64 sizes", Zip64Declaring(dir + "/zip64 field.exz", Zip64Fault::FieldMissing)},
        {"members missing", oneMember},
        {"a member twice", twice},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            kv::ApplyExperiment(kv::ReadExperimentFile(k.path), &log);
            ADD_FAILURE() << "opened";
        } catch (const kv::ExperimentFileError& e) {
            EXPECT_EQ(std::string(e.what()), kv::PathText(k.path) + " is not a valid saved experiment file!");
            EXPECT_EQ(e.title, "Bad EXP File");
            EXPECT_FALSE(e.detail.empty());
            // The file exists: whatever is wrong, it is not missing.
            EXPECT_EQ(e.detail.find("No such file"), std::string::npos) << e.detail;
            if (std::string(k.name).find("paragraphs") != std::string::npos) {
                EXPECT_NE(e.detail.find("more than 200,000 paragraphs"), std::string::npos) << e.detail;
            }
        }
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(log.toPlainText(), "the open log");
    }
    try {
        kv::ReadExperimentFile(dir + "/missing.exz");
        ADD_FAILURE() << "opened";
    } catch (const kv::ExperimentFileError& e) {
        EXPECT_EQ(std::string(e.what()), kv::PathText(dir) + "/missing.exz not found!");
        EXPECT_EQ(e.title, "No File Found");
    }
    // A file there that the system does not let the program read is no bad
    // experiment file: the system's reason is the message.
    const std::string locked = dir + "/locked.exz";
    std::filesystem::copy_file(WriteArchive(good), locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::filesystem::create_directory(dir + "/folder.exz");
    kvtest::FilePermissionsHold asAUser;
    std::vector<std::pair<std::string, std::string>> unreadable = {{locked, std::strerror(EACCES)},
                                                              {dir + "/folder.exz", std::strerror(EISDIR)}};
    // A pipe, a device, a socket: refused before anything waits on them.
    const auto special = kvtest::MakeSpecialFiles(dir, ".exz");
    const kvtest::PipeRescue rescue(special);
    for (const auto& f : special) unreadable.emplace_back(f.path, kv::kNotRegularFile);
    for (const auto& [path, why] : unreadable) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        try {
            kv::ReadExperimentFile(path);
            ADD_FAILURE() << "opened";
        } catch (const kv::ExperimentFileError& e) {
            EXPECT_EQ(std::string(e.what()), kv::PathText(path) + " :: File Can't Be Loaded\r\n" + why);
            EXPECT_EQ(e.title, "Kestrevan");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, kvtest::kHang);
    }
}

// What saving writes, opening reads: "datafile.bin" grows by one record a
// set, and opening reads it up to the most sets the program holds, 10,000:
// 263 + 4,168 + 10,000 x 62,316 = 623,164,431 bytes. The log's member is
// read up to the reader's largest RTF; any other member is not read at all.
TEST_F(ExperimentFileTest, OpeningReadsTheLargestMembersSavingWrites)
{
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        FillExperiment(n, 0);
        const Bytes data = kv::EncodeDataFile(kv::gFitParams, {kv::gDataSets.data(), static_cast<std::size_t>(n)}, "", false);
        EXPECT_EQ(data.size(), kv::DataFileBytes(n));
        EXPECT_EQ(data.size(), 4431u + 62316u * n);
    }
    const kv::ZipLimits limits = kv::ExperimentZipLimits();
    ASSERT_EQ(limits.only.size(), 3u);
    EXPECT_EQ(limits.only.at("datafile.bin"), 623'164'431u);
    EXPECT_EQ(limits.only.at("datafile.bin"), kv::DataFileBytes(kv::kMaxDataSets));
    EXPECT_EQ(limits.only.at("logfile.rtf"), kv::kMaxRtfBytes);
    EXPECT_EQ(limits.only.at("chartfile.bin"), std::size_t{256} << 20);
    EXPECT_EQ(limits.maxTotalBytes, 623'164'431u + (std::size_t{512} << 20));

    // One set more than the program holds: refused by its count.
    Bytes tooMany = kv::EncodeDataFile(kv::gFitParams, {}, "", false);
    Poke(tooMany, 4, std::int32_t{10'001});
    try {
        kv::ReadExperimentFile(WriteArchive(tooMany));
        ADD_FAILURE() << "opened";
    } catch (const kv::ExperimentFileError& e) {
        EXPECT_EQ(e.detail, "datafile.bin holds 10001 data sets, more than the 10,000 the program holds");
    }
}

// The file of the fault: 4,400 data sets, 274 MB of "datafile.bin" (beyond
// the 256 MB that opening once read), saved and opened again whole.
TEST_F(ExperimentFileTest, AnExperimentOfMoreSetsThanOnceOpenedOpensAgain)
{
    constexpr int kSets = 4400;
    static_assert(4431 + std::uint64_t{62316} * kSets > std::uint64_t{256} << 20);
    kv::gDataSetCount = kSets;
    kv::gDataSets.ReDim(0, kSets);
    const kv::DataSetRecord first = MakeSet(1, 2048), last = MakeSet(3, 100);
    kv::gDataSets(0) = first;
    kv::gDataSets(kSets - 1) = last;
    for (int k = 1; k < kSets - 1; ++k) kv::gDataSets(k).FileName = "set" + std::to_string(k);
    const std::string path = kvtest::MakeTempDir() + "/many.exz";
    kv::SaveExperimentFile(path, {"/data", 2, false, kLogRtf});

    kv::gDataSets.ReDim(0, 0);
    kv::gDataSetCount = 0;
    kv::ApplyExperiment(kv::ReadExperimentFile(path), &log);
    ASSERT_EQ(kv::gDataSetCount, kSets);
    EXPECT_EQ(kv::gDataSets.ubound(), kSets - 1);
    EXPECT_TRUE(kv::gDataSets(0) == first);
    EXPECT_TRUE(kv::gDataSets(kSets - 1) == last);
    EXPECT_EQ(kv::gDataSets(2345).FileName.trimmed(), "set2345");
    EXPECT_EQ(log.toPlainText(), "Fit of run 7\nMW = 45000");
}

// A save that would write a file opening refuses (or shows with a picture
// missing) is refused before anything is written, saying why; the old file
// stays as it was.
TEST_F(ExperimentFileTest, ASaveThatWouldNotOpenAgainIsRefusedSayingWhy)
{
    const std::string advice = " Save the log with Save Log File, delete part of it, and save again.";
    const std::string refused = "the experiment file would not open again: ";
    QImage huge(5001, 5000, QImage::Format_RGB32);  // 25,005,000 pixels: more than a picture may decode
    huge.fill(Qt::darkCyan);
    kv::RichTextBox pictureLog;
    pictureLog.AppendPicture(huge);
    struct Case {
        const char* name;
        std::string log;
        int graphs;
        std::string why;  // empty: saved
    };
    const Case cases[] = {
        {"4 MB of text", "{\\rtf1 " + std::string(kv::kMaxRtfTextChars, 'a') + "}", 0, ""},
        {"one character more", "{\\rtf1 " + std::string(kv::kMaxRtfTextChars, 'a') + "\\par}", 0,
         "the log holds more than 4 MB of text, the most the program opens." + advice},
        {"a picture beyond the budget", pictureLog.Rtf(), 0,
         "the log's pictures hold more than 100 million pixels (or one of them more than 25 million), the most it "
         "shows." + advice},
        {"32,767 graphs", kLogRtf, 32767, ""},
        {"one graph more", kLogRtf, 32768, "it holds more than 32,767 saved graphs, the most it holds."},
    };
    const std::string dir = kvtest::MakeTempDir();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FillExperiment(1, 0);
        kv::gGraphCount = k.graphs;
        kv::gSavedGraphs.ReDim(0, std::max(k.graphs, 1) - 1);
        const std::string path = dir + "/run.exz";
        kvtest::WriteFileText(path, "old");
        try {
            kv::SaveExperimentFile(path, {"/data", 0, false, k.log});
            EXPECT_TRUE(k.why.empty()) << "saved";
            kv::ReadExperimentFile(path);  // and it opens
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.description(), refused + k.why);
            EXPECT_EQ(kvtest::ReadFileText(path), "old");
        }
        EXPECT_EQ(kvtest::LeftoverTemporaries(dir), std::vector<std::string>{});
    }
}

}  // namespace

// "datafile.bin" is decoded as it is inflated, and its records may end before
// the member does (a spare record after them): a member whose CRC is wrong is
// refused all the same, for its damage rather than for what its damaged
// bytes seemed to say, and nothing in memory changes.
TEST_F(ExperimentFileTest, ADamagedDataMemberIsRefusedEvenWhereItsRecordsReadWell)
{
    FillExperiment(2, 0);
    Bytes spare = kv::EncodeDataFile(kv::gFitParams, {kv::gDataSets.data(), 3}, "", false);
    Poke(spare, 4, std::int32_t{2});  // two sets, then a spare record
    Bytes short_ = kv::EncodeDataFile(kv::gFitParams, {kv::gDataSets.data(), 2}, "", false);
    Poke(short_, 4, std::int32_t{3});  // a count beyond the records held
    // What opening the file says: "" when it opens.
    auto refusal = [this](const std::string& path) -> std::string {
        try {
            kv::ApplyExperiment(kv::ReadExperimentFile(path), &log);
        } catch (const kv::ExperimentFileError& e) {
            EXPECT_EQ(std::string(e.what()), kv::PathText(path) + " is not a valid saved experiment file!");
            return e.detail;
        }
        return "";
    };
    const struct {
        const char* name;
        Bytes data;
        std::string sound;  // what the file says before its CRC is broken
    } cases[] = {
        {"records that read well, then a spare one", spare, ""},
        {"a count beyond the records", short_, "datafile.bin: 129063 bytes cannot hold the 3 data sets its count says"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FillExperiment(1, 1);
        log.setPlainText("the open log");
        const Snapshot before;
        const std::string path = WriteArchive(k.data);
        kvtest::BreakCrc(path, "datafile.bin");
        EXPECT_EQ(refusal(path), kv::PathText(path) + ": CRC error");
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(log.toPlainText(), "the open log");
        kv::WriteZip(path, {{"datafile.bin", k.data}, {"logfile.rtf", Bytes(kLogRtf.begin(), kLogRtf.end())},
                            {"chartfile.bin", ChartFile(0)}});
        EXPECT_EQ(refusal(path), k.sound);
    }
}

// The digest that says whether anything Save keeps has changed since the last
// save or open is taken a chunk at a time: a change anywhere in what Save
// writes, the last byte of the last chunk included, changes it, and undoing
// the change gives the same digest again.
TEST_F(ExperimentFileTest, TheDigestSeesAChangeAnywhereSaveWouldWrite)
{
    FillExperiment(3, 2);
    const std::string logText = "Fit of run 7";
    const std::size_t saved = kv::ExperimentDigest(logText);
    EXPECT_EQ(kv::ExperimentDigest(logText), saved);
    EXPECT_NE(saved, 0u);
    double& lastSignal = kv::gDataSets(2).Signal.v[2047];
    struct Case {
        const char* name;
        std::function<void()> change, undo;
        std::string log = "Fit of run 7";
    };
    const Case cases[] = {
        {"the log's text", [] {}, [] {}, "Fit of run 8"},
        {"a fit parameter", [] { kv::gFitParams.MWB = 45001; }, [] { kv::gFitParams.MWB = 45000; }},
        {"the first set's name", [] { kv::gDataSets(0).FileName = "scan9.ra1"; },
         [] { kv::gDataSets(0).FileName = "scan0.ra1"; }},
        {"a point taken back into the last set", [] { kv::gDataSets(2).UsePoint.v[5] = true; },
         [] { kv::gDataSets(2).UsePoint.v[5] = false; }},
        {"the last element of the last set", [&] { lastSignal = 1e-300; }, [&] { lastSignal = 0; }},
        {"one set fewer", [] { kv::gDataSetCount = 2; }, [] { kv::gDataSetCount = 3; }},
        {"the last byte of the last graph", [] { kv::gSavedGraphs(1).back() = 9; },
         [] { kv::gSavedGraphs(1).back() = 2; }},
        {"one graph fewer", [] { kv::gGraphCount = 1; }, [] { kv::gGraphCount = 2; }},
        {"two graphs traded", [] { std::swap(kv::gSavedGraphs(0), kv::gSavedGraphs(1)); },
         [] { std::swap(kv::gSavedGraphs(0), kv::gSavedGraphs(1)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.change();
        EXPECT_NE(kv::ExperimentDigest(k.log), saved);
        k.undo();
        EXPECT_EQ(kv::ExperimentDigest(logText), saved);
    }
}
