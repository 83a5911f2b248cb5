// A user whose runs live in a folder named beyond ASCII ("Läufe 测试", as a
// German or Chinese user's folders are named): every caption, menu item, log
// line and report line shows the folder and the files as they are named, and
// each of them opens what it names.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMenu>

#include <filesystem>

#include "core/path_text.h"
#include "core/qt/text.h"
#include "matching/ui/frm_match.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/app/program_fixture.h"
#include "tests/support/approach_scans.h"

namespace {

namespace fs = std::filesystem;

constexpr char kRuns[] = "L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";  // Läufe 测试
constexpr char kScan[] = "\xE6\xB5\x8B\xE8\xAF\x95.RA1";           // 测试.RA1

class FolderNamesTest : public kvtest::ProgramTest {
protected:
    QString LogText() const { return main->logFile()->toPlainText(); }
    // The data window's caption rule: up to 32 characters whole, else "..." and the last 29.
    static QString Caption(const QString& folder)
    {
        return "Current Directory:: " + (folder.size() > 32 ? "..." + folder.right(29) : folder);
    }
};

TEST_F(FolderNamesTest, SaveReopenLoadAndMatchInAFolderNamedBeyondAscii)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string() + "/" + kRuns;
    fs::create_directory(runs);
    const QString shownRuns = kv::PathQ(runs);
    ASSERT_TRUE(shownRuns.endsWith(QString::fromUtf8("/L\u00E4ufe \u6D4B\u8BD5")));
    for (const char* scan : {"00101.RA1", "00102.RA1"})
        fs::copy_file(kvtest::kFitScans + "/" + scan, runs + "/" + scan);
    fs::copy_file(kvtest::kFitScans + "/00103.RA1", runs + "/" + kScan);

    Start();
    ChooseFolder(runs);
    auto* caption = data->findChild<QLabel*>("lblCurrentDir");
    EXPECT_TRUE(caption->text().endsWith(QString::fromUtf8("\u00E4ufe \u6D4B\u8BD5"))) << caption->text().toStdString();
    EXPECT_TRUE(LogText().contains("The current directory is " + shownRuns + "\n"));
    LoadScans({"00101.RA1", "00102.RA1", kScan});
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_TRUE(LogText().contains("Source:: " + kv::PathQ(runs + "/" + kScan) + "\n"));
    const QString scanSet = Find<QLineEdit>("txtLoadData_2")->text();
    EXPECT_TRUE(scanSet.startsWith(QString::fromUtf8("\u6D4B\u8BD5_"))) << scanSet.toStdString();

    // Saved into the folder: the caption shows it, the recent files list the file.
    const std::string experiment = runs + "/Lauf \xE6\xB5\x8B.exz";  // Lauf 测.exz
    dialogs.answerSave(experiment);
    Menu("mnuFileSave");
    ASSERT_TRUE(fs::exists(experiment));
    EXPECT_EQ(caption->text(), Caption(shownRuns));
    emit main->Menu("mnuFile")->aboutToShow();
    EXPECT_EQ(Item("mnuRecDocs_0")->text(), kv::PathQ(experiment));

    // A new experiment, then the saved one from the recent files: its log, as
    // the experiment keeps it in RTF, names the folder and the scan exactly.
    Menu("mnuFileNew");  // right after Save: no question
    ASSERT_EQ(kv::gDataSetCount, 0);
    EXPECT_FALSE(LogText().contains("Source:: "));
    emit main->Menu("mnuFile")->aboutToShow();
    Menu("mnuRecDocs_0");
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_EQ(Find<QLineEdit>("txtLoadData_2")->text(), scanSet);
    EXPECT_TRUE(LogText().contains("The current directory is " + shownRuns + "\n"));
    EXPECT_TRUE(LogText().contains("Source:: " + kv::PathQ(runs + "/" + kScan) + "\n"));
    EXPECT_EQ(caption->text(), Caption(shownRuns));
    EXPECT_EQ(QDir::currentPath(), shownRuns);

    // A listed file that has gone: the message names it as it was named.
    fs::rename(experiment, runs + "/elsewhere.exz");
    emit main->Menu("mnuFile")->aboutToShow();
    dialogs.answerMsgBox(kv::mb::Yes);  // "Discard Current Experiment?"
    dialogs.answerMsgBox(kv::mb::OK);
    Menu("mnuRecDocs_0");
    EXPECT_EQ(kv::Q(dialogs.shown().back().text), kv::PathQ(experiment) + " not found!");
    EXPECT_EQ(kv::gDataSetCount, 3);  // the open experiment stays

    // Scans of one cell in that folder, the last one named beyond ASCII: the
    // match window's folder box, its list and its report name them exactly.
    std::vector<std::string> chosen;
    for (int k = 1; k <= 6; ++k) {
        const std::string name = k < 6 ? "S" + std::to_string(k) + ".RA1" : "S6 \xE6\xB5\x8B.RA1";  // S6 测.RA1
        kvtest::WriteFileText(runs + "/" + name, kvtest::SimulatedScan(k));
        chosen.push_back(runs + "/" + name);
    }
    Menu("mnuMatch");
    auto* match = qobject_cast<kv::frmMatch*>(main->FindWindow("frmMatch"));
    ASSERT_NE(match, nullptr);
    dialogs.answerOpen(chosen);
    Click("frmMatch", "cmdLoadFiles");
    EXPECT_EQ(match->txtMatchDir->text(), shownRuns);
    ASSERT_EQ(match->lisMatchFiles->count(), 6);
    EXPECT_EQ(match->lisMatchFiles->item(5)->text(), QString::fromUtf8("S6 \u6D4B.RA1"));
    match->SSTab1->setCurrentIndex(1);
    Click("frmMatch", "cmdDoMatch");
    const QStringList report = match->rtMatchBox->toPlainText().split('\n');
    EXPECT_TRUE(report.contains("Current Directory :: " + shownRuns)) << report.join('\n').toStdString();
    EXPECT_TRUE(report.contains(QString::fromUtf8("Reference File :: S6 \u6D4B.RA1")));
    // "Save Log" starts in that folder; the saved report reads back the same.
    match->SSTab1->setCurrentIndex(2);
    dialogs.answerSave(runs + "/Match.rtf");
    QTest::mouseClick(match->matchStatusPanel2, Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequests().back().initialDir, runs);
    kv::RichTextBox reread;
    reread.LoadRtf(kv::PathQ(runs + "/Match.rtf"));
    EXPECT_EQ(reread.toPlainText(), match->rtMatchBox->toPlainText());

    // The folder in use is the one the next start returns to.
    dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
    main->close();
    main.reset();
    EXPECT_EQ(kv::GetPathSetting("Settings", "LastDirectory", ""), runs);
}

}  // namespace
