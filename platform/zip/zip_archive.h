// Zip archives held in memory: members are written from byte buffers and read
// back into byte buffers. Nothing is ever extracted to disk, so no member name
// can reach the file system.
//
// Writing builds the whole archive in memory and saves it with
// SaveFileReplacing (core/save_file.h): on any failure the old file stays as
// it was and the error is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// Reads every member in archive order (those of limits.only, when given).
// Raises 53 only when the file is missing,
// 75 when it is not a readable, consistent zip archive, a member is encrypted
// or damaged (CRC), or the limits are exceeded.
std::vector<ZipMember> ReadZip(const std::string& path, const ZipLimits& limits = {});

}  // namespace kv
