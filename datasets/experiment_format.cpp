#include "datasets/experiment_format.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/checked.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/path_text.h"

namespace kv {

namespace {

static_assert(std::endian::native == std::endian::little, "the member layouts are little-endian");
static_assert(kMaxDataSets == 10'000, "the refusal names the limit");

template <class T>
void Put(std::vector<std::uint8_t>& out, T v)
{
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

template <class T>
T Get(std::span<const std::uint8_t> bytes, std::size_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

// A sink that appends every chunk to out.
ByteSink AppendTo(std::vector<std::uint8_t>& out)
{
    return [&out](std::span<const std::uint8_t> chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
}

[[noreturn]] void Bad(const std::string& why)
{
    throw ExperimentFormatError(why);
}

// The fields a fit uses must be numbers; Model is range-checked when the
// file is opened, and the spare fields are never read.
void CheckFit(const FitParamsRecord& f, bool old)
{
    const double current[] = {f.MWB, f.MWB2, f.VirialC, f.N1mer, f.N2mer, f.LnK1,
                              f.LnK2, f.Alpha, f.LnK3, f.Vbar, f.VbarB, f.Density};
    const std::size_t count = old ? 8 : 12;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(current[i])) Bad("datafile.bin: the fit parameters hold a value that is not a number");
}

void CheckSet(const DataSetRecord& r, std::size_t k, bool old)
{
    const std::string where = "datafile.bin: data set " + std::to_string(k + 1);
    if (r.NumPoints < 0 || r.NumPoints > kMaxPoints)
        Bad(where + " holds " + std::to_string(r.NumPoints) + " points");
    bool finite = std::isfinite(r.Temperature);
    for (double v : {r.RefRadius, r.RefConc, r.RefConc2, r.Offset, r.ExtCoeff, r.ExtCoeff2, r.Rbase, r.Rmen})
        finite = finite && std::isfinite(v);
    if (!old) finite = finite && std::isfinite(r.ALoad) && std::isfinite(r.BLoad) && std::isfinite(r.Edited);
    for (int i = 0; i < r.NumPoints; ++i)
        finite = finite && std::isfinite(r.Radius.v[i]) && std::isfinite(r.Signal.v[i]) && std::isfinite(r.StdErr.v[i]);
    if (!finite) Bad(where + " holds a value that is not a number");
}

}  // namespace

void WriteDataFile(const FitParamsRecord& fit, std::span<const DataSetRecord> sets, std::string_view folder,
                   bool kRatiosHeld, const ByteSink& sink)
{
    FitParamsRecord onDisk = fit;
    if (kRatiosHeld) {
        // The file always holds logarithms: ln K2 = ln(K2/K1) + ln K1.
        onDisk.LnK2 = Add(Log(fit.LnK2), fit.LnK1);
        onDisk.LnK3 = Add(Log(fit.LnK3), fit.LnK1);
    }
    if (sets.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) Raise(err::Overflow);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kDataFileHeaderBytes + kFitParamsRecordBytes);
    Put<std::int32_t>(chunk, kDataFileMagic);
    Put<std::int32_t>(chunk, static_cast<std::int32_t>(sets.size()));
    const FixedText<kFolderTextBytes> folderText(TextHeadWithin(folder, kFolderTextBytes));
    chunk.insert(chunk.end(), folderText.str().begin(), folderText.str().end());
    WriteFitParamsRecord(onDisk, chunk);
    sink(chunk);
    for (const DataSetRecord& r : sets) {
        chunk.clear();
        WriteDataSetRecord(r, chunk);
        sink(chunk);
    }
}

std::vector<std::uint8_t> EncodeDataFile(const FitParamsRecord& fit, std::span<const DataSetRecord> sets,
                                         std::string_view folder, bool kRatiosHeld)
{
    std::vector<std::uint8_t> out;
    out.reserve(DataFileBytes(sets.size()));
    WriteDataFile(fit, sets, folder, kRatiosHeld, AppendTo(out));
    return out;
}

DataFileContent DecodeDataFile(ByteSource& source)
{
    const std::uint64_t size = source.size();
    if (size < 8) Bad("datafile.bin is too short");
    std::vector<std::uint8_t> chunk(8);
    source.Read(chunk);
    const std::int32_t magic = Get<std::int32_t>(chunk, 0);
    if (magic != kDataFileMagic && magic != kOldDataFileMagic) Bad("datafile.bin does not begin with an experiment magic");
    DataFileContent content;
    content.oldFormat = magic == kOldDataFileMagic;
    const std::int32_t n = Get<std::int32_t>(chunk, 4);
    if (n < 0) Bad("datafile.bin: the data-set count " + std::to_string(n) + " is negative");
    if (n > kMaxDataSets)
        Bad("datafile.bin holds " + std::to_string(n) + " data sets, more than the 10,000 the program holds");
    const std::size_t fitBytes = content.oldFormat ? kOldFitParamsRecordBytes : kFitParamsRecordBytes;
    const std::size_t recordBytes = content.oldFormat ? kOldDataSetRecordBytes : kDataSetRecordBytes;
    const std::uint64_t need = kDataFileHeaderBytes + fitBytes + std::uint64_t(n) * recordBytes;
    if (need > size)
        Bad("datafile.bin: " + std::to_string(size) + " bytes cannot hold the " + std::to_string(n) +
            " data sets its count says");
    chunk.resize(kDataFileHeaderBytes - 8 + fitBytes);  // the folder text, skipped, and the fit block
    source.Read(chunk);
    const auto fit = std::span<const std::uint8_t>(chunk).subspan(kFolderTextBytes);
    content.fit = content.oldFormat ? ReadOldFitParamsRecord(fit) : ReadFitParamsRecord(fit);
    CheckFit(content.fit, content.oldFormat);
    chunk.resize(recordBytes);
    content.sets.reserve(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        source.Read(chunk);
        content.sets.push_back(content.oldFormat ? ReadOldDataSetRecord(chunk) : ReadDataSetRecord(chunk));
        CheckSet(content.sets.back(), k, content.oldFormat);
    }
    return content;
}

DataFileContent DecodeDataFile(std::span<const std::uint8_t> bytes)
{
    SpanSource source(bytes);
    return DecodeDataFile(source);
}

void WriteChartFile(std::span<const ChartStream> graphs, const ByteSink& sink)
{
    if (graphs.size() > 32767) Raise(err::Overflow);
    for (const ChartStream& g : graphs)
        if (g.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) Raise(err::Overflow);
    std::vector<std::uint8_t> chunk;
    Put<std::int16_t>(chunk, static_cast<std::int16_t>(graphs.size()));
    sink(chunk);
    for (const ChartStream& g : graphs) {
        chunk.clear();
        Put<std::int16_t>(chunk, kByteArrayTag);
        Put<std::int16_t>(chunk, 1);
        Put<std::int32_t>(chunk, static_cast<std::int32_t>(g.size()));
        Put<std::int32_t>(chunk, 0);
        sink(chunk);
        sink(std::span<const std::uint8_t>(g.data(), g.size()));
    }
}

std::vector<std::uint8_t> EncodeChartFile(std::span<const ChartStream> graphs)
{
    std::vector<std::uint8_t> out;
    WriteChartFile(graphs, AppendTo(out));
    return out;
}

std::vector<ChartStream> DecodeChartFile(ByteSource& source)
{
    std::uint64_t left = source.size();
    if (left < 2) Bad("chartfile.bin is too short");
    std::vector<std::uint8_t> chunk(2);
    source.Read(chunk);
    left -= 2;
    const std::int16_t g = Get<std::int16_t>(chunk, 0);
    if (g < 0) Bad("chartfile.bin: the graph count " + std::to_string(g) + " is negative");
    std::vector<ChartStream> graphs;
    chunk.resize(12);
    for (int k = 1; k <= g; ++k) {
        const std::string where = "chartfile.bin: graph " + std::to_string(k);
        if (left < 12) Bad(where + " is cut short");
        source.Read(chunk);
        left -= 12;
        const std::int16_t tag = Get<std::int16_t>(chunk, 0);
        const std::int16_t dims = Get<std::int16_t>(chunk, 2);
        const std::int32_t count = Get<std::int32_t>(chunk, 4);
        if (tag != kByteArrayTag || dims != 1) Bad(where + " is not a byte array");
        if (count < 0 || static_cast<std::uint64_t>(count) > left) Bad(where + " claims " + std::to_string(count) + " bytes");
        source.Read(graphs.emplace_back(static_cast<std::size_t>(count)));
        left -= static_cast<std::uint64_t>(count);
    }
    return graphs;
}

std::vector<ChartStream> DecodeChartFile(std::span<const std::uint8_t> bytes)
{
    SpanSource source(bytes);
    return DecodeChartFile(source);
}

}  // namespace kv
