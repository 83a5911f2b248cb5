// An experiment file as Open reads it: any bytes as the file, read, checked
// and, when accepted, applied to the shared state.
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kvfuzz::EnsureApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvfuzz::ReadAndApplyExperiment(kvfuzz::WriteInput("input.exz", kvfuzz::AsText(data, size)));
    return 0;
}
