// The recent-files list: the last eight experiment files saved or opened,
// newest first, in settings section "MRU", keys "1" (newest) to "8". Each
// value is a path as it was given, as the file system spells it;
// a missing key or an empty value is no entry. The File menu's items are
// rebuilt from RecentFiles() every time the menu opens, so entries written by
// another running copy appear too.
#pragma once

#include <string>
#include <vector>

namespace kv {

inline constexpr int kRecentFilesMax = 8;

// The non-empty values of keys "1" to "8", in that order.
std::vector<std::string> RecentFiles();

// Records path as entry "1". A path already listed (compared after trimming
// blanks, case-sensitively) moves up; the entries above it shift down one
// place, those after it keep theirs. Otherwise every entry shifts down and
// the eighth is dropped. Empty values are not shifted. When the settings
// store cannot be written, the update stops there and the message box "Error
// saving MRUs to Registry" (OK, exclamation, title "Registry Error") shows.
void AddToMRU(const std::string& path);

}  // namespace kv
