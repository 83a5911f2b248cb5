#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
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

#include <QDate>
#include <QLocale>

#include <clocale>
#include <filesystem>

#include "mainwindow/frm_document.h"
#include "mainwindow/frm_main.h"
#include "platform/richtext/rich_text_box.h"
#include "app/startup.h"
#include "core/common.h"
#include "core/hooks.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "platform/richtext_append.h"
#include "platform/twips.h"
#include "tests/support/comma_locale.h"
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
        kvtest::ForgetSettings();  // a first start, whatever the tests before saved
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
    // The log and the data window shown; the saved-graph gallery, the preview
    // and the cross-correlation window loaded as child windows and hidden.
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 5);
    for (const char* hidden : {"frmGraphs", "frmPreview", "frmCCCs"}) {
        ASSERT_NE(w->FindSubWindow(hidden), nullptr) << hidden;
        EXPECT_FALSE(w->FindSubWindow(hidden)->isVisible()) << hidden;
    }
    EXPECT_EQ(w->document()->windowTitle(), "Log");
    EXPECT_NE(w->findChild<kv::frmData*>("frmData"), nullptr);
    EXPECT_NE(w->dataWindowServices(), nullptr);
    EXPECT_TRUE(w->Item("mnuSimulate")->isEnabled());
    EXPECT_TRUE(w->Item("mnuMatch")->isEnabled());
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

// QApplication leaves the C library in the desktop's locale; on a German
// desktop printf-style calls and Qt's default locale would write "0,73".
// The start-up puts the numbers back to a point, and leaves dates and times
// to the desktop.
TEST_F(StartupAppTest, TheStartUpPutsNumbersBackToAPointWhateverTheDesktop)
{
    struct QtDefault {
        ~QtDefault() { QLocale::setDefault(QLocale::c()); }
    } restore;
    kvtest::CommaLocale comma;
    KV_ASSERT_COMMA_LOCALE(comma);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto w = Start(kvtest::ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(QLocale(), QLocale::c());
    EXPECT_EQ(QLocale().toString(1234.5), "1234.5");
    EXPECT_EQ(w->findChild<QLabel*>("sbStatusBar_1")->text(),
              QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
    EXPECT_TRUE(w->close());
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
    const std::string problem = "Cell-geometry file " + kv::PathText(kv::gChannelsFile) +
                                ": line 5: a factor \"x\" is not a number; reading stopped after 1 complete geometry.";
    EXPECT_EQ(dialogs.shown()[0].text, problem);
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::Exclamation);
    // The same line is in the log.
    EXPECT_TRUE(w->logFile()->toPlainText().contains(kv::Q(problem)));
    EXPECT_TRUE(w->logFile()->toPlainText().contains(kv::PathQ(kv::gChannelsFile)));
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

// The main window lies inside the screen's available area at a first start
// (no stored position: wide enough for the data window beside the log) and
// after a run on a larger screen; the data window and the log lie inside its
// work area.
TEST_F(StartupAppTest, TheMainWindowOpensInsideTheAvailableScreen)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
    };
    const Case cases[] = {
        {"first start", {}},
        {"from a larger screen", {{"MainLeft", "30000"}, {"MainTop", "900"}, {"MainWidth", "40000"}, {"MainHeight", "30000"}}},
    };
    for (const Case& c : cases) {
        for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"}) kv::SaveSetting("Settings", key, "");
        for (const auto& [key, value] : c.stored) kv::SaveSetting("Settings", key, value);
        auto w = Start("", false);
        EXPECT_TRUE(room.contains(w->frameGeometry())) << c.what;
        EXPECT_GT(w->width(), room.width() / 2) << c.what;
        const QRect area = w->mdiArea()->viewport()->rect();
        for (QMdiSubWindow* sub : w->mdiArea()->subWindowList()) {
            if (!sub->isVisible()) continue;
            EXPECT_TRUE(area.contains(sub->geometry())) << c.what << " " << sub->objectName().toStdString();
        }
        // The log stands wide enough to read the report beside the data
        // window, or takes the whole work area behind it.
        const QWidget* log = w->FindSubWindow("frmDocument");
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(log->width() >= kv::TwipsToPixels(kv::kLogReadableWidthTwips) || log->geometry() == area)
            << c.what << " " << log->width();
        dialogs.answerMsgBox(kv::mb::Yes);
        w->close();
    }
}

// One current folder: after saving an experiment elsewhere, the data window's
// caption, its file list and what "Load" reads are all the experiment's
// folder; the next save dialog starts in the folder last used for
// experiments. A program just started has nothing to discard.
TEST_F(StartupAppTest, AfterASaveTheDataWindowShowsAndReadsTheFolderSavedIn)
{
    auto w = Start("", false);
    EXPECT_FALSE(kv::gLogDirty);  // the start-up's own lines are no change
    EXPECT_FALSE(w->Item("mnuSaveLog")->isEnabled());
    dialogs.answerOpen({});  // Open asks no "Discard Current Experiment?" first
    w->Item("mnuFileOpen")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "OpenFile");

    const std::string scans = kvtest::MakeTempDir(), saved = kvtest::MakeTempDir();
    const std::string scan = kvtest::ReadFileText(KV_SOURCE_DIR "/tests/datasets/data/00012.RA1");
    kvtest::WriteFileText(scans + "/first.RA1", scan);
    kvtest::WriteFileText(saved + "/second.RA1", scan);
    auto* data = w->findChild<kv::frmData*>("frmData");
    ASSERT_NE(data, nullptr);
    auto click = [&](const char* name) { QTest::mouseClick(data->findChild<QPushButton*>(name), Qt::LeftButton); };
    dialogs.answerFolder(scans);
    click("btnChangeDir");
    click("cmdLoadFile");
    ASSERT_EQ(kv::gDataSetCount, 1);
    EXPECT_TRUE(kv::gLogDirty);  // loading a scan is a change

    dialogs.answerSave(saved + "/run.exz");
    w->Item("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(saved + "/run.exz"));
    EXPECT_EQ(dialogs.fileRequests().back().initialDir, scans);  // no experiment saved before: the current folder
    const auto* caption = data->findChild<QLabel*>("lblCurrentDir");
    const QString shown = kv::PathQ(fs::canonical(saved).string());  // up to 32 characters whole, else its end
    EXPECT_EQ(caption->text(), "Current Directory:: " + (shown.size() > 32 ? "..." + shown.right(29) : shown));
    EXPECT_EQ(QDir::currentPath().toStdString(), fs::canonical(saved).string());
    ASSERT_EQ(data->comboDataFile->count(), 1);
    EXPECT_EQ(data->comboDataFile->itemText(0), "second.RA1");
    click("cmdLoadFile");  // reads the listed file of the folder shown
    ASSERT_EQ(kv::gDataSetCount, 2);

    dialogs.answerFolder(scans);
    click("btnChangeDir");
    dialogs.answerSave(std::nullopt);
    w->Item("mnuFileSave")->trigger();
    EXPECT_EQ(dialogs.fileRequests().back().initialDir, saved);  // where experiments went last
    dialogs.answerMsgBox(kv::mb::No);  // the set loaded after the save is discarded
    w->close();
}

// A window opened on demand stands inside the main window's work area, at
// the largest size that fits there.
TEST_F(StartupAppTest, TheSimulationWindowOpensInsideTheWorkArea)
{
    kv::SaveSetting("Settings", "MainWidth", "10500");  // 700 x 540 pixels at 96 dpi
    kv::SaveSetting("Settings", "MainHeight", "8100");
    auto w = Start("", false);
    w->Item("mnuSimulate")->trigger();
    QMdiSubWindow* sim = w->FindSubWindow("frmSim");
    ASSERT_NE(sim, nullptr);
    const QRect area = w->mdiArea()->viewport()->rect();
    EXPECT_TRUE(area.contains(sim->geometry())) << sim->geometry().width() << "x" << sim->geometry().height();
    dialogs.answerMsgBox(kv::mb::Yes);
    w->close();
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
    data->findChild<QLineEdit*>("txtMWB")->setText("4000");
    ASSERT_FALSE(data->ValidateEntry(data->findChild<QLineEdit*>("txtMWB")));
    data->findChild<QLineEdit*>("txtLnK1")->setText("1");
    ASSERT_FALSE(data->ValidateEntry(data->findChild<QLineEdit*>("txtLnK1")));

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
