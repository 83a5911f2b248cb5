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
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/path_text.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "core/start_values.h"
#include "tests/app/program_fixture.h"
#include "tests/support/file_permissions.h"
#include "tests/support/unusual_files.h"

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
    // The program started as `main` starts it, from `folder` with those
    // arguments, of which Qt took `toolkitTook` as its own options.
    void StartIn(const std::string& startFolder, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& toolkitTook = {})
    {
        ASSERT_TRUE(QDir::setCurrent(kv::PathQ(startFolder)));
        kv::StartupOptions o;
        o.programFolder = folder;
        o.arguments = arguments;
        o.toolkitTook = toolkitTook;
        main = kv::Startup(o);
        data = main->findChild<kv::frmData*>("frmData");
        ASSERT_NE(data, nullptr);
    }
    void Exit()
    {
        AnswerExit();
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
    Menu("mnuFileNew");  // right after Save: no question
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
    // The data window lists the folder started in (only File > Load Experiment
    // writes the folder into the log).
    EXPECT_TRUE(Find<QLabel>("lblCurrentDir")->text().endsWith(kv::PathQ(runs).right(10)));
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
    EXPECT_EQ(dialogs.shown().back().text, "gone.exz :: File Can't Be Loaded\r\n" + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(kv::gDataSetCount, 0);
    Exit();

    // An absolute name opens wherever the program is started.
    StartIn(decoy, {runs + "/run1.exz"});
    EXPECT_EQ(kv::gDataSetCount, 3);
}

// What the command line names, as a shell passes it: the first name opens
// (a name with blanks, typed unquoted, as well), what follows it is said to
// be ignored, and a name that cannot be opened is reported with the reason
// the system gives.
TEST_F(TerminalTest, TheFirstNameOnTheCommandLineOpensAndTheRestIsSaidToBeIgnored)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string();
    Start();
    SaveExperiment({"00101.RA1", "00102.RA1"}, runs + "/two.exz");
    Exit();
    for (const char* name : {"a.exz", "b.exz", "good.exz", "my runs.exz", "locked.exz"})
        fs::copy_file(runs + "/two.exz", runs + "/" + name);
    fs::permissions(runs + "/locked.exz", fs::perms::none);
    fs::create_directory(runs + "/folder.exz");
    kvtest::WriteFileText(runs + "/extra.txt", "not an experiment");
    const std::string ignored = "Only one experiment file opens from the command line; ignored: ";
    const std::string cantLoad = " :: File Can't Be Loaded\r\n";
    const std::string notExperiment =
        " is not an experiment file (*.exz): only an experiment file opens from the command line.";
    struct Case {
        std::vector<std::string> arguments;
        int sets;                          // the sets of the experiment opened; 0: none
        std::vector<std::string> messages;  // in order
    };
    const Case cases[] = {
        {{"a.exz", "b.exz"}, 2, {ignored + "b.exz"}},
        {{"good.exz", "extra.txt"}, 2, {ignored + "extra.txt"}},
        {{"my", "runs.exz"}, 2, {}},  // unquoted
        {{"my runs.exz"}, 2, {}},     // quoted
        {{"\"my runs.exz\"", "a.exz"}, 2, {ignored + "a.exz"}},
        {{"missing.exz", "a.exz"}, 0, {"missing.exz" + cantLoad + std::strerror(ENOENT), ignored + "a.exz"}},
        {{"folder.exz"}, 0, {"folder.exz" + cantLoad + std::strerror(EISDIR)}},
        {{"locked.exz"}, 0, {"locked.exz" + cantLoad + std::strerror(EACCES)}},
        {{"extra.txt"}, 0, {"extra.txt" + notExperiment}},  // nothing opens, and the reason is said
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kv::CommandLineText(c.arguments));
        const std::size_t before = dialogs.shown().size();
        for (std::size_t k = 0; k < c.messages.size(); ++k) dialogs.answerMsgBox(kv::mb::OK);
        {
            kvtest::FilePermissionsHold asAUser;  // locked.exz unreadable even to root
            StartIn(runs, c.arguments);
        }
        EXPECT_EQ(kv::gDataSetCount, c.sets);
        std::vector<std::string> shown;
        for (std::size_t k = before; k < dialogs.shown().size(); ++k) {
            shown.push_back(dialogs.shown()[k].text);
            EXPECT_EQ(dialogs.shown()[k].title, "Kestrevan");
        }
        EXPECT_EQ(shown, c.messages);
        Exit();
    }
}

// Every name the command line does not open is said, and why: a file or a
// folder that is no experiment, a quoted name with a blank whose first word
// names a file, a name holding a double quote, a name that is not UTF-8, a
// name after "--" that begins with "-", and a name Qt took as the value of
// one of its options. A "Can't Be Loaded" box has the menu's warning icon.
TEST_F(TerminalTest, TheCommandLineSaysWhyANameIsNotOpened)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string();
    Start();
    SaveExperiment({"00101.RA1", "00102.RA1"}, runs + "/two.exz");
    Exit();
    const std::string quoted = "say \"hi\".exz", latin1 = "r\xE9sum\xE9.exz";  // "résumé" in Latin-1: no UTF-8
    for (const std::string& name : {quoted, latin1, std::string("-dash.exz")})
        fs::copy_file(runs + "/two.exz", runs + "/" + name);
    kvtest::WriteFileText(runs + "/notes.txt", "not an experiment");
    kvtest::WriteFileText(runs + "/data", "a file named as the first word of the next");
    fs::copy_file(kFitScans + "/00101.RA1", runs + "/00101.RA1");
    fs::create_directory(runs + "/folder");
    const std::string cantLoad = " :: File Can't Be Loaded\r\n";
    const std::string notExperiment =
        " is not an experiment file (*.exz): only an experiment file opens from the command line.";
    struct Case {
        std::vector<std::string> arguments, toolkitTook;
        int sets;                           // the sets of the experiment opened; 0: none
        std::vector<std::string> messages;  // in order
    };
    const Case cases[] = {
        {{"notes.txt"}, {}, 0, {"notes.txt" + notExperiment}},
        {{"00101.RA1"}, {}, 0, {"00101.RA1" + notExperiment}},
        {{"folder"}, {}, 0, {"folder is a folder, not an experiment file (*.exz): only an experiment file opens "
                             "from the command line."}},
        {{"data 2.exz"}, {}, 0, {"data 2.exz" + cantLoad + std::strerror(ENOENT)}},
        {{quoted}, {}, 2, {}},
        {{"a\"b.exz"}, {}, 0, {"a\"b.exz" + cantLoad + std::strerror(ENOENT)}},
        {{latin1}, {}, 2, {}},
        {{"--", "-dash.exz"}, {}, 2, {}},
        {{"-style", "two.exz"}, {"-style", "two.exz"}, 0,
         {"two.exz was taken as the value of Qt's option -style and is not opened. To open it, write -- before its "
          "name."}},
        {{"-style", "fusion", "two.exz"}, {"-style", "fusion"}, 2, {}},
        {{"-style", "fusion", "--", "-dash.exz"}, {"-style", "fusion"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kv::CommandLineText(c.arguments));
        const std::size_t before = dialogs.shown().size();
        for (std::size_t k = 0; k < c.messages.size(); ++k) dialogs.answerMsgBox(kv::mb::OK);
        StartIn(runs, c.arguments, c.toolkitTook);
        EXPECT_EQ(kv::gDataSetCount, c.sets);
        std::vector<std::string> shown;
        for (std::size_t k = before; k < dialogs.shown().size(); ++k) {
            shown.push_back(dialogs.shown()[k].text);
            EXPECT_EQ(dialogs.shown()[k].style, kv::mb::OKOnly | kv::mb::Exclamation);
            EXPECT_EQ(dialogs.shown()[k].title, "Kestrevan");
        }
        EXPECT_EQ(shown, c.messages);
        Exit();
    }
}

// A name on the command line that is a pipe, a device or a socket is refused
// at once with the system's words; the program goes on.
TEST_F(TerminalTest, ANameThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string();
    kvtest::ForEachSpecialFile(runs, ".exz", [&](const kvtest::SpecialFile& f) {
        const std::string name = fs::path(f.path).filename().string();
        const std::size_t before = dialogs.shown().size();
        dialogs.answerMsgBox(kv::mb::OK);
        StartIn(runs, {name});
        ASSERT_EQ(dialogs.shown().size(), before + 1);
        EXPECT_EQ(dialogs.shown().back().text, name + " :: File Can't Be Loaded\r\nnot a regular file");
        EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly | kv::mb::Exclamation);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(kv::gDataSetCount, 0);
        Exit();
    });
}

// What the data window, the menus and the records show of an opened
// experiment, one line per fact (the log's folder line aside: only the
// menu's open writes one).
std::string OpenedState(const kv::frmMain& main, const kv::frmData& data)
{
    QStringList s;
    s << QString("sets %1, rows %2").arg(kv::gDataSetCount).arg(data.DataRowCount());
    for (int i = 0; i < data.DataRowCount(); ++i)
        s << QString("row %1: %2 %3 used %4 edit %5")
                 .arg(i)
                 .arg(data.lblDatasetNum[i]->text(), data.txtLoadData[i]->text())
                 .arg(data.chkUseData[i]->isChecked())
                 .arg(data.cmdEditData[i]->isEnabled());
    for (int t = 0; t < data.dataTab->count(); ++t)
        s << QString("tab %1 enabled %2").arg(t).arg(data.dataTab->isTabEnabled(t));
    s << QString("page %1").arg(data.dataTab->currentIndex());
    s << "model " + data.findChild<QComboBox*>("cmbModel")->currentText();
    s << QString("save %1, changed %2").arg(main.Item("mnuFileSave")->isEnabled()).arg(kv::gLogDirty);
    s << "folder " + QDir::currentPath();
    QString log = main.logFile()->toPlainText();
    log.remove(QRegularExpression("\n\nThe current directory is [^\n]*$"));  // its line break and line
    s << "log " + log;
    return s.join('\n').toStdString();
}

// A file manager opens an experiment by naming it on the command line: the
// program shows it exactly as File > Load Experiment shows the same file,
// whether the name is relative or absolute, in a folder named beyond ASCII;
// the next set loaded takes the next row.
TEST_F(TerminalTest, AnExperimentNamedOnTheCommandLineOpensAsTheMenuOpensIt)
{
    const std::string runs = fs::canonical(kvtest::MakeTempDir()).string() + "/L\xC3\xA4ufe \xE6\xB5\x8B";  // "Läufe 测"
    const std::string elsewhere = fs::canonical(kvtest::MakeTempDir()).string();
    fs::create_directory(runs);
    const std::string path = runs + "/set3.exz";
    Start();
    SaveExperiment({"00101.RA1", "00102.RA1", "00103.RA1"}, path);
    Exit();

    Start();
    dialogs.answerOpen({path});
    Menu("mnuFileOpen");
    ASSERT_EQ(kv::gDataSetCount, 3);
    const std::string byMenu = OpenedState(*main, *data);
    EXPECT_TRUE(data->dataTab->isTabEnabled(kv::tab::LoadedData));
    EXPECT_TRUE(data->dataTab->isTabEnabled(kv::tab::Edit));
    Exit();

    struct Case {
        std::string startFolder;
        std::string argument;
    };
    const Case cases[] = {{runs, "set3.exz"}, {elsewhere, path}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::size_t shown = dialogs.shown().size();
        StartIn(c.startFolder, {c.argument});
        EXPECT_EQ(dialogs.shown().size(), shown);  // nothing asked, nothing refused
        EXPECT_EQ(OpenedState(*main, *data), byMenu);

        // One more set: row 4, after the three opened, and no row without its set.
        ChooseFolder(kFitScans);
        LoadScans({"00201.RA1"});
        ASSERT_EQ(kv::gDataSetCount, 4);
        ASSERT_EQ(data->DataRowCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(data->txtLoadData[i]->text().toStdString(), kv::gDataSets(i).FileName.trimmed()) << i;
            EXPECT_NE(data->txtLoadData[i]->text(), "lblFitData") << i;
        }
        Exit();
    }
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
