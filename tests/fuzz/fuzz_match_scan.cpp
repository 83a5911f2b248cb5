// Scans of the matching window, read as an ordinary scan and as an
// electrophoresis scan.
#include <cstdint>

#include "matching/match_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (bool electrophoresis : {false, true}) {
        kv::MatchScanRec out;
        (void)kv::ParseMatchScan(kvfuzz::AsText(data, size), electrophoresis, out);
    }
    return 0;
}
