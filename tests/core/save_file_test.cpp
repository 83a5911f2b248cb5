// Saving a file the user keeps: all or nothing, the replaced file's mode kept,
// links followed, failures named for what they are, temporary files hidden.
#include "core/save_file.h"
#include "core/path_text.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <filesystem>
#include <optional>

#include "core/errors.h"
#include "tests/support/kv_test.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

kv::RuntimeError SaveError(const std::string& path, std::string_view bytes)
{
    try {
        kv::SaveFileReplacing(path, bytes);
    } catch (const kv::RuntimeError& e) {
        return e;
    }
    ADD_FAILURE() << "saved";
    return kv::RuntimeError(0);
}

}  // namespace

TEST(SaveFile, ANewFileGetsTheUsualModeAndAReplacedFileKeepsItsOwn)
{
    const std::string dir = kvtest::MakeTempDir();
    struct Case {
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const Case cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {022, 0600, 0600},
        {077, 0644, 0644},         {022, 0640, 0640},         {022, 0400, 0400},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = dir + "/file" + std::to_string(n++) + ".exz";
        if (c.existing) {
            kvtest::WriteFileText(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
        }
        UmaskScope mask(c.umask);
        kv::SaveFileReplacing(path, "new content");
        EXPECT_EQ(kvtest::ReadFileText(path), "new content");
        EXPECT_EQ(kvtest::FileMode(path), static_cast<unsigned>(c.expected));
    }
}

TEST(SaveFile, ALinkIsFollowedToTheFileItNames)
{
    const std::string dir = kvtest::MakeTempDir();
    fs::create_directories(dir + "/data");
    kvtest::WriteFileText(dir + "/data/run.exz", "old");
    ASSERT_EQ(::chmod((dir + "/data/run.exz").c_str(), 0600), 0);
    fs::create_symlink("data/run.exz", dir + "/relative.exz");            // relative to its folder
    fs::create_symlink(dir + "/relative.exz", dir + "/chain.exz");         // a link to a link
    fs::create_symlink("data/missing.exz", dir + "/dangling.exz");         // names a file not yet there

    kv::SaveFileReplacing(dir + "/chain.exz", "through two links");
    EXPECT_TRUE(kvtest::IsSymlink(dir + "/chain.exz"));
    EXPECT_TRUE(kvtest::IsSymlink(dir + "/relative.exz"));
    EXPECT_EQ(kvtest::ReadFileText(dir + "/data/run.exz"), "through two links");
    EXPECT_EQ(kvtest::FileMode(dir + "/data/run.exz"), 0600u);

    kv::SaveFileReplacing(dir + "/dangling.exz", "created");
    EXPECT_TRUE(kvtest::IsSymlink(dir + "/dangling.exz"));
    EXPECT_EQ(kvtest::ReadFileText(dir + "/data/missing.exz"), "created");
    // The temporary files were written beside the real file and are gone.
    EXPECT_EQ(Names(dir + "/data"), (std::vector<std::string>{"missing.exz", "run.exz"}));

    fs::create_symlink("loop-b", dir + "/loop-a");
    fs::create_symlink("loop-a", dir + "/loop-b");
    EXPECT_EQ(SaveError(dir + "/loop-a", "x").number(), kv::err::PathFileAccess);
}

TEST(SaveFile, FailuresAreNamedAndLeaveTheOldFileAndNoTemporary)
{
    const std::string dir = kvtest::MakeTempDir();
    fs::create_directories(dir + "/a folder");
    kv::RuntimeError e = SaveError(dir + "/a folder", "x");
    EXPECT_EQ(e.number(), kv::err::PathFileAccess);
    EXPECT_EQ(e.description(), "Is a folder");
    EXPECT_TRUE(fs::is_directory(dir + "/a folder"));

    e = SaveError(dir + "/no such folder/run.exz", "x");
    EXPECT_EQ(e.number(), kv::err::PathNotFound);

    // A file larger than the process may write: EFBIG.
    kvtest::WriteFileText(dir + "/big.exz", "old");
    {
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit limit {}, saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        limit = saved;
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        e = SaveError(dir + "/big.exz", std::string(5000, 'x'));
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
    }
    EXPECT_EQ(e.description(), "File too large");
    EXPECT_EQ(kvtest::ReadFileText(dir + "/big.exz"), "old");

    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directories(dir + "/locked");
        ::chmod((dir + "/locked").c_str(), 0500);
        e = SaveError(dir + "/locked/run.exz", "x");
        EXPECT_EQ(e.number(), kv::err::PermissionDenied);
        ::chmod((dir + "/locked").c_str(), 0700);
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a folder", "big.exz"}) ) << "no temporary file is left";
}

TEST(SaveFile, SystemErrorsBecomeTheProgramsErrors)
{
    struct Case {
        int error;
        int number;
        std::string text;
    };
    const Case cases[] = {
        {ENOSPC, 61, "Disk full"},
        {EDQUOT, 61, "Disk full"},
        {EACCES, 70, "Permission denied"},
        {EPERM, 70, "Permission denied"},
        {EROFS, 70, "Permission denied (read-only file system)"},
        {ENOENT, 76, "Path not found"},
        {EIO, 57, "Device I/O error"},
        {EFBIG, 75, "File too large"},
        {EISDIR, 75, "Is a folder"},
        {ENAMETOOLONG, 75, "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            kv::RaiseFileError(c.error);
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.text);
        }
    }
}

// Whether the file system of folder has files without a name (O_TMPFILE).
bool HasUnnamedFiles(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A save killed half-way (here by the file-size signal, as a kill -9 would)
// leaves the old file and nothing else where the file system has unnamed
// files; elsewhere at most a hidden file that carries the program's name,
// never one that looks like data.
TEST(SaveFile, AKilledSaveLeavesNothingBehind)
{
    const std::string dir = kvtest::MakeTempDir();
    kvtest::WriteFileText(dir + "/run.exz", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
        try {
            kv::SaveFileReplacing(dir + "/run.exz", std::string(100000, 'x'));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(kvtest::ReadFileText(dir + "/run.exz"), "old");
    if (HasUnnamedFiles(dir)) {
        EXPECT_EQ(Names(dir), std::vector<std::string>{"run.exz"});
    } else {
        for (const std::string& name : Names(dir)) {
            if (name == "run.exz") continue;
            EXPECT_EQ(name.rfind(".kestrevan-run.exz.", 0), 0u) << name;
        }
        EXPECT_EQ(Names(dir).size(), 2u);
    }
}

// A link in a folder every user may write to and only owners may delete
// from (sticky, as /tmp) is followed only when the user saving or the
// folder's owner owns it, as the kernel follows links there; elsewhere any
// link is followed. Giving a folder or a link to another user takes root:
// without it only the cases of one's own links are run.
TEST(SaveFile, ALinkInASharedFolderIsFollowedOnlyAsTheKernelWould)
{
    const uid_t me = ::geteuid();
    const uid_t other = me == 0 ? 4321 : me;  // a user the test is not
    const uid_t third = me == 0 ? 4322 : me;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"my link in my shared folder", 01777, me, me, true},
        {"my link in another's shared folder", 01777, other, me, true},
        {"the folder owner's link", 01777, other, other, true},
        {"another's link in my shared folder", 01777, me, other, false},
        {"a third user's link in another's shared folder", 01777, other, third, false},
        {"another's link in a folder without the sticky bit", 0777, me, other, true},
        {"another's link in a sticky folder others cannot write", 01755, me, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool needsRoot = c.folderOwner != me || c.linkOwner != me;
        if (needsRoot && me != 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": giving files to another user takes root\n";
            continue;
        }
        const std::string dir = kvtest::MakeTempDir();
        // The file the link would redirect the save to: private, the user's own.
        const std::string target = dir + "/private/notes.txt";
        kvtest::WriteFileText(target, "private");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const std::string shared = dir + "/shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        const std::string link = shared + "/run.exz";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        if (c.followed) {
            kv::SaveFileReplacing(link, "saved");
            EXPECT_EQ(kvtest::ReadFileText(target), "saved");
            EXPECT_TRUE(kvtest::IsSymlink(link));
        } else {
            const kv::RuntimeError e = SaveError(link, "saved");
            EXPECT_EQ(e.number(), kv::err::PermissionDenied);
            EXPECT_EQ(e.description(), "Permission denied: " + kv::PathText(link) +
                                           " is a link that another user made in a folder shared by all users; "
                                           "it is not followed");
            EXPECT_EQ(kvtest::ReadFileText(target), "private");
        }
        EXPECT_EQ(kvtest::LeftoverTemporaries(dir), std::vector<std::string>{});
        ::chmod(shared.c_str(), 0700);  // removable again
    }
}
