// Bytes read in order, a chunk at a time, from a source whose length is known
// before reading: a member of a zip archive as it is inflated, or bytes held
// in memory. A reader takes the chunks it decodes and holds no more than one
// of them, so a large file never exists twice in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "core/errors.h"

namespace kv {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // All the bytes the source holds, read or not.
    virtual std::uint64_t size() const = 0;
    // Fills out with the next out.size() bytes. Raises when fewer are left,
    // or as the source itself fails (a damaged archive member).
    virtual void Read(std::span<std::uint8_t> out) = 0;
};

// The bytes of a span.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void Read(std::span<std::uint8_t> out) override
    {
        if (out.size() > bytes_.size() - at_) Raise(err::InputPastEnd);
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + at_, out.size());
        at_ += out.size();
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace kv
