#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QImage>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>

#include <filesystem>

#include "core/path_text.h"
#include "core/qt/settings.h"
#include "platform/richtext_append.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

using kvtest::MainWindowTest;

class LogWindowTest : public MainWindowTest {
protected:
    kv::RichTextBox& Box() { return *w->logFile(); }
    void Append(const std::string& text) { kv::AppendToRichText(Box(), text); }
    void SelectFirst(int n)
    {
        Box().SetSelStart(0);
        Box().SetSelLength(n);
    }
};

TEST_F(LogWindowTest, LoadWritesTheHeaderAndCountsItUnchanged)
{
    Start();
    EXPECT_EQ(w->document()->windowTitle(), "Log");
    const QStringList lines = Box().toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Kestrevan - Version 0.1.0");
    EXPECT_TRUE(lines[1].contains(", ")) << lines[1].toStdString();
    EXPECT_FALSE(kv::gLogDirty);
    EXPECT_TRUE(Item("mnuFileSave")->isEnabled());
    EXPECT_FALSE(Item("mnuSaveLog")->isEnabled());
    EXPECT_EQ(w->document()->sbDocument()->objectName(), "sbDocument");
    EXPECT_EQ(Box().objectName(), "logFile");
}

TEST_F(LogWindowTest, EveryChangeMarksTheLogAndEnablesSaving)
{
    Start();
    Append("Fit report");
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_TRUE(Item("mnuSaveLog")->isEnabled());
    kv::gLogDirty = false;
    Box().clear();  // emptied by code
    EXPECT_TRUE(kv::gLogDirty);
}

TEST_F(LogWindowTest, AClickInTheLogHaltsARunningComputation)
{
    Start();
    w->show();
    kv::gFitRunning = true;
    QTest::mouseClick(Box().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(kv::gFitRunning);
    // A right click opens the popup but does not halt.
    kv::gFitRunning = true;
    QTest::mouseClick(Box().viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(kv::gFitRunning);
    w->Menu("mnuRTBcontext")->hide();
}

TEST_F(LogWindowTest, ThePopupEnablesCopyCutDeleteOnlyWithASelection)
{
    Start();
    w->show();
    Box().SetSelStart(0);
    QTest::mousePress(Box().viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QMenu* popup = w->Menu("mnuRTBcontext");
    EXPECT_TRUE(popup->isVisible());
    for (const char* name : {"mnuRTBcopy", "mnuRTBcut", "mnuRTBdelete"}) EXPECT_FALSE(Item(name)->isEnabled()) << name;
    for (const char* name : {"mnuRTBpaste", "mnuRTBselectall", "mnuRTBfont"}) EXPECT_TRUE(Item(name)->isEnabled()) << name;
    popup->hide();
    SelectFirst(3);
    w->document()->logFile_MouseDown(Qt::RightButton, QPoint(5, 5));
    for (const char* name : {"mnuRTBcopy", "mnuRTBcut", "mnuRTBdelete"}) EXPECT_TRUE(Item(name)->isEnabled()) << name;
    popup->hide();
}

TEST_F(LogWindowTest, ClipboardCommandsWorkOnRichText)
{
    Start();
    Box().setPlainText("alpha beta");
    SelectFirst(5);
    Item("mnuRTBcopy")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("text/rtf"));
    Item("mnuRTBcut")->trigger();
    EXPECT_EQ(Box().toPlainText(), " beta");
    Box().MoveCaretToEnd();
    Item("mnuRTBpaste")->trigger();
    EXPECT_EQ(Box().toPlainText(), " betaalpha");

    // Plain text takes the selection's place.
    QApplication::clipboard()->setText("plain");
    SelectFirst(5);
    Item("mnuRTBpaste")->trigger();
    EXPECT_EQ(Box().toPlainText(), "plainalpha");
    SelectFirst(7);
    Item("mnuRTBdelete")->trigger();
    EXPECT_EQ(Box().toPlainText(), "pha");
    EXPECT_EQ(QApplication::clipboard()->text(), "plain");  // Delete leaves the clipboard alone
    Item("mnuRTBselectall")->trigger();
    EXPECT_EQ(Box().SelLength(), 3);

    // A picture is not pasted: the selection goes, nothing comes in.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QApplication::clipboard()->setImage(picture);
    SelectFirst(1);
    Item("mnuRTBpaste")->trigger();
    EXPECT_EQ(Box().toPlainText(), "ha");
}

TEST_F(LogWindowTest, ChangeFontSetsTheSelectionAndTheBaseFontKeptForTheNextStart)
{
    Start();
    Box().setPlainText("abc def");
    SelectFirst(3);
    kv::FontChoice font;
    font.name = "DejaVu Serif";
    font.size = 14;
    font.bold = true;
    dialogs.answerFont(font);
    Item("mnuRTBfont")->trigger();
    EXPECT_EQ(Box().SelFontName(), "DejaVu Serif");
    EXPECT_TRUE(Box().SelBold());
    EXPECT_EQ(Box().font().family(), "DejaVu Serif");
    EXPECT_EQ(Box().font().pointSizeF(), 14);
    dialogs.answerFont(std::nullopt);  // Cancel changes nothing
    Item("mnuRTBfont")->trigger();
    EXPECT_EQ(Box().font().family(), "DejaVu Serif");

    dialogs.answerMsgBox(kv::mb::Yes);
    w->close();
    EXPECT_EQ(kv::GetSetting("LogFont", "Font", ""), "DejaVu Serif");
    EXPECT_EQ(kv::GetSetting("LogFont", "Bold", ""), "True");
    w.reset();
    Start();
    EXPECT_EQ(Box().font().family(), "DejaVu Serif");
    kv::SaveSetting("LogFont", "Font", "Courier New");
    kv::SaveSetting("LogFont", "Bold", "False");
}

TEST_F(LogWindowTest, SaveLogFile)
{
    Start();
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_FALSE(Item("mnuSaveLog")->isEnabled());
    w->document()->mnuSaveLog_Click();  // right after start: the header only
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "There is nothing more to save!");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Critical);

    Append("one more report line");
    const std::string path = folder + "/my log.rtf";
    dialogs.answerSave(path);
    w->document()->mnuSaveLog_Click();
    EXPECT_EQ(dialogs.shown().back().title, "Save");
    EXPECT_EQ(dialogs.shown().back().items, std::vector<std::string>{"Rich Text File (*.rtf)|*.rtf"});
    EXPECT_EQ(kvtest::ReadFileText(path).substr(0, 5), "{\\rtf");
    EXPECT_NE(kvtest::ReadFileText(path).find("one more report line"), std::string::npos);
    EXPECT_FALSE(kv::gLogDirty);
    EXPECT_FALSE(Item("mnuSaveLog")->isEnabled());

    Append("after the save");
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_TRUE(Item("mnuSaveLog")->isEnabled());
    dialogs.answerSave(std::nullopt);  // Cancel: nothing happens
    w->document()->mnuSaveLog_Click();
    EXPECT_TRUE(kv::gLogDirty);
}

TEST_F(LogWindowTest, AFailedSaveSaysSoAndKeepsTheLogMarkedChanged)
{
    Start();
    Append("report");
    const std::string path = folder + "/no such folder/log.rtf";
    dialogs.answerSave(path);
    dialogs.answerMsgBox(kv::mb::OK);
    w->document()->mnuSaveLog_Click();
    EXPECT_EQ(dialogs.shown().back().text, kv::PathText(path) + " could not be saved: Path not found");
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_TRUE(Item("mnuSaveLog")->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogWindowTest, ASaveThroughALinkReplacesTheNamedFileAndKeepsItsMode)
{
    Start();
    Append("report");
    const kvtest::LinkedFile f = kvtest::MakePrivateLinkedFile(folder, "linked.rtf");
    dialogs.answerSave(f.link);
    w->document()->mnuSaveLog_Click();
    EXPECT_TRUE(kvtest::IsSymlink(f.link));
    EXPECT_EQ(kvtest::FileMode(f.target), 0600u);
    EXPECT_NE(kvtest::ReadFileText(f.target).find("report"), std::string::npos);
    EXPECT_TRUE(kvtest::LeftoverTemporaries(folder).empty());
}

TEST_F(LogWindowTest, TheLogCannotBeClosedByTheUser)
{
    Start();
    w->show();
    EXPECT_FALSE(w->document()->close());
    EXPECT_TRUE(w->document()->isVisible());
    for (QAction* a : w->document()->systemMenu()->actions()) EXPECT_FALSE(a->text().contains("Close"));
}

}  // namespace
