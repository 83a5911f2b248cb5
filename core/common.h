// Small shared tests and conversions on files, folders and names.
//
// Paths are byte strings in the file system's own encoding (as the dialogs
// hand them over); they are passed to std::filesystem unchanged.
#pragma once

#include <cstdint>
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
// "File not found", "Path/File access error" (a folder), "not a regular file"
// (a pipe, a device or a socket) or "Permission denied".
std::string OpenFailureText(const std::string& path);

// False for an empty name or one holding any of / \ : * ? " < > |.
bool IsValidFileName(std::string_view name);

// True for any existing folder, whatever its permissions or whether it is
// hidden; False for anything else and on any error.
bool DirExists(const std::string& path);

// True when the path exists and is not a folder; False on any error.
bool FileExists(const std::string& path);

// What is said of a path that names something other than a regular file: a
// named pipe, a device, a socket. Such a file may never end, or never answer
// at all (a pipe with no writer), so the program reads none of them.
inline constexpr char kNotRegularFile[] = "not a regular file";

// Why the path names no regular file, in the system's words: "No such file or
// directory" and the like when it cannot be looked up, "Is a directory" for a
// folder, kNotRegularFile for a pipe, a device or a socket; the empty text for
// a regular file (a symbolic link to one included). Asked of the file system
// alone (stat): nothing is opened, so nothing can hold the program up.
std::string NotRegularFileText(const std::string& path);

// Why the file cannot be opened for reading, in the system's words (a missing
// file, a folder, a pipe or device, no permission), or the empty text when it
// can. Opens it as InputFile does, so it never waits on a pipe.
std::string WhyUnreadable(const std::string& path);

// A file of outside input (a scan, an experiment, the cell-geometry file)
// opened for reading. Only a regular file opens: NotRegularFileText refuses
// anything else before it is opened, and the open itself does not wait
// (O_NONBLOCK) and checks again what it opened (fstat), so a pipe put in the
// file's place in between is refused too rather than waited on.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why it did not open, in the system's words; empty when it did.
    const std::string& why() const { return why_; }
    // Its size in bytes when it was opened.
    std::uintmax_t size() const { return size_; }
    // Up to n bytes from where the last read ended: the count read, 0 at the
    // end, -1 on a read error (errno says which).
    long long Read(char* into, std::size_t n);
    // The rest of the file, at most maxBytes; false on a read error.
    bool ReadAll(std::string& bytes, std::uintmax_t maxBytes = UINTMAX_MAX);
    // The open descriptor (-1 when not open), and its hand-over to a reader
    // that has taken it and closes it itself.
    int descriptor() const { return fd_; }
    void Release() { fd_ = -1; }

private:
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    std::string why_;
};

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
