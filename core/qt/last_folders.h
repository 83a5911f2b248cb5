// The folder each kind of file was last saved in, so that a save dialog
// starts where the user keeps files of that kind (experiments in one place,
// simulated scans in another). Kept in the settings section "Settings" under
// "LastFolder" and the kind, so a new run remembers them too.
#pragma once

#include <string>
#include <string_view>

namespace kv {

namespace file_kind {
inline constexpr std::string_view Experiment = "Experiment";  // *.exz
inline constexpr std::string_view Log = "Log";                // *.rtf
inline constexpr std::string_view Scan = "Scan";              // simulated scans, *.RA8 / *.IP8
}  // namespace file_kind

// The folder a save dialog for `kind` starts in: the folder last used for
// that kind while it still exists, otherwise the current folder.
std::string StartFolderFor(std::string_view kind);

// Remembers the folder of `savedPath` for `kind`.
void RememberFolderFor(std::string_view kind, const std::string& savedPath);

}  // namespace kv
