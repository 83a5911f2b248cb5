#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/path_text.h"
#include "core/cell_geometry.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/shared_state.h"
#include "tests/support/file_permissions.h"
#include "tests/support/unusual_files.h"
#include "tests/support/kv_test.h"

namespace {

namespace fs = std::filesystem;
using kvtest::KvTest;

class CommonTest : public KvTest {
protected:
    std::string dir = kvtest::MakeTempDir();
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        kvtest::WriteFileText(path, bytes);
        return path;
    }
};

TEST_F(CommonTest, IsBinaryFileLooksAtAllButTheLastExaminedByte)
{
    EXPECT_FALSE(kv::IsBinaryFile(Write("text.ra1", "6.0 0.5 0.01\r\n6.1 0.6 0.01\r\n")));
    EXPECT_TRUE(kv::IsBinaryFile(Write("tabs.txt", "6.0\t0.5\r\n")));
    EXPECT_TRUE(kv::IsBinaryFile(Write("bin.dat", std::string("ab\0cd", 5))));
    // The only control character is the last byte: not examined.
    EXPECT_FALSE(kv::IsBinaryFile(Write("lastbyte.txt", std::string("abc\x01"))));
    EXPECT_FALSE(kv::IsBinaryFile(Write("empty.txt", "")));
    EXPECT_FALSE(kv::IsBinaryFile(Write("one.txt", "\x01")));
}

TEST_F(CommonTest, IsBinaryFileExaminesAtMost16381BytesOfALongFile)
{
    // 16,383 bytes: 16,382 examined, so byte 16,382 (1-based) counts.
    std::string exact(16383, 'a');
    exact[16381] = '\x01';
    EXPECT_TRUE(kv::IsBinaryFile(Write("exact.txt", exact)));
    // Longer: 16,381 examined, so byte 16,382 does not count, byte 16,381 does.
    std::string longer(20000, 'a');
    longer[16381] = '\x01';
    EXPECT_FALSE(kv::IsBinaryFile(Write("longer.txt", longer)));
    longer[16380] = '\x01';
    EXPECT_TRUE(kv::IsBinaryFile(Write("longer2.txt", longer)));
}

TEST_F(CommonTest, IsBinaryFileReportsAFileItCannotRead)
{
    dialogs.answerMsgBox(kv::mb::OK);
    const std::string path = dir + "/missing.ra1";
    EXPECT_FALSE(kv::IsBinaryFile(path));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Error verifying file " + kv::PathText(path) + "\r\nFile not found");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly);
    EXPECT_EQ(dialogs.shown()[0].title, "");
}

TEST_F(CommonTest, IsValidFileName)
{
    EXPECT_TRUE(kv::IsValidFileName("1A 40K.280 run"));
    EXPECT_FALSE(kv::IsValidFileName(""));
    for (const char* bad : {"a/", "a\\b", "c:", "a*", "a?", "a\"b", "<a", "a>", "a|b"})
        EXPECT_FALSE(kv::IsValidFileName(bad)) << bad;
}

TEST_F(CommonTest, DirExistsForAnyFolderAndFileExistsOnlyForFiles)
{
    const std::string file = Write("f.txt", "x");
    const std::string hidden = dir + "/.hidden";
    const std::string readOnly = dir + "/ro";
    fs::create_directory(hidden);
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(kv::DirExists(dir));
    EXPECT_TRUE(kv::DirExists(hidden));
    EXPECT_TRUE(kv::DirExists(readOnly));
    EXPECT_FALSE(kv::DirExists(file));
    EXPECT_FALSE(kv::DirExists(dir + "/none"));
    EXPECT_FALSE(kv::DirExists(""));
    EXPECT_TRUE(kv::FileExists(file));
    EXPECT_FALSE(kv::FileExists(dir));
    EXPECT_FALSE(kv::FileExists(dir + "/none"));
    EXPECT_FALSE(kv::FileExists(""));
    fs::permissions(readOnly, fs::perms::owner_all);
}

// Why a file cannot be read, in the system's words; nothing for one that can.
TEST_F(CommonTest, WhyUnreadableGivesTheSystemsReason)
{
    const std::string file = Write("f.exz", "x");
    const std::string locked = Write("locked.exz", "x");
    fs::permissions(locked, fs::perms::none);
    fs::create_directory(dir + "/folder.exz");
    kvtest::FilePermissionsHold asAUser;
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {file, ""},
        {dir + "/none.exz", std::strerror(ENOENT)},
        {dir + "/folder.exz", std::strerror(EISDIR)},
        {locked, std::strerror(EACCES)},
        {"", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::WhyUnreadable(c.path), c.why) << c.path;
}

// A pipe, a device or a socket is refused by every reader of core before
// anything waits on it, in the system's words; a link to a regular file reads.
TEST_F(CommonTest, NoReaderOpensAFileThatIsNoRegularFile)
{
    kvtest::ForEachSpecialFile(dir, ".txt", [this](const kvtest::SpecialFile& f) {
        EXPECT_EQ(kv::NotRegularFileText(f.path), kv::kNotRegularFile);
        EXPECT_EQ(kv::WhyUnreadable(f.path), kv::kNotRegularFile);
        const kv::InputFile input(f.path);
        EXPECT_FALSE(input.isOpen());
        EXPECT_EQ(input.why(), kv::kNotRegularFile);
        EXPECT_EQ(kv::OpenFailureText(f.path), kv::kNotRegularFile);
        dialogs.answerMsgBox(kv::mb::OK);
        EXPECT_FALSE(kv::IsBinaryFile(f.path));
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.shown().back().text, "Error verifying file " + kv::PathText(f.path) + "\r\nnot a regular file");
        kv::gChannelsFile = f.path;
        const kv::CellGeometryLoad load = kv::LoadCellGeometry();
        ASSERT_EQ(load.problems.size(), 1u);
        EXPECT_EQ(load.problems[0], "Cell-geometry file " + kv::PathText(f.path) +
                                        ": the file could not be read (not a regular file).");
    });
    const std::string text = Write("scan.txt", "6.0 0.5\r\n");
    fs::create_symlink(text, dir + "/link.txt");
    EXPECT_EQ(kv::NotRegularFileText(dir + "/link.txt"), "");
    kv::InputFile linked(dir + "/link.txt");
    ASSERT_TRUE(linked.isOpen());
    std::string bytes;
    EXPECT_TRUE(linked.ReadAll(bytes));
    EXPECT_EQ(bytes, "6.0 0.5\r\n");
    EXPECT_EQ(kv::NotRegularFileText(dir), std::strerror(EISDIR));
    EXPECT_EQ(kv::NotRegularFileText(dir + "/none"), std::strerror(ENOENT));
}

TEST_F(CommonTest, GetFolderOfPath)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\data\\run1.exz", "C:\\data"},
        {"C:\\run1.exz", "C:"},
        {"C:run1.exz", "C:"},
        {"run1.exz", ""},
        {"C:\\data\\", "C:\\data"},
        {"/home/u/run 1.exz", "/home/u"},
        {"/home/u/", "/home/u"},
        {"/run1.exz", "/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::GetFolderOfPath(c.path), c.folder) << c.path;
}

TEST_F(CommonTest, Pow10GoesThroughTheNaturalExponential)
{
    // e^(ln 10 * x) differs from 10^x in the last bits: compare with a relative
    // tolerance of a few units in the last place.
    for (double x : {-3.0, -0.5, 0.0, 1.0, 2.0, 7.3})
        EXPECT_NEAR(kv::Pow10(x), std::pow(10.0, x), std::pow(10.0, x) * 1e-14) << x;
    EXPECT_EQ(kv::Pow10(0.0), 1.0);
    try {
        kv::Pow10(400);
        FAIL();
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST_F(CommonTest, IsFormLoadedComparesNamesExactly)
{
    EXPECT_FALSE(kv::IsFormLoaded("frmSim"));
    kv::SetFormLoaded("frmSim", true);
    EXPECT_TRUE(kv::IsFormLoaded("frmSim"));
    EXPECT_FALSE(kv::IsFormLoaded("frmsim"));
    kv::SetFormLoaded("frmSim", false);
    EXPECT_FALSE(kv::IsFormLoaded("frmSim"));
}

}  // namespace
