// Saving a file the user keeps, all or nothing.
//
// Every save of the program (experiment, log, text export, simulated scan,
// exported chart) goes through SaveFileReplacing, so they all behave alike:
// - the bytes go into a file without a name in the target's folder
//   (O_TMPFILE), which gets a hidden name ".kestrevan-<name>.XXXXXX" and is
//   renamed over the target only once it is complete and flushed: a save
//   killed half-way leaves nothing behind. Where the file system has no
//   unnamed files, the bytes go into the hidden file itself (left behind by
//   a save killed half-way). On failure the old file stays;
// - a symbolic link is followed: the file the link names is replaced and the
//   link stays a link; but a link in a folder that every user may write to
//   and only owners may delete from (sticky, as /tmp) is followed only when
//   the user saving or the folder's owner owns it, as the kernel does
//   (error 70 otherwise);
// - the replaced file's permission bits are kept; a new file gets
//   0666 less the umask, as any program's new file would;
// - a failure says why, with the classic error numbers: 61 "Disk full",
//   70 "Permission denied", 76 "Path not found", 57 "Device I/O error", and
//   75 with "File too large", "Is a folder" or the system's reason.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The prefix of a save's temporary files.
inline constexpr char kSaveTempPrefix[] = ".kestrevan-";

void SaveFileReplacing(const std::string& path, std::string_view bytes);

// The file a save of path writes: path with every symbolic link on its last
// component followed (the folders are left as they are). Raises 75 for a loop.
std::string SaveTarget(const std::string& path);

// The RuntimeError of a failed file operation with the errno it failed with.
[[noreturn]] void RaiseFileError(int error);

}  // namespace kv
