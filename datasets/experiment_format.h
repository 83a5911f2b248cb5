// The two binary members of an experiment file, as bytes.
//
// "datafile.bin" (all little-endian, nothing padded):
//   current layout, magic 51916 (0xCACC):
//     0     Long magic
//     4     Long data-set count n
//     8     text of 255: folder the experiment was saved in (readers skip it)
//     263   fit-parameter block, 4,168 bytes (521 Doubles)
//     4431  n data-set records of 62,316 bytes; bytes after them are ignored
//   older layout, magic 51919 (0xCACF), read and converted, never written:
//     263   the first 8 Doubles of the fit block (MWB .. Alpha)
//     327   n older records of 54,124 bytes (FileName .. UsePoint)
//
// "chartfile.bin":
//     0     Integer graph count g
//     2     g tagged byte arrays: Integer type 8209 (0x2011: array of bytes),
//           Integer dimensions (1), Long element count, Long lower bound,
//           then the bytes, which are a chart in the chart component's own
//           stream form, carried unchanged.
//
// Decoding checks everything it reads and throws ExperimentFormatError with
// the reason; nothing is half-read. "datafile.bin" is written and read a
// record at a time (a ByteSink, a ByteSource): a file of thousands of sets
// never exists in memory beside its records.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/records.h"
#include "core/shared_state.h"

namespace kv {

inline constexpr std::int32_t kDataFileMagic = 51916;     // 0xCACC
inline constexpr std::int32_t kOldDataFileMagic = 51919;  // 0xCACF
inline constexpr std::int16_t kByteArrayTag = 0x2011;     // array flag 0x2000 + byte 0x11
inline constexpr std::size_t kDataFileHeaderBytes = 263;  // magic, count, folder text
inline constexpr std::size_t kFolderTextBytes = 255;

// Bytes of "datafile.bin" (current layout) holding n data sets.
constexpr std::uint64_t DataFileBytes(std::uint64_t n)
{
    return kDataFileHeaderBytes + kFitParamsRecordBytes + n * kDataSetRecordBytes;
}

class ExperimentFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DataFileContent {
    bool oldFormat = false;
    FitParamsRecord fit;               // older files: converted (LnK3 14, Vbar.. from the values in force)
    std::vector<DataSetRecord> sets;   // older files: converted (loads 1e-6, Edited 0)
};

// Where an encoder hands a member's bytes, a chunk at a time in file order. The
// chunks of one state are always cut alike (the header and fit block, then a
// record each; a graph's tag, then its bytes).
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// The current layout. kRatiosHeld: LnK2 and LnK3 hold the ratios K2/K1 and
// K3/K1, which the file stores as ln(ratio) + LnK1 (RuntimeError 5 for a
// ratio that is not positive, raised before the first chunk). The folder
// text is cut at 255 bytes, never inside a character written "\uN?"
// (core/path_text.h).
void WriteDataFile(const FitParamsRecord& fit, std::span<const DataSetRecord> sets, std::string_view folder,
                   bool kRatiosHeld, const ByteSink& sink);
std::vector<std::uint8_t> EncodeDataFile(const FitParamsRecord& fit, std::span<const DataSetRecord> sets,
                                         std::string_view folder, bool kRatiosHeld);
// Refuses more than kMaxDataSets sets, the most the program holds. Reads the
// records one by one; the bytes after the last are left unread.
DataFileContent DecodeDataFile(ByteSource& source);
DataFileContent DecodeDataFile(std::span<const std::uint8_t> bytes);

// RuntimeError 6 when there are more than 32,767 graphs or a graph is larger
// than a Long can count (raised before the first chunk).
void WriteChartFile(std::span<const ChartStream> graphs, const ByteSink& sink);
std::vector<std::uint8_t> EncodeChartFile(std::span<const ChartStream> graphs);
std::vector<ChartStream> DecodeChartFile(ByteSource& source);
std::vector<ChartStream> DecodeChartFile(std::span<const std::uint8_t> bytes);

}  // namespace kv
