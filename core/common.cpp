#include "core/common.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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

std::string OpenFailureText(const std::string& path)
{
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (!fs::exists(st)) return ErrorText(err::FileNotFound);
    if (!fs::is_regular_file(st)) return ErrorText(err::PathFileAccess);  // a folder, pipe or device
    return ErrorText(err::PermissionDenied);
}

bool IsBinaryFile(const std::string& path)
{
    std::error_code ec;
    std::ifstream f;
    if (!fs::is_directory(path, ec)) f.open(path, std::ios::binary);
    if (!f) {
        dialogs().MsgBox("Error verifying file " + PathText(path) + "\r\n" + OpenFailureText(path), mb::OKOnly);
        return false;
    }
    f.seekg(0, std::ios::end);
    const std::streamoff length = f.tellg();
    f.seekg(0, std::ios::beg);
    const std::streamoff n = length > 16383 ? 16382 : length;
    // Bytes 1 .. n-1 are examined (so the last byte of a short file is not).
    for (std::streamoff i = 1; i < n; ++i) {
        const int c = f.get();
        if (c == std::char_traits<char>::eof()) {
            dialogs().MsgBox("Error verifying file " + PathText(path) + "\r\n" + ErrorText(err::InputPastEnd), mb::OKOnly);
            return false;
        }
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

std::string WhyUnreadable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? std::strerror(EISDIR) : std::string();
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
