// "Load Multiple" of many scans through the program as start-up builds it:
// its progress, a cancel between two files, and the rows of the sets loaded,
// each in its place however the list grew and shrank.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <cstdio>

#include "tests/app/program_fixture.h"

namespace {

class LoadMultipleTest : public kvtest::ProgramTest {
protected:
    // count copies of one scan, named 00001.RA1 ...; their paths.
    std::vector<std::string> WriteScans(int first, int count)
    {
        const std::string scan = kvtest::ReadFileText(kvtest::kFitScans + "/00101.RA1");
        std::vector<std::string> paths;
        for (int i = first; i < first + count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%05d.RA1", i);
            paths.push_back(folder + name);
            kvtest::WriteFileText(paths.back(), scan);
        }
        return paths;
    }
    // Every row of the "Loaded Data" page names its set and stands where the
    // scroll bar's value puts it (420 twips, 28 pixels, a row).
    void ExpectRowsInPlace()
    {
        ASSERT_EQ(data->DataRowCount(), std::max(kv::gDataSetCount, 1));
        const int scrolled = data->tabVScroll1->value();
        for (int i = 0; i < kv::gDataSetCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(data->txtLoadData[i]->text().toStdString(), kv::gDataSets(i).FileName.trimmed());
            EXPECT_EQ(data->lblDatasetNum[i]->text().toInt(), i + 1);
            for (QWidget* w : {static_cast<QWidget*>(data->chkUseData[i]), static_cast<QWidget*>(data->txtLoadData[i]),
                               static_cast<QWidget*>(data->cmdRemoveData[i]), static_cast<QWidget*>(data->cmdBlankData[i])})
                ASSERT_EQ(w->y(), 28 * i - scrolled) << w->objectName().toStdString();
        }
    }
};

TEST_F(LoadMultipleTest, ACancelKeepsTheFilesBeforeItAndEveryRowStaysInPlace)
{
    Start();
    const std::vector<std::string> first = WriteScans(1, 300);
    dialogs.answerOpen(first);
    dialogs.cancelProgressAt(120);
    Click("cmdMultiLoad");
    ASSERT_EQ(dialogs.progress().size(), 1u);
    EXPECT_EQ(dialogs.progress()[0].total, 300);
    ASSERT_EQ(kv::gDataSetCount, 120);
    EXPECT_EQ(kv::gDataSets(0).FileName.trimmed(), "1_1A20280.dat");
    EXPECT_EQ(kv::gDataSets(119).FileName.trimmed(), "120_1A20280.dat");
    EXPECT_TRUE(LogHas("Load Multiple:: cancelled after 120 of 300 files."));
    EXPECT_FALSE(LogHas("121_1A20280.dat"));
    EXPECT_TRUE(data->dataTab->isTabEnabled(kv::tab::LoadedData));
    ExpectRowsInPlace();

    // A set unloaded from the middle: the rows after it move up.
    Click(QString("cmdRemoveData_50"));
    ASSERT_EQ(kv::gDataSetCount, 119);
    EXPECT_EQ(kv::gDataSets(50).FileName.trimmed(), "52_1A20280.dat");
    ExpectRowsInPlace();

    // Scrolled down, then more files: the list is back at its top, every row placed.
    data->tabVScroll1->setValue(data->tabVScroll1->maximum() / 2);
    ExpectRowsInPlace();
    dialogs.answerOpen(WriteScans(301, 30));
    Click("cmdMultiLoad");
    ASSERT_EQ(kv::gDataSetCount, 149);
    EXPECT_EQ(data->tabVScroll1->value(), 0);
    EXPECT_EQ(dialogs.progress().back().steps.back(), 30);  // ran to its end
    ExpectRowsInPlace();

    // And all of them go with "Unload All".
    Click("cmdRemoveAllData");
    EXPECT_EQ(kv::gDataSetCount, 0);
    ExpectRowsInPlace();
}

}  // namespace
