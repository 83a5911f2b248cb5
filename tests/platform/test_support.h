// Helpers of the platform and window tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "core/errors.h"
#include "tests/support/kv_test.h"

namespace kvtest {

// A first base class for fixtures whose members are widgets: the application
// exists before they are made.
struct WithApp {
    WithApp() { EnsureApp(); }
};

// The number of the RuntimeError that f raises, 0 when it raises none.
inline int ErrorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const kv::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// The zip archive at path with a wrong CRC for its member name, in its local
// header and its directory entry alike: a member whose bytes no longer match.
inline void BreakCrc(const std::string& path, const std::string& name)
{
    std::string b = ReadFileText(path);
    auto at16 = [&b](std::size_t at) { return std::size_t(std::uint8_t(b[at])) | std::size_t(std::uint8_t(b[at + 1])) << 8; };
    // Local header: signature, name length at 26, name at 30, CRC at 14;
    // directory entry: name length at 28, name at 46, CRC at 16.
    for (const auto& [signature, nameLength, nameAt, crcAt] :
         {std::tuple{std::string("PK\x03\x04"), 26, 30, 14}, {std::string("PK\x01\x02"), 28, 46, 16}})
        for (std::size_t at = b.find(signature); at != std::string::npos; at = b.find(signature, at + 1))
            if (at + nameAt + name.size() <= b.size() && at16(at + nameLength) == name.size() &&
                b.compare(at + nameAt, name.size(), name) == 0)
                b[at + crcAt] = static_cast<char>(b[at + crcAt] ^ 0x5A);
    WriteFileText(path, b);
}

}  // namespace kvtest
