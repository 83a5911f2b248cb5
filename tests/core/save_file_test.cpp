// Saving a file the user keeps: all or nothing, the replaced file's mode kept,
// links followed, failures named for what they are, temporary files hidden.
#include "core/save_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A save killed half-way (here by the file-size signal) leaves at most a
// hidden file that carries the program's name, never one that looks like data.
TEST(SaveFile, AKilledSaveLeavesOnlyAHiddenFileOfTheProgram)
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
    EXPECT_EQ(kvtest::ReadFileText(dir + "/run.exz"), "old");
    for (const std::string& name : Names(dir)) {
        if (name == "run.exz") continue;
        EXPECT_EQ(name.rfind(".kestrevan-run.exz.", 0), 0u) << name;
    }
    EXPECT_EQ(Names(dir).size(), 2u);
}
