// Zip archives held in memory: members are written from byte buffers and read
// back into byte buffers, or a chunk at a time as they are inflated (a reader
// that decodes a large member holds what it decoded, never the member's bytes
// beside it). Nothing is ever extracted to disk, so no member name can reach
// the file system.
//
// Writing builds the whole archive in memory and saves it with
// SaveFileReplacing (core/save_file.h): on any failure the old file stays as
// it was and the error is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_source.h"

namespace kv {

struct ZipMember {
    std::string name;                // stored as given: a bare name, no folder
    std::vector<std::uint8_t> data;
};

// Upper bounds on what reading may allocate, so that a hostile archive (a
// "zip bomb", or thousands of members) cannot exhaust memory.
struct ZipLimits {
    std::size_t maxMemberBytes = std::size_t{256} << 20;
    std::size_t maxTotalBytes = std::size_t{512} << 20;
    std::size_t maxMembers = 1024;
    // When not empty, only the members of these names are read, each up to
    // its own limit (maxMemberBytes does not apply); others are skipped unread.
    std::map<std::string, std::size_t> only;
};

// The archive of the members, deflated, in the given order. Raises 5 for an
// empty member list or a name that is empty or holds a folder part.
std::vector<std::uint8_t> ZipBytes(const std::vector<ZipMember>& members);

// Saves ZipBytes(members) at path. Raises as SaveFileReplacing does when the
// file cannot be written.
void WriteZip(const std::string& path, const std::vector<ZipMember>& members);

// An archive opened for reading, its directory checked against the limits
// before any member is read. Raises 53 only when the file is missing, 75 when
// it is not a readable, consistent zip archive, a member it will read is
// encrypted, or the limits are exceeded; reading a member raises 75 when the
// member is damaged (CRC, length).
class ZipReader {
public:
    struct Entry {
        std::string name;
        std::size_t size = 0;
        std::uint64_t index = 0;
    };

    explicit ZipReader(const std::string& path, const ZipLimits& limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The members it reads, in archive order (those of limits.only, when given).
    const std::vector<Entry>& entries() const { return entries_; }

    // The member's bytes, whole.
    std::vector<std::uint8_t> Read(const Entry& entry);

    // Hands the member to read as a source of its bytes, inflated as they are
    // taken; then reads what read left and checks the member's length and
    // CRC. A member found damaged there raises its damage, even when read
    // raised first (its complaint would be about damaged bytes).
    void Stream(const Entry& entry, const std::function<void(ByteSource&)>& read);

private:
    struct Archive;
    std::string path_;
    std::unique_ptr<Archive> archive_;
    std::vector<Entry> entries_;
};

// Reads every member in archive order (those of limits.only, when given),
// whole. Raises as ZipReader does.
std::vector<ZipMember> ReadZip(const std::string& path, const ZipLimits& limits = {});

}  // namespace kv
