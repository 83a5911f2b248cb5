#include "core/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/errors.h"
#include "core/path_text.h"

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

// The kernel's rule for links in a folder that every user may write to and
// only owners may delete from (sticky, as /tmp): a link there is followed
// only when the user who follows it or the folder's owner owns it. Resolving
// links here bypasses the kernel, so the rule is applied here: another user
// cannot plant a link that redirects a save onto a file of the user saving.
void CheckLinkMayBeFollowed(const std::string& link, const struct stat& linkStat)
{
    if (linkStat.st_uid == ::geteuid()) return;
    struct stat folder;
    if (::stat(FolderOf(link).c_str(), &folder) != 0) RaiseFileError(errno);
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & shared) != shared || folder.st_uid == linkStat.st_uid) return;
    Raise(err::PermissionDenied, "Permission denied: " + PathText(link) +
                                     " is a link that another user made in a folder shared by all users; "
                                     "it is not followed");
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
        CheckLinkMayBeFollowed(target, st);
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) RaiseFileError(errno);
        if (static_cast<std::size_t>(n) >= link.size()) RaiseFileError(ENAMETOOLONG);  // changed while read
        link.resize(static_cast<std::size_t>(n));
        target = (!link.empty() && link[0] == '/') ? link : FolderOf(target) + "/" + link;
    }
    RaiseFileError(ELOOP);
}

namespace {

// The bytes into fd, its mode set, flushed to the disk: 0 or the errno.
int FillFile(int fd, mode_t mode, std::string_view bytes)
{
    int error = 0;
    if (::fchmod(fd, mode) != 0) error = errno;
    if (!error) error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    return error;
}

// The hidden name of a save's temporary file before its six random letters.
std::string TempStem(const std::string& folder, const std::string& target)
{
    return folder + "/" + kSaveTempPrefix + NameOf(target).substr(0, kMaxNameInTemp) + ".";
}

std::string TempName(const std::string& folder, const std::string& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name = TempStem(folder, target);
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Gives the unnamed file fd a hidden name in folder (through /proc, or by
// its descriptor where the process may); the name, or "" when it cannot.
std::string NameUnnamedFile(int fd, const std::string& folder, const std::string& target)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempName(folder, target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
        if (errno == EEXIST) continue;
        if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return temp;
        if (errno != EEXIST) return {};
    }
    return {};
}

// The save into a file without a name, which gets one only once complete:
// killed before, it leaves nothing behind. False where the file system has
// no such files (nothing written then); raises for a failed write.
bool SaveThroughUnnamedFile(const std::string& folder, const std::string& target, mode_t mode,
                            std::string_view bytes)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int error = FillFile(fd, mode, bytes);
    const std::string temp = error ? std::string() : NameUnnamedFile(fd, folder, target);
    if (::close(fd) != 0 && !error) error = errno;  // an unnamed file goes with its descriptor
    if (!error && !temp.empty() && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        if (!temp.empty()) ::unlink(temp.c_str());
        RaiseFileError(error);
    }
    return !temp.empty();  // not named: written again into a named file
}

// The save into a hidden named file beside the target (where the file
// system has no unnamed files): killed half-way, it leaves that file.
void SaveThroughHiddenFile(const std::string& folder, const std::string& target, mode_t mode, std::string_view bytes)
{
    std::string temp = TempStem(folder, target) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) RaiseFileError(errno);
    int error = FillFile(fd, mode, bytes);  // mkstemp creates the file for the owner only
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        RaiseFileError(error);
    }
}

}  // namespace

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
    if (!SaveThroughUnnamedFile(folder, target, mode, bytes)) SaveThroughHiddenFile(folder, target, mode, bytes);
    SyncFolder(folder);
}

}  // namespace kv
