#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "mainwindow/frm_document.h"
#include "mainwindow/frm_main.h"
#include "platform/richtext/rich_text_box.h"
#include "app/startup.h"
#include "core/common.h"
#include "core/hooks.h"
#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "platform/richtext_append.h"
#include "tests/support/kv_test.h"

namespace {

namespace fs = std::filesystem;

QStringList Captions(const kv::frmMain& w)
{
    QStringList out;
    for (QAction* a : w.mnuOptionCellGeom()->actions()) out << a->text();
    return out;
}

class StartupAppTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
    }
    std::unique_ptr<kv::frmMain> Start(const std::string& channels, bool write = true)
    {
        folder = kvtest::MakeTempDir();
        if (write) kvtest::WriteFileText(folder + "/channels.txt", channels);
        kv::StartupOptions o;
        o.programFolder = folder;
        o.arguments = {"/home/u/my runs/a.ra1"};
        return kv::Startup(o);
    }
    std::string folder;
};

TEST_F(StartupAppTest, StartsShowsTheMainWindowAndClosesCleanly)
{
    auto w = Start(kvtest::ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Kestrevan");
    EXPECT_EQ(w->statusPanel()->text(), " ");
    // The log and the data window.
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(w->document()->windowTitle(), "Log");
    EXPECT_NE(w->findChild<kv::frmData*>("frmData"), nullptr);
    EXPECT_NE(w->dataWindowServices(), nullptr);
    EXPECT_TRUE(w->Item("mnuSimulate")->isEnabled());
    EXPECT_EQ(kv::gMainForm, w.get());
    EXPECT_TRUE(kv::IsFormLoaded("frmMain"));

    EXPECT_EQ(kv::gChannelsFile, folder + "/channels.txt");
    EXPECT_EQ(kv::gCellGeomCount, 2);
    EXPECT_EQ(Captions(*w), (QStringList{"Sector-shaped channel", "Parallel-walled channel"}));
    EXPECT_EQ(kv::gCommandLine, "/home/u/my runs/a.ra1");
    EXPECT_TRUE(kv::gSaveGraphs);
    EXPECT_EQ(kv::gVbar, 0.73);

    // The temporary bitmap lives in a folder of this run that only its user can enter.
    const fs::path bitmap = kv::gTempBitmap;
    EXPECT_EQ(bitmap.filename(), "~tmp.bmp");
    EXPECT_NE(bitmap.parent_path(), fs::temp_directory_path());
    ASSERT_TRUE(fs::is_directory(bitmap.parent_path()));
    EXPECT_EQ(fs::status(bitmap.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The log cannot be closed.
    EXPECT_FALSE(w->document()->close());
    EXPECT_TRUE(w->document()->isVisible());

    kv::gSaveGraphs = false;
    dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
    EXPECT_TRUE(w->close());
    EXPECT_EQ(kv::GetSetting("Settings", "SaveGraphs", ""), "0");
    EXPECT_FALSE(kv::GetSetting("LogFont", "Font", "").empty());
    kv::SaveSetting("Settings", "SaveGraphs", "1");
    w.reset();
    EXPECT_FALSE(kv::IsFormLoaded("frmMain"));
}

TEST_F(StartupAppTest, WithoutTheCellGeometryFileTheMenuOffersDefault)
{
    auto w = Start("", false);
    EXPECT_EQ(kv::gCellGeomCount, 0);
    EXPECT_EQ(Captions(*w), QStringList{"default"});
    EXPECT_EQ(w->mnuOptionCellGeom()->actions()[0]->objectName(), "mnuCellGeom_0");
    EXPECT_TRUE(w->isVisible());
}

TEST_F(StartupAppTest, HooksReachTheWindowSystem)
{
    auto w = Start("", false);
    {
        kv::BusyPointer busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    kv::DoEvents();
    EXPECT_TRUE(ran);
}

TEST_F(StartupAppTest, AMalformedCellGeometryFileIsReportedAndStartUpGoesOn)
{
    dialogs.answerMsgBox(kv::mb::OK);
    auto w = Start("2\r\n1,1,\"Good\"\r\n6,1\r\n1,2,\"Bad\"\r\n6,x\r\n");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(kv::gCellGeomCount, 1);
    EXPECT_EQ(Captions(*w), QStringList{"Good"});
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string problem = "Cell-geometry file " + kv::gChannelsFile +
                                ": line 5: a factor \"x\" is not a number; reading stopped after 1 complete geometry.";
    EXPECT_EQ(dialogs.shown()[0].text, problem);
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::Exclamation);
    // The same line is in the log.
    EXPECT_TRUE(w->logFile()->toPlainText().contains(QString::fromStdString(problem)));
}

TEST_F(StartupAppTest, PrintItAppendsAtTheEndWithoutClipboardOrFocus)
{
    auto w = Start("", false);
    QTextEdit& box = *w->logFile();
    auto* other = new QLineEdit;
    w->mdiArea()->addSubWindow(other)->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(other->parentWidget()));
    other->setFocus();
    QApplication::clipboard()->setText("the user's own text");
    box.setPlainText("first\n");
    QTextCursor c = box.textCursor();
    c.setPosition(0);
    box.setTextCursor(c);  // the caret away from the end
    kv::gLogDirty = false;
    ASSERT_TRUE(other->hasFocus());

    w->document()->showMinimized();
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(other->parentWidget()));
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    kv::PrintIt("second");
    EXPECT_FALSE(w->document()->isMinimized());
    kv::PrintIt("");
    kv::PrintIt("\r\nafter an empty line");
    EXPECT_EQ(box.toPlainText(), "first\nsecond\n\n\nafter an empty line\n");
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_EQ(box.textCursor().position(), box.document()->characterCount() - 1);
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's own text");
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), other);
}

// The fit's report reaches the log as one insertion after the fit (the
// header is one more, before it), not one per line: the log window lays out
// its document once per insertion.
TEST_F(StartupAppTest, AFitWritesItsReportToTheLogInOneInsertion)
{
    auto w = Start("", false);
    auto* data = dynamic_cast<kv::frmData*>(w->FindWindow("frmData"));
    ASSERT_NE(data, nullptr);
    kv::gLogGraphs = kv::gSaveGraphs = false;
    kv::gUseBuoyantMW = true;
    kv::gShowHints = false;  // a user who has seen the hints
    dialogs.answerFolder(std::string(KV_SOURCE_DIR) + "/tests/fit/data");
    QTest::mouseClick(data->findChild<QPushButton*>("btnChangeDir"), Qt::LeftButton);
    for (const char* file : {"00101.RA1", "00102.RA1", "00103.RA1"}) {
        data->comboDataFile->setCurrentIndex(data->comboDataFile->findText(file));
        data->comboDataFile_Click();
        QTest::mouseClick(data->findChild<QPushButton*>("cmdLoadFile"), Qt::LeftButton);
    }
    ASSERT_EQ(kv::gDataSetCount, 3);
    data->cmbModel->setCurrentIndex(2);
    QTest::mouseClick(data->findChild<QPushButton*>("cmdSetFit"), Qt::LeftButton);
    data->txtMWB->setText("4000");
    ASSERT_FALSE(data->ValidateEntry(data->txtMWB));
    data->txtLnK1->setText("1");
    ASSERT_FALSE(data->ValidateEntry(data->txtLnK1));

    QTextDocument* doc = w->logFile()->document();
    const QString before = doc->toPlainText();
    int insertions = 0;
    QObject::connect(doc, &QTextDocument::contentsChange, [&](int, int, int added) { insertions += added > 0; });
    QTest::mouseClick(data->findChild<QPushButton*>("cmdFitMe"), Qt::LeftButton);
    ASSERT_TRUE(kv::LastFitRun().completed);
    EXPECT_EQ(insertions, 2);
    // The same text as line by line: every line of the report on its own line.
    const QString report = doc->toPlainText().mid(before.size());
    EXPECT_TRUE(report.startsWith(" \n" + QString(40, '=') + "\nModel :: Monomer-Nmer\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("\n\nNumber of Iterations: ")) << report.toStdString();
    EXPECT_TRUE(report.contains("\nNumber of Points: 180\nDegrees of Freedom: 172\n")) << report.toStdString();
    EXPECT_TRUE(report.endsWith(" secs\n \n")) << report.toStdString();
}

}  // namespace
