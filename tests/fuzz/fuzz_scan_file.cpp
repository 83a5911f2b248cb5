// Scan files (absorbance, interference, fluorescence, plain data), read as
// the loaders read them: whole, inside a radius window.
#include <cstdint>

#include "datasets/scan_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const kv::scan::Window window : {kv::scan::Window{5.8f, 7.3f}, kv::scan::Window{0.0f, 100.0f}}) {
        kv::scan::ScanData out;
        (void)kv::scan::parse(kvfuzz::AsText(data, size), window, out);
    }
    return 0;
}
