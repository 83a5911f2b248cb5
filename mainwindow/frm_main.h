// The main window: the multiple-document frame holding every other window of
// the program, the menu bar with all commands and options, and the popup
// menus that the data window and the log open.
//
// Menu items are QActions whose objectName is the item's name (mnuFileNew);
// a submenu is a QMenu of that name whose menuAction() carries the name too.
// Items of a menu array carry the index: mnuRecDocs_0, mnuCellGeom_2.
//
// Windows built elsewhere (data window, gallery, simulation, matching, ...)
// are registered by name with a factory and become MDI children; a window
// that is not registered does not exist, and the commands that only show it
// are disabled. Every access to another window is by name and null-safe.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/start_values.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPagedPaintDevice;

namespace kv {

// The question before the experiment goes when it has changed since it was
// saved (buttons Save, Discard, Cancel): the program ends, New, Open.
inline constexpr char kUnsavedExitText[] =
    "The experiment has changed since it was last saved.\r\n\r\nSave it before the program ends?";
inline constexpr char kUnsavedNewText[] =
    "The experiment has changed since it was last saved.\r\n\r\nSave it before a new experiment is started?";
inline constexpr char kUnsavedOpenText[] =
    "The experiment has changed since it was last saved.\r\n\r\nSave it before another experiment is loaded?";

class DataWindowServices;
class frmDocument;
class frmGraphs;
class RichTextBox;
struct NumericOptionPrompt;

// The program's title: window caption and the title of untitled message boxes.
inline constexpr char kProgramTitle[] = "Kestrevan";
// The data window's designed outer width, which the first start makes room for.
inline constexpr int kDataWindowWidthTwips = 13080;
// The width the log needs to show the lines of the fit report (its table)
// and a fit picture without wrapping them.
inline constexpr int kLogReadableWidthTwips = 10500;

class frmMain final : public QMainWindow {
    Q_OBJECT
public:
    // programFolder: where the program's own files are (the default working
    // folder). The folder current when the window is made is the one the
    // program was started in: a relative name on the command line names a
    // file there, though the load moves to the last working folder first.
    explicit frmMain(std::string programFolder = {});
    ~frmMain() override;

    // ---- Windows of other folders ----
    // A factory builds the window's widget (its objectName is the window's
    // name); the main window puts it into an MDI sub-window.
    using WindowFactory = std::function<QWidget*(frmMain&)>;
    static void RegisterWindow(const std::string& name, WindowFactory factory);
    static void UnregisterWindow(const std::string& name);
    // The loaded child window of that name (the sub-window's widget), or nullptr.
    QWidget* FindWindow(const std::string& name) const;
    QMdiSubWindow* FindSubWindow(const std::string& name) const;
    // The data window's commands for rows, tabs and menus (null until it exists).
    void SetDataWindowServices(DataWindowServices* services) { dataServices_ = services; }
    DataWindowServices* dataWindowServices() const { return dataServices_; }

    // ---- Life cycle ----
    // The load sequence: position, working folder, child windows, model list,
    // check marks, folder display, command-line experiment.
    void MDIForm_Load();
    // Start-up's steps after the load: status panel, feature switches, K marks.
    void ApplyStartupMenus();
    // Once the main window is shown: the data window at the top left, as tall
    // as the work area, and the log in the room beside it (or below it on a
    // narrow screen), both inside the work area (mainwindow/start_layout.cpp).
    void ArrangeStartWindows();

    // ---- Controls ----
    QMdiArea* mdiArea() const { return mdiArea_; }
    frmDocument* document() const { return frmDocument_; }
    RichTextBox* logFile() const;  // the log's rich-text box
    QLabel* statusPanel() const { return statusPanel_; }
    QMenu* mnuOptionCellGeom() const { return mnuOptionCellGeom_; }
    QAction* Item(const std::string& name) const;  // any menu item; nullptr when none
    QMenu* Menu(const std::string& name) const;    // a menu or popup by name
    const std::string& programFolder() const { return programFolder_; }

    // One checkable item per caption: mnuCellGeom elements 0, 1, ...
    void SetCellGeometryCaptions(const std::vector<std::string>& captions);

    // ---- Printing ----
    // Chooses where printed pages go: null when the user cancels. The default
    // shows the printer dialog (printing to a PDF file is always offered),
    // with "Selection" preselected when asked; tests print to a PDF writer.
    using PrinterChooser = std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* parent, bool selection)>;
    void SetPrinterChooser(PrinterChooser chooser) { printerChooser_ = std::move(chooser); }
    // Prints the cross-correlation grid with its title (the grid print
    // engine installs it; without it the table is not printed).
    using GridPrinter = std::function<void(QWidget& grid, const std::string& title)>;
    void SetGridPrinter(GridPrinter printer);
    // The name the printer dialog proposes for a PDF file: the experiment's
    // (the name last chosen in the experiment dialogs), else the active
    // window's caption.
    std::string PrintDocumentName() const;

    // ---- Commands (menu handlers, named as the menus name them) ----
    void mnuFileExit_Click();
    void mnuSimulate_Click();
    void mnuMatch_Click();
    void mnuWindowArrange(int how);  // 0 cascade, 1 tile horizontally, 2 tile vertically, 3 icons

    // Options (mainwindow/option_commands.cpp).
    void mnuLogGraphs_Click();
    void mnuGraphSave_Click();
    void mnuPlotSubOffsets_Click();
    void mnuPlotUsePSI_Click();
    void mnuCellGeom_Click(int index);
    void mnuSetGoodPointsColor_Click();
    void mnuSetDeletedPointsColor_Click();
    void mnuSetCritCCC_Click();
    void mnuSetMCTol_Click();
    void mnuSetRho_Click();
    void mnuSetVbar_Click();
    void mnuSetVbarB_Click();
    // Display formats (mainwindow/display_commands.cpp).
    void SetKFormat(int format);      // mnuOptionDisp*_Click and popmnuDisp*_Click
    void SetBuoyantMW(bool buoyant);  // mnuUseBuoyant_Click / mnuUseMW_Click and the popups

    // Experiments (mainwindow/experiment_commands.cpp).
    void mnuFileNew_Click();
    void mnuFileSave_Click();
    void mnuFileOpen_Click();
    void mnuRecDocs_Click(int index);
    void mnuFile_Click();  // rebuilds the recent-file items
    void LoadFromCommandLine(const std::string& path);
    // The experiment named on the command line, opened once every window of
    // the program exists (its rows are built in the data window); whatever
    // else the command line names is said not to be opened, and why.
    void OpenCommandLineExperiment(const CommandLineWords& line);
    void ShowCurrentDirectory();

    // Saved graphs (mainwindow/graph_commands.cpp).
    void mnuExpGraph_Click();
    void mnuCanGraphs_Click();
    // Ctrl+left click on the data window's edit chart: its picture at the end
    // of the log, and the chart saved as a graph.
    void mnuCopyToLog_Click();
    void SaveGraphForExport();
    frmGraphs* Gallery() const;  // nullptr when the gallery is not loaded

    // Print, help, About (mainwindow/print_dispatch.cpp, mainwindow/help_commands.cpp).
    void mnuPrint_Click();
    void mnuHelpContents_Click();
    void mnuHelpSearchForHelpOn_Click();
    void mnuHelpAbout_Click();
    // The help page of a context number (F1 on a window or menu).
    void ShowHelpContext(int context);

    bool closing() const { return closing_; }
    // The open experiment holds sets and has changed since it was last saved
    // or opened (what Save would write differs).
    bool ExperimentUnsaved() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildPopups();
    QMenu* AddMenu(QMenu* parent, const char* name, const char* caption, int helpContext = 0);
    QAction* AddItem(QMenu* menu, const char* name, const char* caption);
    void ConnectToggle(QAction* item, void (frmMain::*handler)());
    void RestorePosition();
    void SavePosition();
    void RestoreWorkingFolder();
    void LoadChildWindows();
    QWidget* LoadWindow(const std::string& name);
    // A child window that hides (or closes) while active hands the activation
    // to the data window.
    void HandActivationToDataOnHide(QMdiSubWindow& sub);
    // The data window as the active child window, in front with the focus.
    void ActivateDataWindow();
    void TileWindows(bool column);
    void FillModelList();
    void SetOptionMarks();
    void ShowWindowOnDemand(const std::string& name);
    void MDIForm_Unload();
    bool NumericOption(const NumericOptionPrompt& plan, double& value);
    void RefreshMolarMassBoxes(bool first, bool second);
    void SetDataWindowText(const char* control, const std::string& text) const;

    // Experiment helpers.
    // Whether the open experiment may go: one that has changed since it was
    // last saved or opened is offered for saving first (`unsavedText`, Save,
    // Discard or Cancel; a save cancelled or failed keeps it); otherwise
    // `plainQuestion` decides. The entry being typed into is taken first.
    bool MayDropExperiment(const char* unsavedText, const std::function<bool()>& plainQuestion);
    bool AskDiscardExperiment();  // before Open and a recent file
    bool SaveExperiment();        // false when cancelled, refused or failed
    bool AskExit();               // the closing question: true lets the program end
    void MarkExperimentSaved();
    void OpenExperiment(const std::string& path, bool announceFolder, bool colourButtons);
    void ClearGraphList();
    void HideResultWindows();
    void WriteFreshLog();
    void PrintRichText(RichTextBox& box);
    void PrintChart(QWidget* chart);
    void RebuildDataRows();

    std::string programFolder_;
    std::string startFolder_;
    QMdiArea* mdiArea_ = nullptr;
    frmDocument* frmDocument_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QMenu* mnuOptionCellGeom_ = nullptr;
    DataWindowServices* dataServices_ = nullptr;
    PrinterChooser printerChooser_;
    GridPrinter gridPrinter_;
    std::string dialogFileName_;  // the common dialog's file name, kept between uses
    bool closing_ = false;
    std::optional<std::size_t> savedDigest_;  // ExperimentDigest when last saved or opened
    std::optional<std::size_t> logSaved_;     // LogDigest when the experiment was last saved
    // Whether the log is as Save Experiment last wrote it into the file.
    bool LogSavedWithExperiment() const;
};

// The main window of this run (null before start-up creates it).
frmMain* MainForm();

}  // namespace kv
