// File > "New Experiment", "Save Experiment", "Load Experiment", the recent
// files and the experiment named on the command line.
//
// The files themselves are written and read by experiment_file.h: saving
// writes the archive beside its target and renames it over the old file when
// complete; opening reads and checks the whole archive before anything in
// memory changes, so a bad file leaves the open experiment as it was.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenu>

#include <functional>

#include "core/qt/last_folders.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "datapresenter/data_set_commands.h"
#include "datapresenter/data_window_services.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "mainwindow/experiment_file.h"
#include "mainwindow/frm_document.h"
#include "mainwindow/frm_graphs.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/recent_files.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_model.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext_append.h"

namespace kv {

namespace {

constexpr char kExperimentFilter[] = "Zipped Experiment File (*.exz)|*.exz";

std::string CurrentFolder() { return PathS(QDir::currentPath()); }

void MakeCurrent(const std::string& folder)
{
    if (!folder.empty() && !QDir::setCurrent(PathQ(folder.c_str()))) Raise(err::PathNotFound);
}

std::string FolderOf(const std::string& path)
{
    return PathS(QFileInfo(PathQ(path.c_str())).absolutePath());
}

// A name for the experiment file that no file in `folder` has yet:
// "Experiment 1.exz", "Experiment 2.exz", ...
std::string FreshExperimentPath(const std::string& folder)
{
    for (int n = 1;; ++n) {
        const std::string path = folder + "/Experiment " + std::to_string(n) + ".exz";
        if (!QFileInfo::exists(PathQ(path.c_str()))) return path;
    }
}

std::size_t LogDigest(const RichTextBox* log)
{
    return std::hash<std::string>{}(log ? log->toPlainText().toStdString() : std::string());
}

std::string ErrorText(const std::exception& e)
{
    const auto* rt = dynamic_cast<const RuntimeError*>(&e);
    return rt ? rt->description() : std::string(e.what());
}

}  // namespace

// "Current Directory:: " and the folder; a folder longer than 32 characters
// shows as "..." and its last 29.
std::string CurrentDirectoryCaption(const std::string& folder)
{
    const std::string f = Trim(PathText(folder));
    if (TextLength(f) > 32) return "Current Directory:: ..." + TextRight(f, 29);
    return "Current Directory:: " + f;
}

void frmMain::ShowCurrentDirectory()
{
    const std::string caption = CurrentDirectoryCaption(CurrentFolder());
    if (dataServices_)
        dataServices_->ShowFolder(caption);  // the caption, and the list that "Load" reads
    else
        SetDataWindowText("lblCurrentDir", caption);
}

// ---- New experiment ----

void frmMain::WriteFreshLog()
{
    RichTextBox* log = logFile();
    if (!log) return;
    log->clear();
    AppendToRichText(*log, frmDocument::VersionLine());
    AppendToRichText(*log, frmDocument::DateLine());
    AppendToRichText(*log, "\r\nThe current directory is " + Trim(PathText(CurrentFolder())));
}

void frmMain::ClearGraphList()
{
    if (QMdiSubWindow* frame = FindSubWindow("frmGraphs"))
        if (frame->isVisible()) frame->hide();
    if (frmGraphs* gallery = Gallery()) gallery->ClearList();
}

// The preview, the cross-correlation window and the edit chart show the
// experiment that has just been discarded or replaced: the windows are hidden
// until their buttons show them again, the fit's result no longer holds (the
// cross-correlation table goes with it), and the edit chart shows no set, so
// its rubber band cannot act on a set of the new experiment it does not show.
void frmMain::HideResultWindows()
{
    for (const char* name : {"frmPreview", "frmCCCs"})
        if (QMdiSubWindow* sub = FindSubWindow(name)) sub->hide();
    WithdrawLastFit();
    gEditSet = -1;
    if (dataServices_) dataServices_->ClearEditChart();
}

// A fit or a confidence search pumps events while it runs and writes its
// results into the records it started with when it ends: the commands that
// replace, clear or save the experiment are refused meanwhile
// (RefusedWhileBusy, under the program's title), as is every command that
// writes the records, the log or a file.
void frmMain::mnuFileNew_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    // A log saved with the experiment and unchanged since is not lost.
    if (!MayDropExperiment(kUnsavedNewText, [this] {
            return !gLogDirty || LogSavedWithExperiment() ||
                   dialogs().MsgBox("Discard current Log contents?", mb::YesNo | mb::Question, kProgramTitle) == mb::Yes;
        }))
        return;
    // The whole experiment goes, whether or not the log had changed: keeping
    // data sets and rows while the count says none would leave rows the next
    // load does not expect.
    const int oldCount = gDataSetCount;
    ClearGraphList();
    // The count first: a check that runs as the rows go (the focus leaving a
    // box of theirs) then finds no set to write into.
    gDataSetCount = 0;
    gDataSets.ReDim(0, 0);
    WriteFreshLog();
    gLogDirty = false;
    savedDigest_.reset();
    logSaved_.reset();
    // The new experiment is not the file of the old one: Save proposes a name
    // of its own in the same folder, and Print a PDF named after it.
    if (!dialogFileName_.empty()) dialogFileName_ = FreshExperimentPath(FolderOf(dialogFileName_));
    Item("mnuFileSave")->setEnabled(true);
    if (dataServices_) {
        RemoveRowsAfterFirst(*dataServices_, oldCount);
        for (int t : {tab::LoadedData, tab::FitControl, tab::Edit}) dataServices_->SetTabEnabled(t, false);
        dataServices_->ShowTab(tab::SourceFiles);
        dataServices_->SetSaveMenusEnabled(false);
    }
    gDataSetCount = 0;
    Item("mnuFileSaveSets")->setEnabled(false);
    Item("mnuFileSaveCorrected")->setEnabled(false);
    gSavedGraphs.ReDim(0, 0);
    gGraphCount = 0;
    Item("mnuExpGraph")->setEnabled(false);
    Item("mnuCanGraphs")->setEnabled(false);
    HideResultWindows();
    if (QWidget* data = FindWindow("frmData"))
        if (auto* chart = data->findChild<ChartControl*>("TChartPreview")) {
            chart->ClearSeries(0);
            chart->Repaint();
        }
    // What comes next is done in the data window (a folder, scans to load):
    // it is the active one, whatever took the focus as its tabs were disabled.
    ActivateDataWindow();
}

// ---- Save ----

void frmMain::mnuFileSave_Click() { SaveExperiment(); }

bool frmMain::SaveExperiment()
{
    if (RefusedWhileBusy(kProgramTitle)) return false;  // the records are the calculation's until it ends
    if (dataServices_ && !dataServices_->TakeTypedEntry()) return false;
    if (gDataSetCount <= 0) {
        dialogs().MsgBox("There is nothing to save!", mb::OKOnly | mb::Critical, kProgramTitle);
        return false;
    }
    FileDialogRequest request;
    request.title = "Save";
    request.filter = kExperimentFilter;
    request.initialDir = StartFolderFor(file_kind::Experiment);
    request.fileName = dialogFileName_;
    request.defaultExt = "exz";
    const auto chosen = dialogs().SaveFile(request);
    if (!chosen || chosen->empty()) return false;
    const std::string path = *chosen;
    dialogFileName_ = path;
    DoEvents();
    DoEvents();
    try {
        BusyPointer busy;
        MakeCurrent(FolderOf(path));
        ExperimentSaveRequest save;
        save.folder = PathText(CurrentFolder());
        QWidget* data = FindWindow("frmData");
        const auto* model = data ? data->findChild<QComboBox*>("cmbModel") : nullptr;
        save.modelIndex = model ? model->currentIndex() : static_cast<int>(gFitParams.Model);
        const auto* ratios = data ? data->findChild<QCheckBox*>("chkConstrainKratios") : nullptr;
        save.kRatiosHeld = ratios ? ratios->isChecked() : gConstrainKRatios;
        save.logRtf = logFile() ? logFile()->Rtf() : std::string();
        SaveExperimentFile(path, save);
        AddToMRU(path);
        RememberFolderFor(file_kind::Experiment, path);
        ShowCurrentDirectory();  // the data window shows and lists the folder now current
        Item("mnuFileSave")->setEnabled(true);
        MarkExperimentSaved();
        logSaved_ = LogDigest(logFile());
        return true;
    } catch (const std::exception& e) {
        // Never silent: the user must know the experiment is not on disk.
        dialogs().MsgBox(PathText(path) + " could not be saved: " + ErrorText(e), mb::OKOnly | mb::Exclamation, kProgramTitle);
        return false;
    }
}

void frmMain::MarkExperimentSaved()
{
    savedDigest_ = ExperimentDigest(logFile() ? logFile()->toPlainText().toStdString() : std::string());
}

bool frmMain::LogSavedWithExperiment() const { return logSaved_ && *logSaved_ == LogDigest(logFile()); }

bool frmMain::ExperimentUnsaved() const
{
    if (gDataSetCount <= 0) return false;  // nothing Save would keep
    const std::string log = logFile() ? logFile()->toPlainText().toStdString() : std::string();
    return !savedDigest_ || *savedDigest_ != ExperimentDigest(log);
}

// Whatever drops the experiment (the program's end, New, Open, a recent
// file) asks the same: what would be lost unsaved is offered for saving.
bool frmMain::MayDropExperiment(const char* unsavedText, const std::function<bool()>& plainQuestion)
{
    if (dataServices_ && !dataServices_->TakeTypedEntry()) return false;
    if (!ExperimentUnsaved()) return plainQuestion();
    const int answer = dialogs().MsgBox(unsavedText, mb::SaveDiscardCancel | mb::Exclamation, kProgramTitle);
    if (answer == mb::No) return true;
    return answer == mb::Yes && SaveExperiment();
}

// ---- Open ----

bool frmMain::AskDiscardExperiment()
{
    return MayDropExperiment(kUnsavedOpenText, [] {
        return !gLogDirty ||
               dialogs().MsgBox("Discard Current Experiment?", mb::YesNo | mb::Exclamation, "Load Experiment?") == mb::Yes;
    });
}

void frmMain::mnuFileOpen_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    if (!AskDiscardExperiment()) return;
    FileDialogRequest request;
    request.title = "Open";
    request.filter = kExperimentFilter;
    request.initialDir = StartFolderFor(file_kind::Experiment);
    request.fileName = dialogFileName_;
    const auto chosen = dialogs().OpenFile(request);
    if (chosen.empty() || chosen.front().empty()) return;
    const std::string path = chosen.front();
    dialogFileName_ = path;
    {
        BusyPointer busy;
        DoEvents();
        DoEvents();
        if (!QDir::setCurrent(QFileInfo(PathQ(path.c_str())).absolutePath())) {
            dialogs().MsgBox(PathText(path) + " not found!", mb::OKOnly | mb::Exclamation, "No File Found");
            return;
        }
    }
    OpenExperiment(path, true, true);
}

void frmMain::mnuRecDocs_Click(int index)
{
    QAction* item = Item("mnuRecDocs_" + std::to_string(index));
    if (!item || RefusedWhileBusy(kProgramTitle)) return;
    const std::string path = PathS(item->data().toString());
    if (path.empty() || !AskDiscardExperiment()) return;
    dialogFileName_ = path;
    if (!FileExists(path)) {
        dialogs().MsgBox(PathText(path) + " not found!", mb::OKOnly | mb::Exclamation, "No File Found");
        return;
    }
    OpenExperiment(path, false, true);
}

void frmMain::LoadFromCommandLine(const std::string& path)
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    const std::string folder = GetFolderOfPath(path);
    if (!folder.empty()) QDir::setCurrent(PathQ(folder.c_str()));
    if (!FileExists(path)) {
        dialogs().MsgBox(PathText(path) + " not found!", mb::OKOnly | mb::Exclamation, "No File Found");
        return;
    }
    OpenExperiment(path, false, false);
}

void frmMain::OpenExperiment(const std::string& path, bool announceFolder, bool /*colourButtons*/)
{
    if (RefusedWhileBusy(kProgramTitle)) return;  // the dialogs before may have let one start
    BusyPointer busy;
    LoadedExperiment loaded;
    try {
        ChartStreamCheck charts;
        charts.accepts = [](const ChartStream& stream) {
            try {
                chart::ReadChartStream(stream);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        charts.placeholder = [] { return chart::WriteChartStream(chart::ChartModel{}); };
        loaded = ReadExperimentFile(path, charts);
    } catch (const ExperimentFileError& e) {
        // What was wrong follows the message: a damaged archive, a log beyond the limits.
        const std::string detail = e.detail.empty() || e.title != kBadExperimentTitle ? "" : "\r\n" + e.detail;
        dialogs().MsgBox(e.what() + detail, mb::OKOnly | mb::Exclamation, e.title);
        return;  // nothing in memory has changed
    } catch (const std::exception& e) {
        dialogs().MsgBox(BadExperimentMessage(path), mb::OKOnly | mb::Exclamation, kBadExperimentTitle);
        return;
    }
    const bool oldFormat = loaded.data.oldFormat;
    const std::vector<int> replaced = loaded.placeholderGraphs;
    if (dataServices_) RemoveRowsAfterFirst(*dataServices_, gDataSetCount);
    HideResultWindows();
    const std::optional<int> model = ApplyExperiment(std::move(loaded), logFile());
    if (model)
        if (QWidget* data = FindWindow("frmData"))
            if (auto* list = data->findChild<QComboBox*>("cmbModel")) list->setCurrentIndex(*model);
    if (oldFormat) dialogs().MsgBox(OldExperimentMessage(path), mb::OKOnly | mb::Exclamation, kOldExperimentTitle);

    ClearGraphList();
    if (frmGraphs* gallery = Gallery())
        for (int n = 1; n <= gGraphCount; ++n) gallery->AddGraphItem(n);
    Item("mnuExpGraph")->setEnabled(gGraphCount > 0);
    Item("mnuCanGraphs")->setEnabled(gGraphCount > 0);
    for (int n : replaced) PrintIt("Graph # " + std::to_string(n) + " could not be read and is shown as an empty chart.");

    RebuildDataRows();
    AddToMRU(path);
    ShowCurrentDirectory();
    Item("mnuFileSave")->setEnabled(true);
    gLogDirty = true;  // an opened experiment counts as changed: the next open or New asks
    if (RichTextBox* log = logFile()) {
        log->MoveCaretToEnd();
        if (announceFolder) AppendToRichText(*log, "\r\nThe current directory is " + Trim(PathText(CurrentFolder())));
    }
    MarkExperimentSaved();  // as on disk: exiting now loses nothing
    logSaved_.reset();      // but New asks, as after any open
    // The opened sets are worked on in the data window, which stays in front
    // with the focus; the log keeps its end in view behind it or beside it.
    ActivateDataWindow();
}

// The rows of the "Loaded Data" tab, one per set, captioned from the records.
void frmMain::RebuildDataRows()
{
    const int n = gDataSetCount;
    if (dataServices_) {
        dataServices_->ShowTab(tab::SourceFiles);
        for (int i = 1; i < n; ++i) {  // row 0 always exists
            gDataSetCount = i + 1;     // setup_datapage creates the row of the newest set
            dataServices_->setup_datapage();
        }
        gDataSetCount = n;
        for (int i = 0; i < n; ++i) dataServices_->SetRow(DataRowFor(i));
        for (int i = 0; i < 3; ++i) DoEvents();
        dataServices_->LayoutDataRows();
        if (n > 0) {
            dataServices_->SetTabEnabled(tab::LoadedData, true);
            dataServices_->SetTabEnabled(tab::Edit, true);
            dataServices_->SetTabEnabled(tab::FitControl, false);
            dataServices_->SetSaveMenusEnabled(true);
        }
    }
    if (n > 0) {
        Item("mnuFileSaveSets")->setEnabled(true);
        Item("mnuFileSaveCorrected")->setEnabled(true);
    }
}

// ---- Recent files ----

void frmMain::mnuFile_Click()
{
    QMenu* menu = Menu("mnuFileMRU");
    for (QAction* a : menu->actions())
        if (a->objectName() != "mnuRecDocs_0") {
            menu->removeAction(a);
            delete a;  // at once: a later item of the same name must be the only one
        }
    QAction* first = Item("mnuRecDocs_0");
    first->setText("Empty");
    first->setData(QVariant());
    first->setEnabled(false);
    int index = 0;
    for (const std::string& path : RecentFiles()) {
        QString caption = PathQ(path);
        QAction* item = first;
        if (index > 0) {
            item = menu->addAction(QString());
            item->setObjectName(QString("mnuRecDocs_%1").arg(index));
            connect(item, &QAction::triggered, this, [this, index] { mnuRecDocs_Click(index); });
        }
        item->setData(caption);
        item->setText(caption.replace("&", "&&"));  // the path as it is, no access key
        item->setEnabled(true);
        ++index;
    }
}

}  // namespace kv
