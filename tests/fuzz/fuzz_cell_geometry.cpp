// The cell-geometry file (channels.txt), read and applied as start-up does.
#include <cstdint>

#include "core/cell_geometry.h"
#include "core/shared_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv::ResetSharedState();
    try {
        (void)kv::ApplyCellGeometry(kv::ParseCellGeometry(kvfuzz::AsText(data, size)));
    } catch (const std::exception&) {
        // A refusal is an answer; only crashes and undefined behaviour count.
    }
    return 0;
}
