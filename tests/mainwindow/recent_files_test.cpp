// The recent-files list in settings section "MRU".
#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>

#include "core/qt/settings.h"
#include "mainwindow/recent_files.h"
#include "tests/support/kv_test.h"

namespace {

QSettings Store() { return QSettings("Kestrevan", "Kestrevan"); }

using Paths = std::vector<std::string>;

// Keys "1" to "8" as stored, "" for a missing key.
Paths Keys()
{
    Paths keys;
    for (int i = 1; i <= 8; ++i) keys.push_back(kv::GetPathSetting("MRU", std::to_string(i), ""));
    return keys;
}

void Store8(const Paths& values)
{
    {
        QSettings s = Store();
        s.remove("MRU");
    }
    for (std::size_t i = 0; i < values.size(); ++i) kv::SavePathSetting("MRU", std::to_string(i + 1), values[i]);
}

class RecentFilesTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        Store8({});
    }
};

TEST_F(RecentFilesTest, EmptyStoreListsNothing)
{
    EXPECT_TRUE(kv::RecentFiles().empty());
}

TEST_F(RecentFilesTest, NewestFirstAndNeverMoreThanEight)
{
    for (int i = 1; i <= 9; ++i) kv::AddToMRU("/x/e" + std::to_string(i) + ".exz");
    EXPECT_EQ(kv::RecentFiles(), Paths({"/x/e9.exz", "/x/e8.exz", "/x/e7.exz", "/x/e6.exz", "/x/e5.exz",
                                              "/x/e4.exz", "/x/e3.exz", "/x/e2.exz"}));
}

TEST_F(RecentFilesTest, ListedPathMovesToTheTop)
{
    const Paths eight = {"a", "b", "c", "d", "e", "f", "g", "h"};
    struct Case {
        const char* name;
        Paths before;
        std::string path;
        Paths after;  // keys 1 to 8
    };
    const Case cases[] = {
        {"entry 3", eight, "c", {"c", "a", "b", "d", "e", "f", "g", "h"}},
        {"entry 1", eight, "a", eight},
        {"entry 8", eight, "h", {"h", "a", "b", "c", "d", "e", "f", "g"}},
        {"blanks around are the same entry", eight, "  d ", {"  d ", "a", "b", "c", "e", "f", "g", "h"}},
        {"letter case differs: a new entry", eight, "C", {"C", "a", "b", "c", "d", "e", "f", "g"}},
        // "/déjà 测试/e.exz": the file system's bytes, kept byte for byte.
        {"a name beyond ASCII kept as the file system spells it", {"a"}, "/d\xC3\xA9j\xC3\xA0 \xE6\xB5\x8B\xE8\xAF\x95/e.exz",
         {"/d\xC3\xA9j\xC3\xA0 \xE6\xB5\x8B\xE8\xAF\x95/e.exz", "a", "", "", "", "", "", ""}},
        // An empty value is not copied, so the key below it keeps its value.
        {"empty value while shifting", {"a", "", "c"}, "x", {"x", "a", "c", "c", "", "", "", ""}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Store8(k.before);
        kv::AddToMRU(k.path);
        EXPECT_EQ(Keys(), k.after);
    }
}

TEST_F(RecentFilesTest, StoreThatCannotBeWrittenIsReported)
{
    // The settings file's place is taken by a folder.
    const std::filesystem::path file = std::filesystem::path(kvtest::ConfigHome()) / "Kestrevan" / "Kestrevan.conf";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::AddToMRU("/x/e.exz");
    std::filesystem::remove(file);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Error saving MRUs to Registry");
    EXPECT_EQ(dialogs.shown()[0].title, "Registry Error");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Exclamation);
}

}  // namespace
