// An experiment file whose archive is sound and whose members are not: the
// input is split into "datafile.bin", "logfile.rtf" and "chartfile.bin"
// (each of the first two preceded by its length, 4 bytes little-endian),
// zipped as Save zips them and read as Open reads them. A data-set record is
// some 62 KB, mostly zeros: "datafile.bin" is filled up to its length with
// zeros, so that inputs (and the corpus) stay small.
#include <cstdint>
#include <vector>

#include "mainwindow/experiment_file.h"
#include "platform/zip/zip_archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::uint32_t kMaxPaddedLength = 1u << 20;

std::vector<std::uint8_t> Take(const std::uint8_t*& data, std::size_t& size, bool counted, bool padded)
{
    std::size_t n = size;
    std::size_t length = size;
    if (counted) {
        std::uint32_t declared = 0;
        for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) declared |= std::uint32_t{*data} << (8 * i);
        length = padded ? std::min(declared, kMaxPaddedLength) : std::min<std::size_t>(declared, size);
        n = std::min<std::size_t>(length, size);
    }
    std::vector<std::uint8_t> out(data, data + n);
    out.resize(length, 0);
    data += n;
    size -= n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kvfuzz::EnsureApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<kv::ZipMember> members(3);
    members[0] = {kv::kDataMember, Take(data, size, true, true)};
    members[1] = {kv::kLogMember, Take(data, size, true, false)};
    members[2] = {kv::kChartMember, Take(data, size, false, false)};
    const std::vector<std::uint8_t> zip = kv::ZipBytes(members);
    const std::string path = kvfuzz::WriteInput(
        "members.exz", std::string_view(reinterpret_cast<const char*>(zip.data()), zip.size()));
    kvfuzz::ReadAndApplyExperiment(path);
    return 0;
}
