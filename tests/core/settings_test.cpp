#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

#include <clocale>
#include <filesystem>

#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::KvTest;

class SettingsTest : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        QSettings("Kestrevan", "Kestrevan").clear();
        // The start-up defaults that LoadSettings finds in force.
        kv::InitConstants();
        kv::InitDefaultFitParams();
        kv::gSaveGraphs = kv::gLogGraphs = kv::gSubtractOffsets = true;
        kv::gPlotUsingPSI = false;
        kv::gCriticalCCC = 0.95;
    }
    void TearDown() override
    {
        QSettings("Kestrevan", "Kestrevan").clear();
        KvTest::TearDown();
    }
    static void Store(const char* section, const char* key, const char* value)
    {
        QSettings s("Kestrevan", "Kestrevan");
        s.setValue(QString(section) + "/" + key, QString(value));
    }
};

TEST_F(SettingsTest, FirstRunGivesTheDefaults)
{
    kv::LoadSettings();
    EXPECT_TRUE(kv::gSaveGraphs);
    EXPECT_TRUE(kv::gLogGraphs);
    EXPECT_TRUE(kv::gSubtractOffsets);
    EXPECT_TRUE(kv::gShowNIWarning);
    EXPECT_TRUE(kv::gUseBuoyantMW);
    EXPECT_TRUE(kv::gShowHints);
    EXPECT_FALSE(kv::gPlotUsingPSI);
    EXPECT_EQ(kv::gKFormat, 0);
    EXPECT_EQ(kv::gDeletedColor, 0xFF);
    EXPECT_EQ(kv::gGoodColor, 0xFF0000);
    EXPECT_EQ(kv::gVbar, 0.73);
    EXPECT_EQ(kv::gVbarB, 0.73);
    EXPECT_EQ(kv::gDensity, 1.0);
    EXPECT_EQ(kv::gCriticalCCC, 0.95);
    EXPECT_EQ(kv::gMassConsTol, 0.25);
    kv::LogFont font{"Courier New", 10.0f, false, false};
    kv::LoadLogFont(font);
    EXPECT_EQ(font.name, "Courier New");
    EXPECT_EQ(font.size, 10.0f);
    EXPECT_FALSE(font.bold);
    EXPECT_FALSE(font.italic);
}

TEST_F(SettingsTest, SaveThenLoadReproducesEveryVariable)
{
    kv::gSaveGraphs = false;
    kv::gPlotUsingPSI = true;
    kv::gShowNIWarning = true;
    kv::gUseBuoyantMW = false;
    kv::gKFormat = 2;
    kv::gDeletedColor = 0xFFFF;   // yellow: four hex digits with the top bit set
    kv::gGoodColor = -1;
    kv::gVbar = 0.7312345678901234;
    kv::gVbarB = 0.1 + 0.2;
    kv::gDensity = 1.0034;
    kv::gCriticalCCC = 0.9;
    kv::gMassConsTol = 1e-5;
    kv::SaveSettings();

    const auto before = std::make_tuple(kv::gSaveGraphs, kv::gPlotUsingPSI, kv::gShowNIWarning, kv::gUseBuoyantMW,
                                        kv::gKFormat, kv::gDeletedColor, kv::gGoodColor, kv::gVbar, kv::gVbarB,
                                        kv::gDensity, kv::gCriticalCCC, kv::gMassConsTol);
    kv::ResetSharedState();
    kv::InitConstants();
    kv::LoadSettings();
    const auto after = std::make_tuple(kv::gSaveGraphs, kv::gPlotUsingPSI, kv::gShowNIWarning, kv::gUseBuoyantMW,
                                       kv::gKFormat, kv::gDeletedColor, kv::gGoodColor, kv::gVbar, kv::gVbarB,
                                       kv::gDensity, kv::gCriticalCCC, kv::gMassConsTol);
    EXPECT_EQ(before, after);
    EXPECT_EQ(kv::gFitParams.Vbar, kv::gVbar);
    EXPECT_EQ(kv::gFitParams.VbarB, kv::gVbarB);
    EXPECT_EQ(kv::gFitParams.Density, kv::gDensity);
    // The texts as stored.
    EXPECT_EQ(kv::GetSetting("Settings", "DeletedColor", ""), "&HFFFF");
    EXPECT_EQ(kv::GetSetting("Settings", "GoodColor", ""), "&HFFFFFFFF");
    EXPECT_EQ(kv::GetSetting("Settings", "Density", ""), "1.0034");
    EXPECT_EQ(kv::GetSetting("Settings", "SaveGraphs", ""), "0");
    EXPECT_FALSE(kv::GetSetting("Settings", "LastDirectory", "").empty());
    EXPECT_EQ(kv::GetSetting("Settings", "ShowHints", "absent"), "absent");  // not written
}

TEST_F(SettingsTest, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    kv::gVbar = 0.725;
    kv::SaveSettings();
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(kv::GetSetting("Settings", "Vbar", ""), "0.725");
}

TEST_F(SettingsTest, EachUnconvertibleValueFallsBackToItsOwnDefault)
{
    Store("Settings", "SaveGraphs", "abc");
    Store("Settings", "PlotUsingPSI", "2");
    Store("Settings", "LogGraphs", "-1");
    Store("Settings", "KFormat", "7");
    Store("Settings", "DeletedColor", "&HFF");
    Store("Settings", "GoodColor", "green");
    Store("Settings", "Vbar", "0,71");       // a comma as decimal point reads too
    Store("Settings", "VbarB", "x");
    Store("Settings", "Density", "1e999");
    Store("Settings", "ShowHints", "0");
    kv::gSaveGraphs = false;
    kv::LoadSettings();
    EXPECT_TRUE(kv::gSaveGraphs);     // default 1, not what it held
    EXPECT_TRUE(kv::gPlotUsingPSI);   // "2" > 0
    EXPECT_FALSE(kv::gLogGraphs);     // "-1" is not > 0
    EXPECT_TRUE(kv::gShowNIWarning);  // read although an earlier key failed
    EXPECT_EQ(kv::gKFormat, 7);       // kept as read
    EXPECT_EQ(kv::gDeletedColor, 255);
    EXPECT_EQ(kv::gGoodColor, 0xFF0000);
    EXPECT_EQ(kv::gVbar, 0.71);
    EXPECT_EQ(kv::gVbarB, 0.73);
    EXPECT_EQ(kv::gDensity, 1.0);
    EXPECT_FALSE(kv::gShowHints);
}

TEST_F(SettingsTest, SectionNamesCompareWithoutCase)
{
    Store("SETTINGS", "Vbar", "0.74");
    Store("SETTINGS", "GoodColor", "&HFF0000");
    kv::LoadSettings();
    EXPECT_EQ(kv::gVbar, 0.74);
    EXPECT_EQ(kv::gGoodColor, 16711680);
    kv::SaveSetting("settings", "MainLeft", "1000");
    EXPECT_EQ(kv::GetSetting("Settings", "MainLeft", ""), "1000");
    EXPECT_EQ(QSettings("Kestrevan", "Kestrevan").childGroups(), QStringList{"SETTINGS"});
}

TEST_F(SettingsTest, LogFontRoundTripAndBadValues)
{
    kv::SaveLogFont({"DejaVu Sans Mono", 9.75f, true, false});
    EXPECT_EQ(kv::GetSetting("LogFont", "Size", ""), "9.75");
    EXPECT_EQ(kv::GetSetting("LogFont", "Bold", ""), "True");
    kv::LogFont font{"Courier New", 10.0f, false, true};
    kv::LoadLogFont(font);
    EXPECT_EQ(font.name, "DejaVu Sans Mono");
    EXPECT_EQ(font.size, 9.75f);
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(font.italic);

    kv::SaveLogFont({"X", 10.0f, false, false});
    EXPECT_EQ(kv::GetSetting("LogFont", "Size", ""), "10");

    Store("LogFont", "Font", "  Padded  ");
    Store("LogFont", "Size", "big");
    Store("LogFont", "Bold", "maybe");
    Store("LogFont", "Italic", "True");
    font = {"Courier New", 11.0f, true, false};
    kv::LoadLogFont(font);
    EXPECT_EQ(font.name, "Padded");
    EXPECT_EQ(font.size, 11.0f);
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
}

// A folder's name is stored as the file system spells it, so the store reads
// as the user named it and gives the same bytes back; a text setting keeps
// its Latin-1 bytes.
TEST_F(SettingsTest, FileAndFolderNamesAreStoredAsTheFileSystemSpellsThem)
{
    const std::string runs = kvtest::MakeTempDir() + "/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";  // "Läufe 测试"
    std::filesystem::create_directory(runs);
    kv::SavePathSetting("MRU", "1", runs + "/run.exz");
    EXPECT_EQ(kv::GetPathSetting("MRU", "1", ""), runs + "/run.exz");
    EXPECT_EQ(QSettings("Kestrevan", "Kestrevan").value("MRU/1").toString(), QString::fromUtf8(runs + "/run.exz"));
    EXPECT_EQ(kv::GetPathSetting("MRU", "2", "none"), "none");

    kv::SaveSetting("LogFont", "Font", "Lucida \xB5");
    EXPECT_EQ(QSettings("Kestrevan", "Kestrevan").value("LogFont/Font").toString(), QString::fromUtf8("Lucida \u00B5"));
    EXPECT_EQ(kv::GetSetting("LogFont", "Font", ""), "Lucida \xB5");

    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromUtf8(runs)));
    kv::SaveSettings();
    QDir::setCurrent(before);
    EXPECT_EQ(kv::GetPathSetting("Settings", "LastDirectory", ""), std::filesystem::canonical(runs).string());
}

}  // namespace
