#include "core/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"

namespace kv {

namespace {

// Linux gives up after 40 links; so do we.
constexpr int kMaxLinks = 40;
// Room for the prefix and the ".XXXXXX" within the usual 255-byte name limit.
constexpr std::size_t kMaxNameInTemp = 200;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode()
{
    // umask can only be read by setting it; nothing else runs meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes everything to fd; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; a folder that can't be synced is no failure of the save.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

[[noreturn]] void RaiseFileError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: Raise(61);  // "Disk full"
    case EACCES:
    case EPERM: Raise(err::PermissionDenied);
    case EROFS: Raise(err::PermissionDenied, "Permission denied (read-only file system)");
    case ENOENT:
    case ENOTDIR: Raise(err::PathNotFound);
    case EIO: Raise(57);  // "Device I/O error"
    case EFBIG: Raise(err::PathFileAccess, "File too large");
    case EISDIR: Raise(err::PathFileAccess, "Is a folder");
    default: Raise(err::PathFileAccess, std::strerror(error));
    }
}

std::string SaveTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) RaiseFileError(errno);
        if (static_cast<std::size_t>(n) >= link.size()) RaiseFileError(ENAMETOOLONG);  // changed while read
        link.resize(static_cast<std::size_t>(n));
        target = (!link.empty() && link[0] == '/') ? link : FolderOf(target) + "/" + link;
    }
    RaiseFileError(ELOOP);
}

void SaveFileReplacing(const std::string& path, std::string_view bytes)
{
    if (path.empty()) RaiseFileError(ENOENT);
    const std::string target = SaveTarget(path);
    mode_t mode = NewFileMode();
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) RaiseFileError(EISDIR);
        if (!S_ISREG(st.st_mode)) Raise(err::PathFileAccess, "Not a regular file");
        mode = st.st_mode & 07777;
    }
    const std::string folder = FolderOf(target);
    std::string temp = folder + "/" + kSaveTempPrefix + NameOf(target).substr(0, kMaxNameInTemp) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) RaiseFileError(errno);
    int error = 0;
    // mkstemp creates the file for the owner only.
    if (::fchmod(fd, mode) != 0) error = errno;
    if (!error) error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        RaiseFileError(error);
    }
    SyncFolder(folder);
}

}  // namespace kv
