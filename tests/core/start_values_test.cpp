#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/shared_state.h"
#include "core/start_values.h"
#include "tests/support/kv_test.h"

namespace {

const std::string kFirst =
    "This application requires a minimum screen resolution of 800x600.  If your system is using a Display "
    "setting of > 96 DPI then the minimum screen resolution is 1024x768. Please adjust your system settings.";
const std::string kSecond =
    "If your system is using a Display setting of > 96 DPI then the minimum screen resolution for this "
    "application is 1024x768. Please adjust your system settings.";

TEST(StartupTest, ScreenCheck)
{
    const struct {
        int w, h, dpiX, dpiY;
        const std::string& message;
    } cases[] = {
        {1024, 600, 120, 120, kSecond}, {1024, 600, 96, 96, {}},     {800, 768, 120, 120, kSecond},
        {799, 1200, 96, 96, kFirst},    {799, 1200, 144, 144, kFirst}, {1024, 768, 144, 144, {}},
        {800, 600, 120, 96, {}},        {800, 599, 96, 96, kFirst},    {1920, 1080, 192, 192, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::ScreenCheckMessage(c.w, c.h, c.dpiX, c.dpiY), c.message) << c.w << "x" << c.h << "@" << c.dpiX;
}

TEST(StartupTest, CommandLineLosesItsQuotesButKeepsBlanks)
{
    EXPECT_EQ(kv::CommandLineText({"\"/home/u/my runs/a.exz\""}), "/home/u/my runs/a.exz");
    EXPECT_EQ(kv::CommandLineText({"/home/u/my runs/a.exz"}), "/home/u/my runs/a.exz");
    EXPECT_EQ(kv::CommandLineText({"a", "b\"c"}), "a bc");
    EXPECT_EQ(kv::CommandLineText({}), "");
}

TEST(StartupTest, ARelativeCommandLineNamesAFileInTheFolderStartedIn)
{
    struct Case {
        std::string line, startFolder, path;
    };
    const Case cases[] = {
        {"run1.exz", "/home/u/runs", "/home/u/runs/run1.exz"},
        {"run1.exz", "/", "/run1.exz"},
        {"../old/run1.exz", "/home/u/runs", "/home/u/runs/../old/run1.exz"},
        {"my runs/a b.exz", "/home/u", "/home/u/my runs/a b.exz"},
        {"/data/run1.exz", "/home/u/runs", "/data/run1.exz"},
        {"", "/home/u/runs", ""},
        {"run1.exz", "", "run1.exz"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::CommandLinePath(c.line, c.startFolder), c.path) << c.line;
}

// One name opens: the longest run of the first words that names a file (a
// name with blanks typed unquoted); the rest is ignored.
TEST(StartupTest, TheCommandLineNamesOneFileAndTheRestIsIgnored)
{
    const std::set<std::string> files = {"a.exz", "b.exz", "my runs.exz", "my runs/x 1.exz", "a.exz b.exz c"};
    auto isFile = [&](const std::string& name) { return files.count(name) > 0; };
    struct Case {
        std::string line, name, ignored;
    };
    const Case cases[] = {
        {"a.exz", "a.exz", ""},
        {"a.exz extra.txt", "a.exz", "extra.txt"},
        {"b.exz a.exz", "b.exz", "a.exz"},
        {"my runs.exz", "my runs.exz", ""},
        {"my runs.exz b.exz", "my runs.exz", "b.exz"},
        {"my runs/x 1.exz", "my runs/x 1.exz", ""},
        {"a.exz b.exz c", "a.exz b.exz c", ""},  // the longest that names a file
        {"a.exz b.exz c d", "a.exz b.exz c", "d"},
        // None names a file: the shortest that ends in "exz", else the whole line.
        {"missing.exz b.exz", "missing.exz", "b.exz"},
        {"missing two.EXZ", "missing two.EXZ", ""},
        {"x.ra1 y.exz z", "x.ra1 y.exz", "z"},
        {"/home/u/my runs/a.ra1", "/home/u/my runs/a.ra1", ""},
        {"a.exz  two blanks", "a.exz", "two blanks"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const kv::CommandLineNames named = kv::SplitCommandLine(c.line, isFile);
        EXPECT_EQ(named.name, c.name) << c.line;
        EXPECT_EQ(named.ignored, c.ignored) << c.line;
    }
}

class StartValuesTest : public kvtest::KvTest {};

TEST_F(StartValuesTest, OptionDefaultsBeforeTheSettings)
{
    kv::InitStartValues();
    EXPECT_TRUE(kv::gSaveGraphs);
    EXPECT_TRUE(kv::gLogGraphs);
    EXPECT_TRUE(kv::gSubtractOffsets);
    EXPECT_FALSE(kv::gPlotUsingPSI);
    EXPECT_FALSE(kv::gConstrainKRatios);
    EXPECT_FALSE(kv::gHideMCTolMenu);
    EXPECT_FALSE(kv::gShowCorrectedSave);
    EXPECT_EQ(kv::gCriticalCCC, 0.95);
    EXPECT_EQ(kv::gFitParams.MWB, 7500);
    EXPECT_EQ(kv::gModelNames(2), "Monomer-Nmer");
}

}  // namespace
