// Zip archives in memory: round trip, refusals, and a failed save that leaves
// the old file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/errors.h"
#include "platform/zip/zip_archive.h"
#include "tests/platform/test_support.h"
#include "tests/support/kv_test.h"
#include "tests/support/unusual_files.h"

namespace {

using kvtest::ErrorNumber;

namespace fs = std::filesystem;
using kv::ZipMember;

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void PutBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<ZipMember> kMembers = {
    {"datafile.bin", RandomBytes(70000, 1)},
    {"logfile.rtf", std::vector<std::uint8_t>(50000, 'a')},
    {"chartfile.bin", {}},
};

class ZipTest : public kvtest::KvTest {};

TEST_F(ZipTest, MembersComeBackInOrderByteForByte)
{
    const std::string path = kvtest::MakeTempDir() + "/e.exz";
    kv::WriteZip(path, kMembers);
    const auto back = kv::ReadZip(path);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].name, kMembers[i].name);
        EXPECT_EQ(back[i].data, kMembers[i].data);
    }
    // Deflated: the repetitive member shrinks.
    EXPECT_LT(FileBytes(path).size(), 70000u + 50000u / 10);
}

TEST_F(ZipTest, SavingOverAnOldFileReplacesIt)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string path = dir + "/e.exz";
    kv::WriteZip(path, {{"old.bin", {1, 2, 3}}});
    kv::WriteZip(path, kMembers);
    EXPECT_EQ(kv::ReadZip(path).size(), 3u);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"e.exz"});
}

TEST_F(ZipTest, RefusesNamesThatAreNotBareAndEmptyArchives)
{
    const std::string dir = kvtest::MakeTempDir();
    for (const char* name : {"", "sub/x.bin", "..\\x.bin", "/etc/x", "..", "."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorNumber([&] { kv::WriteZip(dir + "/e.exz", {{name, {1}}}); }), kv::err::InvalidCall);
    }
    EXPECT_EQ(ErrorNumber([&] { kv::WriteZip(dir + "/e.exz", {}); }), kv::err::InvalidCall);
    EXPECT_TRUE(Listing(dir).empty());
}

TEST_F(ZipTest, RefusesDamagedArchives)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string good = dir + "/good.exz";
    kv::WriteZip(good, kMembers);
    const auto bytes = FileBytes(good);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto flipped = bytes;
    flipped[100] ^= 0xFF;  // inside the first member's deflated data
    std::vector<Case> cases = {
        {"not a zip", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}},
        {"cut in half", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"last byte missing", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"damaged member data", flipped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/bad.exz";
        PutBytes(path, k.bytes);
        EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path); }), kv::err::PathFileAccess);
    }
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(dir + "/missing.exz"); }), kv::err::FileNotFound);
}

// An archive's name that is a pipe, a device or a socket: refused at once
// with the system's words, never handed to libzip to wait on.
TEST_F(ZipTest, RefusesAFileThatIsNoRegularFileAtOnce)
{
    kvtest::ForEachSpecialFile(kvtest::MakeTempDir(), ".exz", [](const kvtest::SpecialFile& f) {
        try {
            kv::ReadZip(f.path);
            ADD_FAILURE() << "read";
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), kv::err::PathFileAccess);
            EXPECT_NE(e.description().find("not a regular file"), std::string::npos) << e.description();
        }
    });
}

TEST_F(ZipTest, RefusesMembersBeyondTheLimits)
{
    const std::string path = kvtest::MakeTempDir() + "/e.exz";
    kv::WriteZip(path, kMembers);
    kv::ZipLimits small;
    small.maxMemberBytes = 60000;  // the first member holds 70,000 bytes
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path, small); }), kv::err::PathFileAccess);
    kv::ZipLimits total;
    total.maxTotalBytes = 100000;  // 70,000 + 50,000 in all
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path, total); }), kv::err::PathFileAccess);
    kv::ZipLimits few;
    few.maxMembers = 2;
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path, few); }), kv::err::PathFileAccess);

    // Members by name, each up to its own limit; the others are not read.
    kv::ZipLimits named;
    named.maxMemberBytes = 0;
    named.only = {{"datafile.bin", 70000}, {"chartfile.bin", 0}};
    const auto read = kv::ReadZip(path, named);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].data, kMembers[0].data);
    EXPECT_EQ(read[1].name, "chartfile.bin");
    named.only["datafile.bin"] = 69999;
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path, named); }), kv::err::PathFileAccess);
    named.only["datafile.bin"] = 70000;
    named.maxTotalBytes = 69999;
    EXPECT_EQ(ErrorNumber([&] { kv::ReadZip(path, named); }), kv::err::PathFileAccess);
}

// A member read a chunk at a time is still checked whole: what its reader
// leaves is read after it, so a wrong CRC is found whatever the reader took,
// and named in place of the reader's own complaint about damaged bytes.
TEST_F(ZipTest, AStreamedMemberIsCheckedWholeWhateverItsReaderTakes)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string sound = dir + "/sound.exz", damaged = dir + "/damaged.exz";
    kv::WriteZip(sound, kMembers);
    kv::WriteZip(damaged, kMembers);
    kvtest::BreakCrc(damaged, "datafile.bin");
    using Reader = std::function<void(kv::ByteSource&)>;
    const Reader tenBytes = [](kv::ByteSource& m) {
        std::vector<std::uint8_t> head(10);
        m.Read(head);
        EXPECT_EQ(head, std::vector<std::uint8_t>(kMembers[0].data.begin(), kMembers[0].data.begin() + 10));
    };
    const Reader everyByte = [](kv::ByteSource& m) {
        std::vector<std::uint8_t> all(m.size());
        m.Read(all);
        EXPECT_EQ(all, kMembers[0].data);
    };
    const Reader complains = [](kv::ByteSource&) { kv::Raise(kv::err::InvalidCall); };
    const Reader pastTheEnd = [](kv::ByteSource& m) {
        std::vector<std::uint8_t> more(m.size() + 1);
        m.Read(more);
    };
    struct Case {
        const char* name;
        std::string path;
        Reader read;
        int error;
    };
    const Case cases[] = {
        {"ten bytes of a sound member", sound, tenBytes, 0},
        {"every byte of a sound member", sound, everyByte, 0},
        {"a reader's complaint about a sound member", sound, complains, kv::err::InvalidCall},
        {"a byte past the end of a sound member", sound, pastTheEnd, kv::err::InputPastEnd},
        {"ten bytes of a damaged member", damaged, tenBytes, kv::err::PathFileAccess},
        {"every byte of a damaged member", damaged, everyByte, kv::err::PathFileAccess},
        {"a reader's complaint about a damaged member", damaged, complains, kv::err::PathFileAccess},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kv::ZipReader archive(k.path);
        ASSERT_EQ(archive.entries().size(), 3u);
        EXPECT_EQ(archive.entries()[0].size, 70000u);
        EXPECT_EQ(ErrorNumber([&] { archive.Stream(archive.entries()[0], k.read); }), k.error);
        EXPECT_EQ(archive.Read(archive.entries()[1]), kMembers[1].data);  // the next member reads on
    }
}

// A disk that fills up while the archive is written: the file-size limit of
// the process makes every write beyond 16 KB fail, as a full disk would.
TEST_F(ZipTest, FailedSaveLeavesTheOldFileIntact)
{
    const std::string dir = kvtest::MakeTempDir();
    const std::string path = dir + "/e.exz";
    kv::WriteZip(path, {{"datafile.bin", {9, 8, 7}}});
    const auto before = FileBytes(path);

    const std::vector<ZipMember> big = {{"datafile.bin", RandomBytes(200000, 2)}};
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int number = ErrorNumber([&] { kv::WriteZip(path, big); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(number, kv::err::PathFileAccess);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"e.exz"});  // no temporary file left behind
}

}  // namespace
