#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include <filesystem>
#include <map>

#include "core/path_text.h"
#include "core/qt/settings.h"
#include "datapresenter/data_window_services.h"
#include "mainwindow/experiment_file.h"
#include "mainwindow/recent_files.h"
#include "platform/chart/chart_model.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext_append.h"
#include "platform/zip/zip_archive.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace kv {
std::string CurrentDirectoryCaption(const std::string& folder);
}

namespace {

namespace fs = std::filesystem;
using kvtest::MainWindowTest;

// Records what the commands asked of the data window.
struct FakeDataWindow final : kv::DataWindowServices {
    int rows = 1;  // row 0 always exists
    std::vector<int> removed;
    std::map<int, kv::DataRowView> captions;
    std::map<int, bool> tabs;
    int shownTab = -1;
    int saveMenus = -1;
    kv::SourceChoice Source() override { return {}; }
    void setup_datapage() override { ++rows; }
    void LayoutDataRows() override {}
    void SetRow(const kv::DataRowView& row) override { captions[row.index] = row; }
    void SetRowName(int, const std::string&) override {}
    void RemoveRow(int row) override
    {
        removed.push_back(row);
        --rows;
    }
    bool UseBoxEnabled(int) override { return true; }
    void SetBlankButtonEnabled(int, bool) override {}
    std::string EditButtonCaption(int) override { return "Edit"; }
    void SetEditButtonColor(int, std::int32_t) override {}
    void SetTabEnabled(int tab, bool enabled) override { tabs[tab] = enabled; }
    void ShowTab(int tab) override { shownTab = tab; }
    void ShowEditChart(const kv::EditChartView&) override {}
    void ClearEditChart() override {}
    void SetEditPointColors(std::int32_t) override {}
    void SetSaveMenusEnabled(bool enabled) override { saveMenus = enabled; }
    void TakeFocusBack() override {}
    void ValidateFocusedEntry() override {}
    void Refresh() override {}
    void ShowCommentLines(const std::string&) override {}
};

class ExperimentTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (int i = 1; i <= kv::kRecentFilesMax; ++i) kv::SaveSetting("MRU", std::to_string(i), "");
        Start();
        w->SetDataWindowServices(&fake);
    }
    // n loaded sets with distinct contents, a saved graph and a report line.
    void MakeExperiment(int n)
    {
        kv::gDataSets.ReDim(0, n);  // with the loader's spare element
        for (int k = 0; k < n; ++k) {
            kv::DataSetRecord& d = kv::gDataSets(k);
            d.FileName = k == 1 ? "BL_blank" : "scan" + std::to_string(k) + ".ra1";
            d.NumPoints = 3;
            d.RunSpeed = 20000 + k;
            d.Temperature = 20.5f;
            for (int i = 0; i < 3; ++i) {
                d.Radius(i) = 6.9 + 0.01 * i + k;
                d.Signal(i) = 0.1 * i + 1e-9 * k;
                d.UsePoint(i) = i != 1;
            }
            d.Edited = k == 2 ? 1 : 0;
        }
        for (int k = n; k <= n; ++k) kv::gDataSets(k) = kv::DataSetRecord{};
        kv::gDataSetCount = n;
        kv::gFitParams.MWB = 12345.678;
        kv::gFitParams.LnK1 = 14.25;
        kv::gFitParams.Vbar = kv::gVbar = 0.72;
        kv::chart::ChartModel chart;
        kv::gGraphCount = 2;
        kv::gSavedGraphs.ReDim(0, 1);
        kv::gSavedGraphs(0) = kv::chart::WriteChartStream(chart);
        kv::gSavedGraphs(1) = {1, 2, 3, 250};  // no chart the component can load
        kv::AppendToRichText(*w->logFile(), "a report line");
    }
    std::vector<std::uint8_t> SetBytes(int k) const
    {
        std::vector<std::uint8_t> out;
        kv::WriteDataSetRecord(kv::gDataSets(k), out);
        return out;
    }
    std::string LogText() const { return w->logFile()->toPlainText().toStdString(); }

    FakeDataWindow fake;
};

TEST_F(ExperimentTest, NothingToSaveWithoutDataSets)
{
    dialogs.answerMsgBox(kv::mb::OK);
    w->mnuFileSave_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);  // no file dialog
    EXPECT_EQ(dialogs.shown()[0].text, "There is nothing to save!");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Critical);
    EXPECT_EQ(dialogs.shown()[0].title, "Kestrevan");
}

TEST_F(ExperimentTest, ASavedExperimentReopensEqual)
{
    MakeExperiment(3);
    const std::vector<std::uint8_t> sets[] = {SetBytes(0), SetBytes(1), SetBytes(2)};
    std::vector<std::uint8_t> fit;
    kv::WriteFitParamsRecord(kv::gFitParams, fit);
    const kv::ChartStream graph = kv::gSavedGraphs(0);
    const std::string path = folder + "/run one.exz";
    kv::gLogDirty = true;

    dialogs.answerSave(path);
    Item("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(dialogs.shown().back().title, "Save");
    EXPECT_EQ(dialogs.shown().back().items, std::vector<std::string>{"Zipped Experiment File (*.exz)|*.exz"});
    EXPECT_EQ(kv::RecentFiles(), std::vector<std::string>{path});
    EXPECT_TRUE(kv::gLogDirty);  // saving an experiment leaves the log's mark alone
    EXPECT_EQ(QDir::currentPath().toStdString(), fs::canonical(folder).string());

    // New discards everything, without asking: the log is in the file.
    const std::size_t shown = dialogs.shown().size();
    Item("mnuFileNew")->trigger();
    EXPECT_EQ(dialogs.shown().size(), shown);
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(kv::gGraphCount, 0);
    EXPECT_EQ(fake.removed, (std::vector<int>{2, 1}));  // from the last row down
    EXPECT_FALSE(kv::gLogDirty);

    // Open it again from another folder.
    QDir::setCurrent(QString::fromStdString(kvtest::MakeTempDir()));
    fake.rows = 1;
    dialogs.answerOpen({path});
    Item("mnuFileOpen")->trigger();  // the log is unchanged after New: no question
    EXPECT_EQ(dialogs.shown().back().kind, "OpenFile");
    ASSERT_EQ(kv::gDataSetCount, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(SetBytes(k), sets[k]) << "set " << k;
    std::vector<std::uint8_t> fitAfter;
    kv::WriteFitParamsRecord(kv::gFitParams, fitAfter);
    EXPECT_EQ(fitAfter, fit);
    EXPECT_EQ(kv::gGraphCount, 2);
    EXPECT_EQ(kv::gSavedGraphs(0), graph);
    // A stream the chart component refuses is shown as an empty chart, and the log says so.
    EXPECT_EQ(kv::gSavedGraphs(1), kv::chart::WriteChartStream(kv::chart::ChartModel{}));
    EXPECT_EQ(log, std::vector<std::string>{"Graph # 2 could not be read and is shown as an empty chart."});
    EXPECT_NE(LogText().find("a report line"), std::string::npos);
    EXPECT_NE(LogText().find("The current directory is " + fs::canonical(folder).string()), std::string::npos);
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_TRUE(Item("mnuExpGraph")->isEnabled());
    EXPECT_TRUE(Item("mnuFileSaveSets")->isEnabled());
    // Rows: three, the blank unticked and disabled, the others ticked.
    EXPECT_EQ(fake.rows, 3);
    EXPECT_EQ(fake.shownTab, kv::tab::SourceFiles);
    EXPECT_TRUE(fake.tabs[kv::tab::LoadedData]);
    EXPECT_FALSE(fake.tabs[kv::tab::FitControl]);
    EXPECT_FALSE(fake.captions[1].useEnabled);
    EXPECT_EQ(fake.captions[1].editCaption, "View");
    EXPECT_TRUE(fake.captions[2].useTicked);
    EXPECT_EQ(fake.captions[2].editColor, kv::kEditButtonGreen);
    EXPECT_EQ(QDir::currentPath().toStdString(), fs::canonical(folder).string());
    EXPECT_EQ(kv::RecentFiles(), std::vector<std::string>{path});

    // A second open asks first; No changes nothing.
    dialogs.answerMsgBox(kv::mb::No);
    Item("mnuFileOpen")->trigger();
    EXPECT_EQ(dialogs.shown().back().text, "Discard Current Experiment?");
    EXPECT_EQ(dialogs.shown().back().title, "Load Experiment?");
    EXPECT_EQ(dialogs.shown().back().style, kv::mb::YesNo | kv::mb::Exclamation);
    EXPECT_EQ(kv::gDataSetCount, 3);
}

TEST_F(ExperimentTest, ABadFileChangesNothing)
{
    MakeExperiment(2);
    const auto before = SetBytes(0);
    const std::string path = folder + "/not an experiment.exz";
    kvtest::WriteFileText(path, "this is no zip archive");
    kv::gLogDirty = false;
    dialogs.answerMsgBox(kv::mb::No);  // Discard: not saved since it changed
    dialogs.answerOpen({path});
    dialogs.answerMsgBox(kv::mb::OK);
    w->mnuFileOpen_Click();
    // The message, then what libzip found wrong.
    EXPECT_EQ(dialogs.shown().back().text,
              kv::PathText(path) + " is not a valid saved experiment file!\r\n" + kv::PathText(path) + ": Not a zip archive");
    EXPECT_EQ(dialogs.shown().back().title, "Bad EXP File");
    EXPECT_EQ(kv::gDataSetCount, 2);
    EXPECT_EQ(SetBytes(0), before);
    EXPECT_TRUE(fake.removed.empty());
    EXPECT_TRUE(kv::RecentFiles().empty());
}

TEST_F(ExperimentTest, ASaveThroughALinkReplacesTheNamedFileAndKeepsItsMode)
{
    MakeExperiment(2);
    const kvtest::LinkedFile f = kvtest::MakePrivateLinkedFile(folder, "linked.exz");
    dialogs.answerSave(f.link);
    w->mnuFileSave_Click();
    EXPECT_TRUE(kvtest::IsSymlink(f.link));
    EXPECT_EQ(kvtest::FileMode(f.target), 0600u);
    EXPECT_EQ(kv::ReadExperimentFile(f.target).data.sets.size(), 2u);
    EXPECT_TRUE(kvtest::LeftoverTemporaries(folder).empty());
}

TEST_F(ExperimentTest, AFailedSaveIsReported)
{
    MakeExperiment(1);
    // A folder where the file should go: the archive cannot take its place.
    const std::string path = folder + "/kept.exz";
    kvtest::WriteFileText(path + "/inside.txt", "the user's file");
    dialogs.answerSave(path);
    dialogs.answerMsgBox(kv::mb::OK);
    w->mnuFileSave_Click();
    EXPECT_EQ(dialogs.shown().back().text, kv::PathText(path) + " could not be saved: Is a folder");
    EXPECT_EQ(kvtest::ReadFileText(path + "/inside.txt"), "the user's file");
    EXPECT_TRUE(kv::RecentFiles().empty());
}

TEST_F(ExperimentTest, RecentFilesMenuAndItsItems)
{
    emit w->Menu("mnuFile")->aboutToShow();
    EXPECT_EQ(Item("mnuRecDocs_0")->text(), "Empty");
    EXPECT_FALSE(Item("mnuRecDocs_0")->isEnabled());

    MakeExperiment(1);
    const std::string path = folder + "/R&D.exz";
    dialogs.answerSave(path);
    w->mnuFileSave_Click();
    kv::AddToMRU(folder + "/gone.exz");
    emit w->Menu("mnuFile")->aboutToShow();
    EXPECT_EQ(Item("mnuRecDocs_0")->data().toString().toStdString(), folder + "/gone.exz");
    EXPECT_EQ(Item("mnuRecDocs_1")->text().toStdString(), folder + "/R&&D.exz");
    EXPECT_TRUE(Item("mnuRecDocs_1")->isEnabled());

    kv::gLogDirty = false;
    dialogs.answerMsgBox(kv::mb::OK);
    Item("mnuRecDocs_0")->trigger();
    EXPECT_EQ(dialogs.shown().back().text, kv::PathText(folder) + "/gone.exz not found!");
    EXPECT_EQ(dialogs.shown().back().title, "No File Found");

    kv::gDataSetCount = 0;
    Item("mnuRecDocs_1")->trigger();
    EXPECT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(kv::RecentFiles().front(), path);
    // Opening from the list writes no folder line.
    EXPECT_EQ(LogText().find("The current directory is"), std::string::npos);
    // The menu is rebuilt: one item fewer after the list shrinks.
    for (int i = 1; i <= kv::kRecentFilesMax; ++i) kv::SaveSetting("MRU", std::to_string(i), "");
    emit w->Menu("mnuFile")->aboutToShow();
    EXPECT_EQ(w->Menu("mnuFileMRU")->actions().size(), 1);
    EXPECT_EQ(Item("mnuRecDocs_0")->text(), "Empty");
}

TEST_F(ExperimentTest, TheCommandLineOpensAnExistingExperiment)
{
    MakeExperiment(2);
    const std::string path = folder + "/cmd.exz";
    dialogs.answerSave(path);
    w->mnuFileSave_Click();
    w.reset();
    kv::gDataSetCount = 0;
    kv::gCommandLine = path.substr(0, path.size() - 3) + "exz";
    QDir::setCurrent("/");
    Start();
    w->SetDataWindowServices(&fake);
    EXPECT_EQ(kv::gDataSetCount, 2);
    EXPECT_EQ(QDir::currentPath().toStdString(), fs::canonical(folder).string());
    EXPECT_TRUE(kv::gLogDirty);
}

TEST_F(ExperimentTest, NewWithAnUnchangedLogAsksNothingAndStillClearsTheRows)
{
    MakeExperiment(3);
    dialogs.answerSave(folder + "/kept.exz");
    w->mnuFileSave_Click();  // nothing of the experiment unsaved
    kv::gLogDirty = false;   // as right after Save Log File
    const std::size_t asked = dialogs.shown().size();
    Item("mnuFileNew")->trigger();
    EXPECT_EQ(dialogs.shown().size(), asked);
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(fake.removed, (std::vector<int>{2, 1}));  // from the last row down
    EXPECT_EQ(kv::gGraphCount, 0);
    EXPECT_FALSE(fake.tabs[kv::tab::LoadedData]);
    const QStringList lines = w->logFile()->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Kestrevan - Version 0.1.0");
    EXPECT_TRUE(lines[2].startsWith("The current directory is "));
    EXPECT_FALSE(kv::gLogDirty);
    Item("mnuFileNew")->trigger();  // a second New asks nothing either
    EXPECT_EQ(dialogs.shown().size(), asked);

    kv::AppendToRichText(*w->logFile(), "changed");
    MakeExperiment(2);
    dialogs.answerMsgBox(kv::mb::Cancel);  // never saved: Save, Discard or Cancel
    Item("mnuFileNew")->trigger();
    EXPECT_EQ(dialogs.shown().back().text, kv::kUnsavedNewText);
    EXPECT_EQ(kv::gDataSetCount, 2);
    EXPECT_NE(LogText().find("changed"), std::string::npos);
}

TEST_F(ExperimentTest, AnOlderFileIsOpenedConvertedAfterItsMessage)
{
    // Magic 51919, one set, the older fit block and one older record.
    std::vector<std::uint8_t> data(8 + 255 + 64 + 54124, 0);
    const std::uint32_t magic = 51919;
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(magic >> (8 * i));
    data[4] = 1;
    for (std::size_t i = 8; i < 8 + 255; ++i) data[i] = ' ';
    const std::size_t record = 8 + 255 + 64;
    const std::string name = "old.ra1";
    for (std::size_t i = 0; i < 32 + 3 * 256; ++i) data[record + i] = ' ';  // the four texts
    for (std::size_t i = 0; i < name.size(); ++i) data[record + i] = static_cast<std::uint8_t>(name[i]);
    const std::string rtf = "{\\rtf1\\ansi old log\\par }";
    const std::string path = folder + "/old.exz";
    kv::WriteZip(path, {{"datafile.bin", data},
                        {"logfile.rtf", std::vector<std::uint8_t>(rtf.begin(), rtf.end())},
                        {"chartfile.bin", {0, 0}}});
    kv::gLogDirty = false;
    dialogs.answerOpen({path});
    dialogs.answerMsgBox(kv::mb::OK);
    w->mnuFileOpen_Click();
    EXPECT_EQ(dialogs.shown().back().text, kv::PathText(path) + " was saved by a previous verion of Kestrevan.\r\n"
                                                  " Please update the format by saving it from this program!");
    EXPECT_EQ(dialogs.shown().back().title, "Old Version EXP File");
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(kv::gDataSets(0).FileName.trimmed(), "old.ra1");
    EXPECT_EQ(kv::gDataSets(0).ALoad, 0.000001);
    EXPECT_EQ(kv::gFitParams.LnK3, 14.0);
    EXPECT_NE(LogText().find("old log"), std::string::npos);
    EXPECT_FALSE(Item("mnuExpGraph")->isEnabled());
}

TEST(CurrentDirectoryCaptionTest, LongFoldersShowTheirEnd)
{
    const std::string f32(32, 'a');
    EXPECT_EQ(kv::CurrentDirectoryCaption(f32), "Current Directory:: " + f32);
    const std::string f33 = "b" + std::string(32, 'c');
    EXPECT_EQ(kv::CurrentDirectoryCaption(f33), "Current Directory:: ..." + std::string(29, 'c'));
    // Characters are counted, not bytes: "测" is one (three bytes in the name, eight in the text).
    const std::string ce = "\xE6\xB5\x8B";
    const std::string c32 = ce + std::string(30, 'a') + ce;
    EXPECT_EQ(kv::CurrentDirectoryCaption(c32), "Current Directory:: \\u27979?" + std::string(30, 'a') + "\\u27979?");
    const std::string c33 = "b" + c32;
    EXPECT_EQ(kv::CurrentDirectoryCaption(c33), "Current Directory:: ..." + std::string(28, 'a') + "\\u27979?");
}

}  // namespace
