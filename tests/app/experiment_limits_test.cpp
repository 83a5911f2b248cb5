// Experiment files at their limits, through the program as start-up builds
// it: a file of a few bytes whose log holds a thousand pictures that cannot
// be decoded opens without a bitmap for each; an experiment whose log would
// not open again is not saved, nor one onto a link another user planted, the
// message saying why.
#include <gtest/gtest.h>

#include <QMenu>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/path_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/zip/zip_archive.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;

class ExperimentLimitsTest : public kvtest::ProgramTest {
protected:
    // The pictures in the log (a fragment of several pictures of one format
    // counts each), and the resource names they show: one per bitmap held.
    std::pair<int, std::set<QString>> LogPicturesAndBitmaps() const
    {
        int pictures = 0;
        std::set<QString> names;
        const QTextDocument& doc = *main->logFile()->document();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    pictures += it.fragment().length();
                    names.insert(it.fragment().charFormat().toImageFormat().name());
                }
        return {pictures, names};
    }
};

TEST_F(ExperimentLimitsTest, AThousandUndecodablePicturesOpenWithoutABitmapEach)
{
    // No data set, and a log of 1,000 pictures declaring 1024 x 1024 pixels
    // without any data: some 500 bytes deflated.
    std::vector<std::uint8_t> data(263 + 4168, 0);
    data[0] = 0xCC, data[1] = 0xCA;  // the magic 51916
    std::string log = "{\\rtf1 ";
    for (int i = 0; i < 1000; ++i) log += "{\\pict\\picwgoal15360\\pichgoal15360 }";
    log += "}";
    const std::string path = folder + "/pictures.exz";
    kv::WriteZip(path, {{"datafile.bin", data}, {"logfile.rtf", {log.begin(), log.end()}}, {"chartfile.bin", {0, 0}}});
    ASSERT_LT(fs::file_size(path), 1000u);

    Start();
    dialogs.answerOpen({path});
    Menu("mnuFileOpen");
    const auto [pictures, bitmaps] = LogPicturesAndBitmaps();
    EXPECT_EQ(pictures, 1000);
    // Three placeholders of their size (4 million pixels), one small one for the rest.
    EXPECT_EQ(bitmaps.size(), 4u);

    // Printed through the log's own RTF: a page each, one small bitmap shared.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    main->mdiArea()->setActiveSubWindow(main->FindSubWindow("frmDocument"));
    Menu("mnuPrint");
    EXPECT_EQ(printed, 1);
    const std::string pages = kvtest::ReadFileText(pdf);
    EXPECT_EQ(pages.substr(0, 5), "%PDF-");
    EXPECT_LT(pages.size(), 2'000'000u);
}

TEST_F(ExperimentLimitsTest, AnExperimentWhoseLogWouldNotOpenAgainIsNotSaved)
{
    Start();
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00101.RA1"});
    // More text than a log may hold, as a long paste would put it there:
    // 65,000 lines of 66 characters and a line end, 4,355,000 in all.
    QString lines;
    for (int i = 0; i < 65'000; ++i) lines += QString(66, 'a') + '\n';
    ASSERT_GT(static_cast<std::size_t>(lines.size()), kv::kMaxRtfTextChars);
    main->logFile()->append(lines);
    const std::string path = folder + "/big.exz";
    dialogs.answerSave(path);
    dialogs.answerMsgBox(kv::mb::OK);
    Menu("mnuFileSave");
    EXPECT_EQ(dialogs.shown().back().text,
              kv::PathText(path) + " could not be saved: the experiment file would not open again: the log holds more than 4 MB "
                     "of text, the most the program opens. Save the log with Save Log File, delete part of it, and "
                     "save again.");
    EXPECT_FALSE(fs::exists(path));

    // Part of the log deleted: saved, and it opens.
    main->logFile()->clear();
    dialogs.answerSave(path);
    Menu("mnuFileSave");
    ASSERT_TRUE(fs::exists(path));
    dialogs.answerMsgBox(kv::mb::Yes);  // "Discard Current Experiment?"
    dialogs.answerOpen({path});
    Menu("mnuFileOpen");
    EXPECT_EQ(kv::gDataSetCount, 1);
    EXPECT_EQ(kv::gDataSets(0).FileName.trimmed(), "101_1A20280.dat");
}

// A link that another user planted in a folder shared by all users (sticky,
// as /tmp) is not followed by a save: the user's own file it names stays as
// it was, and the message says why. (Giving a link to another user takes
// root; without it the test has nothing to plant.)
TEST_F(ExperimentLimitsTest, ASaveOntoALinkAnotherUserPlantedInASharedFolderIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    const std::string mine = folder + "/private/results.exz";
    kvtest::WriteFileText(mine, "my results");
    const std::string shared = folder + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/run.exz";
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 4321, static_cast<gid_t>(-1)), 0);

    Start();
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00101.RA1"});
    dialogs.answerSave(link);
    dialogs.answerMsgBox(kv::mb::OK);
    Menu("mnuFileSave");
    EXPECT_EQ(dialogs.shown().back().text,
              kv::PathText(link) + " could not be saved: Permission denied: " + kv::PathText(link) +
                  " is a link that another user made in a folder shared by all users; it is not followed");
    EXPECT_EQ(kvtest::ReadFileText(mine), "my results");
    ::chmod(shared.c_str(), 0700);
}

}  // namespace
