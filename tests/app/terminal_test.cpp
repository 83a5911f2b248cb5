// The program started from a terminal: the experiment named on the command
// line is the one in the folder the user started it in, and the console
// shows nothing the program does not mean to say.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <filesystem>
#include <mutex>

#include "core/path_text.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::kFitScans;

// Every message Qt and QCustomPlot write to the console while it lives.
class ConsoleMessages {
public:
    ConsoleMessages()
    {
        std::lock_guard lock(mutex_);
        seen_ = &lines_;
        previous_ = qInstallMessageHandler(&Collect);
    }
    ~ConsoleMessages()
    {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex_);
        seen_ = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        // The offscreen platform the tests run on says this whenever a
        // window's least size is set; a desktop's platform takes the size.
        if (QGuiApplication::platformName() == "offscreen" && text == "This plugin does not support propagateSizeHints()")
            return;
        std::lock_guard lock(mutex_);
        if (seen_) seen_->append(text);
    }
    static inline std::mutex mutex_;
    static inline QStringList* seen_ = nullptr;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

class TerminalTest : public kvtest::ProgramTest {
protected:
    void TearDown() override
    {
        ProgramTest::TearDown();
        QDir::setCurrent(before_);
    }
    // The program started as `main` starts it, from `folder` with those arguments.
    void StartIn(const std::string& startFolder, const QStringList& arguments)
    {
        ASSERT_TRUE(QDir::setCurrent(kv::PathQ(startFolder)));
        kv::StartupOptions o;
        o.programFolder = folder;
        o.arguments = arguments;
        main = kv::Startup(o);
        data = main->findChild<kv::frmData*>("frmData");
        ASSERT_NE(data, nullptr);
    }
    void Exit()
    {
        dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
        EXPECT_TRUE(main->close());
        main.reset();
    }
    // Saves the scans of the fit folder named as an experiment at `path`.
    void SaveExperiment(const std::vector<std::string>& scans, const std::string& path)
    {
        ChooseFolder(kFitScans);
        LoadScans(scans);
        dialogs.answerSave(path);
        Menu("mnuFileSave");
        ASSERT_TRUE(fs::exists(path));
    }

private:
    QString before_ = QDir::currentPath();
};

// `cd runs && kestrevan run1.exz`: the file opened is runs/run1.exz, though
// the stored last folder holds another experiment of that name; a name that
// is in neither folder gives its message, naming it as it was typed.
TEST_F(TerminalTest, ARelativeNameOnTheCommandLineOpensTheFileInTheFolderStartedIn)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string() + "/runs \xE6\xB5\x8B";  // "runs 测"
    const std::string decoy = fs::canonical(kvtest::MakeTempDir()).string();
    fs::create_directory(runs);
    Start();
    SaveExperiment({"00101.RA1", "00102.RA1", "00103.RA1"}, runs + "/run1.exz");
    dialogs.answerMsgBox(kv::mb::Yes);  // "Discard current Log contents?"
    Menu("mnuFileNew");
    SaveExperiment({"00201.RA1"}, decoy + "/run1.exz");
    kvtest::WriteFileText(decoy + "/gone.exz", "a decoy of a name that is not in the folder started in");
    Exit();
    ASSERT_EQ(kv::GetPathSetting("Settings", "LastDirectory", ""), decoy);  // where the next start goes

    const std::size_t before = dialogs.shown().size();
    StartIn(runs, {"run1.exz"});
    EXPECT_EQ(kv::gCommandLine, "run1.exz");
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_EQ(dialogs.shown().size(), before);  // no message
    EXPECT_EQ(QDir::currentPath(), kv::PathQ(runs));
    EXPECT_TRUE(LogHas("The current directory is " + kv::PathQ(runs)));
    emit main->Menu("mnuFile")->aboutToShow();
    EXPECT_EQ(Item("mnuRecDocs_0")->text(), kv::PathQ(runs + "/run1.exz"));
    Exit();

    // Not in the folder started in: the message, nothing opened, even with a
    // file of that name in the stored last folder.
    kv::SavePathSetting("Settings", "LastDirectory", decoy);
    const std::size_t shown = dialogs.shown().size();
    dialogs.answerMsgBox(kv::mb::OK);
    StartIn(runs, {"gone.exz"});
    ASSERT_EQ(dialogs.shown().size(), shown + 1);
    EXPECT_EQ(dialogs.shown().back().text, "gone.exz :: File Can't Be Loaded");
    EXPECT_EQ(kv::gDataSetCount, 0);
    Exit();

    // An absolute name opens wherever the program is started.
    StartIn(decoy, {kv::PathQ(runs + "/run1.exz")});
    EXPECT_EQ(kv::gDataSetCount, 3);
}

// Nothing on the console from a start, a load, a fit, a print and an exit:
// no chart is drawn while it has no size.
TEST_F(TerminalTest, AStartLoadFitPrintAndExitWriteNothingToTheConsole)
{
    ConsoleMessages console;
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(0);
    Click("cmdSetFit");
    Type("txtMWB", "4000");
    Click("cmdFitMe");
    EXPECT_TRUE(LogHas("Model :: Ideal"));
    main->mdiArea()->setActiveSubWindow(main->FindSubWindow("frmDocument"));
    Menu("mnuPrint");
    EXPECT_EQ(printed, 1);
    Exit();
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

}  // namespace
