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

// The words as they were given: a double quote is part of a name on this
// system, not something to erase.
TEST(StartupTest, CommandLineTextJoinsTheWordsAsGiven)
{
    EXPECT_EQ(kv::CommandLineText({"/home/u/my runs/a.exz"}), "/home/u/my runs/a.exz");
    EXPECT_EQ(kv::CommandLineText({"a", "b\"c"}), "a b\"c");
    EXPECT_EQ(kv::CommandLineText({"\"q.exz\""}), "\"q.exz\"");
    EXPECT_EQ(kv::CommandLineText({}), "");
}

// What main hands the start-up: the toolkit reads its options only before
// the first "--"; what it took is known from what it left.
TEST(StartupTest, TheToolkitsOptionsEndAtTheFirstDoubleDash)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(kv::EndOfOptions({"a.exz", "--", "-b.exz", "--"}), 1u);
    EXPECT_EQ(kv::EndOfOptions({"a.exz"}), 1u);
    EXPECT_EQ(kv::EndOfOptions({}), 0u);
    EXPECT_EQ(kv::WordsTaken({"-style", "x.exz", "a.exz"}, {"a.exz"}), (Words{"-style", "x.exz"}));
    EXPECT_EQ(kv::WordsTaken({"a.exz", "-reverse", "a.exz"}, {"a.exz", "a.exz"}), (Words{"-reverse"}));
    EXPECT_EQ(kv::WordsTaken({"a.exz"}, {"a.exz"}), Words{});

    struct Case {
        Words arguments, took, names;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const Case cases[] = {
        {{"a.exz"}, {}, {"a.exz"}, {}},
        {{"-style", "x.exz"}, {"-style", "x.exz"}, {}, {{"-style", "x.exz"}}},
        {{"-style", "fusion", "a.exz"}, {"-style", "fusion"}, {"a.exz"}, {{"-style", "fusion"}}},
        {{"-reverse", "a.exz"}, {"-reverse"}, {"a.exz"}, {}},
        {{"--", "-style", "x.exz"}, {}, {"-style", "x.exz"}, {}},
        {{"a", "--", "--", "b"}, {}, {"a", "--", "b"}, {}},  // only the first ends the options
        {{"-style", "x.exz", "--", "-style", "x.exz"}, {"-style", "x.exz"}, {"-style", "x.exz"}, {{"-style", "x.exz"}}},
    };
    for (const Case& c : cases) {
        const kv::CommandLineWords sorted = kv::SortCommandLine(c.arguments, c.took);
        EXPECT_EQ(sorted.names, c.names) << kv::CommandLineText(c.arguments);
        EXPECT_EQ(sorted.takenValues, c.values) << kv::CommandLineText(c.arguments);
    }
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

// One name opens: a run of the first words (a name with blanks typed
// unquoted), an existing experiment before a missing one before any other
// file; the rest is ignored.
TEST(StartupTest, TheCommandLineNamesOneFileAndTheRestIsIgnored)
{
    const std::set<std::string> files = {"a.exz", "b.exz", "my runs.exz", "my runs/x 1.exz", "a.exz b.exz c",
                                         "data", "notes.txt", "say \"hi\".exz", "\"odd\".exz"};
    auto exists = [&](const std::string& name) { return files.count(name) > 0; };
    struct Case {
        std::vector<std::string> words;
        std::string name, ignored;
    };
    const Case cases[] = {
        {{"a.exz"}, "a.exz", ""},
        {{"a.exz", "extra.txt"}, "a.exz", "extra.txt"},
        {{"b.exz", "a.exz"}, "b.exz", "a.exz"},
        {{"my", "runs.exz"}, "my runs.exz", ""},  // unquoted
        {{"my runs.exz"}, "my runs.exz", ""},     // quoted
        {{"my runs.exz", "b.exz"}, "my runs.exz", "b.exz"},
        {{"my", "runs/x", "1.exz"}, "my runs/x 1.exz", ""},
        {{"a.exz", "b.exz", "c"}, "a.exz", "b.exz c"},  // an experiment before any other file
        // A quoted name missing while its first word names a file: the name is
        // the quoted one, not that file.
        {{"data 2.exz"}, "data 2.exz", ""},
        {{"data", "2.exz"}, "data 2.exz", ""},
        {{"notes.txt"}, "notes.txt", ""},
        {{"notes.txt", "b.exz"}, "notes.txt b.exz", ""},  // names run from the first word
        // Double quotes: part of a name that exists with them; a pair around a
        // name that exists only without them goes.
        {{"say", "\"hi\".exz"}, "say \"hi\".exz", ""},
        {{"\"odd\".exz"}, "\"odd\".exz", ""},
        {{"\"my runs.exz\"", "a.exz"}, "my runs.exz", "a.exz"},
        {{"a\"b.exz"}, "a\"b.exz", ""},
        // None exists: the shortest that ends in "exz", else the whole line.
        {{"missing.exz", "b.exz"}, "missing.exz", "b.exz"},
        {{"missing", "two.EXZ"}, "missing two.EXZ", ""},
        {{"x.ra1", "y.exz", "z"}, "x.ra1 y.exz", "z"},
        {{"/home/u/my", "runs/a.ra1"}, "/home/u/my runs/a.ra1", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        const kv::CommandLineNames named = kv::SplitCommandLine(c.words, exists);
        EXPECT_EQ(named.name, c.name) << kv::CommandLineText(c.words);
        EXPECT_EQ(named.ignored, c.ignored) << kv::CommandLineText(c.words);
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
