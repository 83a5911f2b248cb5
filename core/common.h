// Small shared tests and conversions on files, folders and names.
//
// Paths are byte strings in the file system's own encoding (as the dialogs
// hand them over); they are passed to std::filesystem unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// True when the file looks binary: among its first n - 1 bytes (n = its
// length, at most 16382 for a file longer than 16383 bytes) one is a control
// code other than CR and LF (a tab counts as a control code). A file that
// cannot be opened or read shows "Error verifying file <path>" and the
// reason, and gives False.
bool IsBinaryFile(const std::string& path);

// The classic description of why a file could not be opened for reading:
// "File not found", "Path/File access error" (a folder, pipe or device) or
// "Permission denied".
std::string OpenFailureText(const std::string& path);

// False for an empty name or one holding any of / \ : * ? " < > |.
bool IsValidFileName(std::string_view name);

// True for any existing folder, whatever its permissions or whether it is
// hidden; False for anything else and on any error.
bool DirExists(const std::string& path);

// True when the path exists and is not a folder; False on any error.
bool FileExists(const std::string& path);

// Why the file cannot be opened for reading, in the system's words (a missing
// file, a folder, no permission), or the empty text when it can.
std::string WhyUnreadable(const std::string& path);

// The folder part of a path: everything before the last separator ("\" or
// "/"), or up to and including the last ":" when that comes later; the empty
// text for a bare name. A path whose only separator is its leading "/" gives
// "/" (the root), not the empty text.
std::string GetFolderOfPath(std::string_view path);

// 10^x computed as e^(ln(10) * x), with the checked exponential (error 6 on
// overflow).
double Pow10(double x);

// Windows report here when they are loaded and unloaded, under their names
// ("frmSim", ...); IsFormLoaded compares names exactly (case-sensitive).
void SetFormLoaded(const std::string& name, bool loaded);
bool IsFormLoaded(std::string_view name);

}  // namespace kv
