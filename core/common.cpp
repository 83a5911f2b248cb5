#include "core/common.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/path_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace fs = std::filesystem;

namespace {

// What NotRegularFileText says of what stat found.
std::string WhyNotRegular(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return kNotRegularFile;
}

}  // namespace

std::string OpenFailureText(const std::string& path)
{
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (!fs::exists(st)) return ErrorText(err::FileNotFound);
    if (fs::is_directory(st)) return ErrorText(err::PathFileAccess);
    if (!fs::is_regular_file(st)) return kNotRegularFile;  // a pipe, device or socket
    return ErrorText(err::PermissionDenied);
}

bool IsBinaryFile(const std::string& path)
{
    InputFile f(path);
    if (!f.isOpen()) {
        dialogs().MsgBox("Error verifying file " + PathText(path) + "\r\n" + OpenFailureText(path), mb::OKOnly);
        return false;
    }
    const std::uintmax_t n = f.size() > 16383 ? 16382 : f.size();
    // Bytes 1 .. n-1 are examined (so the last byte of a short file is not).
    std::string bytes;
    if (!f.ReadAll(bytes, n) || (n > 0 && bytes.size() < n - 1)) {
        dialogs().MsgBox("Error verifying file " + PathText(path) + "\r\n" + ErrorText(err::InputPastEnd), mb::OKOnly);
        return false;
    }
    for (std::uintmax_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i - 1]);
        if (c < 32 && c != 13 && c != 10) return true;
    }
    return false;
}

bool IsValidFileName(std::string_view name)
{
    return !name.empty() && name.find_first_of("/\\:*?\"<>|") == std::string_view::npos;
}

bool DirExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    if (path.empty()) return false;
    const auto st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::string NotRegularFileText(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    return WhyNotRegular(st);
}

std::string WhyUnreadable(const std::string& path)
{
    return InputFile(path).why();
}

InputFile::InputFile(const std::string& path)
{
    why_ = NotRegularFileText(path);
    if (!why_.empty()) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        why_ = std::strerror(errno);
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) why_ = std::strerror(errno);
    else why_ = WhyNotRegular(st);  // replaced since it was looked at
    // Reads of a regular file never wait anyway; the flag goes so that whoever
    // takes the descriptor over reads it as any file.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (why_.empty() && (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)) why_ = std::strerror(errno);
    if (!why_.empty()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uintmax_t>(st.st_size);
}

InputFile::~InputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

long long InputFile::Read(char* into, std::size_t n)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, into, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool InputFile::ReadAll(std::string& bytes, std::uintmax_t maxBytes)
{
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(std::min(size_, maxBytes)));
    char chunk[64 * 1024];
    while (bytes.size() < maxBytes) {
        const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof chunk, maxBytes - bytes.size()));
        const long long got = Read(chunk, want);
        if (got < 0) return false;
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}


std::string GetFolderOfPath(std::string_view path)
{
    // The classic rule knows "\" and ":"; paths here are POSIX, so "/" is a
    // separator as well.
    const auto i = path.find_last_of("\\/:");
    if (i == std::string_view::npos) return {};
    if (path[i] == ':') return std::string(path.substr(0, i + 1));
    if (i == 0 && path[0] == '/') return "/";
    return std::string(path.substr(0, i));
}

double Pow10(double x)
{
    return Exp(std::log(10.0) * x);
}

namespace {
std::set<std::string, std::less<>>& LoadedForms()
{
    static std::set<std::string, std::less<>> names;
    return names;
}
}  // namespace

void SetFormLoaded(const std::string& name, bool loaded)
{
    if (loaded)
        LoadedForms().insert(name);
    else
        LoadedForms().erase(name);
}

bool IsFormLoaded(std::string_view name)
{
    return LoadedForms().find(name) != LoadedForms().end();
}

}  // namespace kv
