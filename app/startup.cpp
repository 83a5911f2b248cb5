#include "app/startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include "core/cell_geometry.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/hooks.h"
#include "core/qt/number_locale.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "core/start_values.h"
#include "app/grid_print_engine.h"
#include "datawindow/frm_data.h"
#include "fitwindows/frm_cccs.h"
#include "fitwindows/frm_preview.h"
#include "mainwindow/frm_document.h"
#include "mainwindow/frm_graphs.h"
#include "mainwindow/frm_main.h"
#include "matching/ui/frm_match.h"
#include "simulation/ui/frm_sim.h"
#include "platform/event_pump.h"
#include "platform/guarded_application.h"
#include "platform/screen_fit.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext_append.h"

namespace kv {

namespace {

// Shows the screen message as a warning; on a desktop with scaling the
// numbers say little, so the program goes on.
void CheckScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const double ratio = screen->devicePixelRatio();
    const int w = static_cast<int>(screen->geometry().width() * ratio);
    const int h = static_cast<int>(screen->geometry().height() * ratio);
    const std::string message = ScreenCheckMessage(w, h, static_cast<int>(screen->logicalDotsPerInchX()),
                                                   static_cast<int>(screen->logicalDotsPerInchY()));
    if (!message.empty()) dialogs().MsgBox(message, mb::OKOnly | mb::Exclamation, kScreenCheckTitle);
}

// A file in the private folder of this run for temporary files (the fit
// charts' bitmap, the grid print's pages); the folder is removed when the
// program ends.
std::string RunFile(const char* name)
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kestrevan-XXXXXX");
    if (!dir->isValid()) return {};  // no temporary file at all rather than one in a shared place
    return PathS(dir->filePath(name));
}

// The grid print engine for the cross-correlation table: its window's Print
// button and the main window's Print while it is the active window.
void InstallGridPrinting(frmMain& window)
{
    // The engine and its options window live as long as the main window
    // (its window must not outlive the application).
    static std::unique_ptr<EngineGridPrint> engine;
    engine = std::make_unique<EngineGridPrint>(RunFile("grid-print.pdf"));
    InstallGridPrintService(engine.get());
    QObject::connect(&window, &QObject::destroyed, [] {
        InstallGridPrintService(nullptr);
        engine.reset();
    });
    window.SetGridPrinter([](QWidget& grid, const std::string&) {
        if (auto* cccs = dynamic_cast<frmCCCs*>(grid.parentWidget())) cccs->cmdPrintMe_Click();
    });
}

// The data window's hooks into the main window and the log.
void WireDataWindow(frmMain& window, frmData& data)
{
    data.SetLogBox(window.logFile());
    data.UseMainMenus([&window](const std::string& name) { return window.Menu(name); });
    data.onSaveMenusEnabled = [&window](bool enabled) {
        window.Item("mnuFileSaveSets")->setEnabled(enabled);
        window.Item("mnuFileSaveCorrected")->setEnabled(enabled);
    };
    // Ctrl+left click on the edit chart copies it into the log.
    data.onCopyEditChartToLog = [&window] { window.mnuCopyToLog_Click(); };
    // A table of cross-correlations never outlives the fit it was computed from.
    data.onFitResultWithdrawn = [] { CccsWindow().Withdraw(); };
}

// The hooks find the log through the main window each time, so they work
// from the main window's load on (a command-line experiment writes to the log).
void InstallHooks()
{
    hooks().doEvents = [] { PumpEvents(); };
    hooks().printIt = [](const std::string& text) {
        frmMain* main = MainForm();
        if (main && main->document() && main->logFile()) AppendToLog(*main->document(), *main->logFile(), text);
    };
    // Texts joined by line breaks: one insertion, the same log text.
    hooks().printBlock = [](const std::vector<std::string>& texts) {
        if (texts.empty()) return;
        std::string joined = texts.front();
        for (std::size_t k = 1; k < texts.size(); ++k) joined += "\r\n" + texts[k];
        hooks().printIt(joined);
    };
    hooks().setLogStatus = [](const std::string& text) {
        frmMain* main = MainForm();
        if (main && main->document())
            main->document()->sbDocument()->showMessage(
                Q(text));
    };
    hooks().setLogProgress = [](const std::string& text) {
        frmMain* main = MainForm();
        if (main && main->document()) main->document()->lblProgress()->setText(Q(text));
    };
    hooks().folderChanged = [] {
        if (frmMain* main = MainForm()) main->ShowCurrentDirectory();
    };
    hooks().setBusyPointer = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}

// An error that a command's handler lets escape is reported as the command's
// error, and the program goes on: only a failure of the start-up itself
// ends the run.
void InstallErrorReport(frmMain& window)
{
    GuardedApplication::SetErrorReport([](const std::exception& e) { ReportCommandError(e, kProgramTitle); });
    QObject::connect(&window, &QObject::destroyed, [] { GuardedApplication::SetErrorReport(nullptr); });
}

void LoadGeometries(frmMain& window)
{
    if (!FileExists(gChannelsFile)) return;  // the tables stay empty, the menu keeps "default"
    try {
        const CellGeometryLoad load = LoadCellGeometry();
        window.SetCellGeometryCaptions(load.captions);
        if (!load.problems.empty()) {
            std::string text;
            for (const auto& p : load.problems) text += (text.empty() ? "" : "\r\n") + p;
            dialogs().MsgBox(text, mb::OKOnly | mb::Exclamation);
        }
    } catch (const std::exception& e) {
        dialogs().MsgBox(std::string("The cell-geometry file could not be read: ") + e.what(),
                         mb::OKOnly | mb::Exclamation);
    }
}

}  // namespace

std::unique_ptr<frmMain> Startup(const StartupOptions& options)
{
    UseClassicNumbers();  // before any window: "." whatever the desktop's locale
    ResetSharedState();   // sizes the fixed tables
    CheckScreen();
    const QString folder = options.programFolder.empty() ? QCoreApplication::applicationDirPath()
                                                         : PathQ(options.programFolder.c_str());
    gChannelsFile = PathS(folder + "/channels.txt");
    gTempBitmap = RunFile("~tmp.bmp");
    InitStartValues();
    LoadSettings();
    const CommandLineWords commandLine = SortCommandLine(options.arguments, options.toolkitTook);
    gCommandLine = CommandLineText(commandLine.names);

    // The simulation and matching windows open on demand from their menu
    // items; the saved-graph gallery, the preview and the cross-correlation
    // window are loaded with the main window and hidden until shown.
    frmMain::RegisterWindow("frmSim", [](frmMain&) -> QWidget* { return new FrmSim; });
    frmMain::RegisterWindow("frmMatch", [](frmMain&) -> QWidget* { return new frmMatch; });
    frmMain::RegisterWindow("frmGraphs", [](frmMain& main) -> QWidget* { return new frmGraphs(main); });
    frmMain::RegisterWindow("frmPreview", [](frmMain&) -> QWidget* { return &PreviewWindow(); });
    frmMain::RegisterWindow("frmCCCs", [](frmMain&) -> QWidget* { return &CccsWindow(); });

    auto window = std::make_unique<frmMain>(PathS(folder));
    gMainForm = window.get();
    InstallHooks();
    InstallErrorReport(*window);
    window->MDIForm_Load();  // loads the log first of all, then the other windows
    // The data window: the hub of loading and fitting, open for the whole run.
    if (!window->FindWindow("frmData")) window->SetDataWindowServices(CreateDataWindow(window->mdiArea()));
    if (auto* data = window->findChild<frmData*>("frmData")) WireDataWindow(*window, *data);
    InstallGridPrinting(*window);
    window->ApplyStartupMenus();
    LoadGeometries(*window);
    window->show();
    for (int i = 0; i < 3; ++i) DoEvents();
    KeepFrameInside(*window);  // the window manager's frame is known now
    window->ArrangeStartWindows();
    // What start-up wrote into the log (the working folder) is no change of
    // the user's: an empty experiment asks nothing before New or Open.
    gLogDirty = false;
    if (QAction* saveLog = window->Item("mnuSaveLog")) saveLog->setEnabled(false);
    // Last, with every window built and wired: the experiment named on the
    // command line opens as File > Load Experiment opens it (and counts as
    // changed, as an opened experiment does).
    window->OpenCommandLineExperiment(commandLine);
    return window;
}

}  // namespace kv
