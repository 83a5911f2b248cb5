#include "mainwindow/frm_document.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/qt/last_folders.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/log_box.h"
#include "mainwindow/version.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/help/help_contexts.h"
#include "platform/richtext_append.h"
#include "platform/twips.h"

namespace kv {

namespace {

LogFont BaseFont(const QTextEdit& box)
{
    const QFont f = box.font();
    return {S(f.family()), static_cast<float>(f.pointSizeF()), f.bold(), f.italic()};
}

void SetBaseFont(QTextEdit& box, const LogFont& font)
{
    QFont f = box.font();
    f.setFamily(Q(font.name));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    if (font.size > 0) f.setPointSizeF(font.size);
    box.setFont(f);
    box.document()->setDefaultFont(f);
}

}  // namespace

frmDocument::frmDocument(frmMain& main) : QMdiSubWindow(nullptr), main_(main)
{
    setObjectName("frmDocument");
    setWindowTitle("Log");
    // The user cannot close the log: its title bar has no close button (the
    // system-menu hint would bring one), its system menu no Close item (nor
    // the separator above it), and a close request is refused.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    if (QMenu* menu = systemMenu()) {
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->shortcut() == QKeySequence(QKeySequence::Close) || items[i]->text().contains("Close")) {
                if (i > 0 && items[i - 1]->isSeparator()) menu->removeAction(items[i - 1]);
                menu->removeAction(items[i]);
            }
    }
    setAttribute(Qt::WA_DeleteOnClose, false);
    help::SetContext(this, help::kLogWindow);

    auto* body = new QWidget;
    body->setObjectName("frmDocumentBody");
    logFile_ = new RichTextBox(body);
    logFile_->setObjectName("logFile");
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    logFile_->setFont(font);
    logFile_->setContextMenuPolicy(Qt::PreventContextMenu);
    logFile_->viewport()->installEventFilter(this);
    logFile_->installEventFilter(this);
    sbDocument_ = new QStatusBar(body);
    sbDocument_->setObjectName("sbDocument");
    sbDocument_->setSizeGripEnabled(false);
    lblProgress_ = new QLabel(sbDocument_);
    lblProgress_->setObjectName("lblProgress");
    sbDocument_->addPermanentWidget(lblProgress_);
    auto* layout = new QVBoxLayout(body);
    layout->setSpacing(0);
    layout->addWidget(logFile_, 1);
    layout->addWidget(sbDocument_);
    setWidget(body);
    resize(600, 400);

    connect(logFile_, &QTextEdit::textChanged, this, &frmDocument::logFile_Change);
    {
        auto bind = [this](const char* name, void (frmDocument::*handler)()) {
            if (QAction* a = main_.Item(name)) connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        };
        bind("mnuRTBcopy", &frmDocument::mnuRTBcopy_Click);
        bind("mnuRTBcut", &frmDocument::mnuRTBcut_Click);
        bind("mnuRTBdelete", &frmDocument::mnuRTBdelete_Click);
        bind("mnuRTBpaste", &frmDocument::mnuRTBpaste_Click);
        bind("mnuRTBselectall", &frmDocument::mnuRTBselectall_Click);
        bind("mnuRTBfont", &frmDocument::mnuRTBfont_Click);
    }
}

frmDocument::~frmDocument()
{
    if (gLogWindowHandle == this) gLogWindowHandle = nullptr;
    SetFormLoaded("frmDocument", false);
}

std::string frmDocument::VersionLine()
{
    return "Kestrevan - Version " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionRevision);
}

std::string frmDocument::DateLine()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();  // the date and time as the desktop writes them
    return S(locale.toString(now.date(), QLocale::ShortFormat) + ", " + locale.toString(now.time(), QLocale::LongFormat));
}

void frmDocument::Form_Load()
{
    gLogWindowHandle = this;
    SetFormLoaded("frmDocument", true);
    Form_Resize();
    LogFont font = BaseFont(*logFile_);
    LoadLogFont(font);
    SetBaseFont(*logFile_, font);
    AppendToRichText(*logFile_, VersionLine());
    AppendToRichText(*logFile_, DateLine());
    if (QAction* a = main_.Item("mnuFileSave")) a->setEnabled(true);
    if (QAction* a = main_.Item("mnuSaveLog")) a->setEnabled(false);
    gLogDirty = false;
}

void frmDocument::Form_Unload()
{
    if (unloaded_) return;
    unloaded_ = true;
    SaveLogFont(BaseFont(*logFile_));
}

// The box sits 100 twips inside the window; lines wrap 400 twips before its
// right edge.
void frmDocument::Form_Resize()
{
    const int inset = TwipsToPixels(100);
    if (QLayout* layout = widget() ? widget()->layout() : nullptr) layout->setContentsMargins(inset, inset, inset, 0);
    const int wrap = logFile_->viewport()->width() - TwipsToPixels(400) + logFile_->frameWidth();
    if (wrap > 0 && wrap != logFile_->lineWrapColumnOrWidth()) logFile_->SetRightMargin(wrap);
}

void frmDocument::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    Form_Resize();
}

void frmDocument::closeEvent(QCloseEvent* event)
{
    if (!main_.closing()) {  // only the end of the program closes the log
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmDocument::EnableSaveItems(bool saveLog)
{
    if (QAction* a = main_.Item("mnuFileSave")) a->setEnabled(true);
    if (QAction* a = main_.Item("mnuSaveLog")) a->setEnabled(saveLog);
}

void frmDocument::logFile_Change()
{
    gLogDirty = true;
    EnableSaveItems(true);
}

void frmDocument::logFile_Click()
{
    gFitRunning = false;
    DoEvents();
}

bool frmDocument::eventFilter(QObject* watched, QEvent* event)
{
    if (logFile_ && (watched == logFile_ || watched == logFile_->viewport())) {
        // Nothing the user types, pastes or drops edits the report that a
        // fit or a search is writing: the box is read-only meanwhile (the
        // program's own appends go on), and editable again after it.
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (logFile_->isReadOnly() != FitBusy()) logFile_->setReadOnly(FitBusy());
            break;
        default: break;
        }
    }
    if (logFile_ && watched == logFile_->viewport()) {
        if (event->type() == QEvent::Resize) {
            Form_Resize();
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            logFile_MouseDown(me->button(), me->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) logFile_Click();
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmDocument::logFile_MouseDown(Qt::MouseButton button, const QPoint& globalPosition)
{
    if (button != Qt::RightButton) return;
    const bool selection = logFile_->textCursor().hasSelection();
    // While a fit or a search writes its report, the menu offers Copy only.
    const bool editable = !FitBusy();
    if (QAction* a = main_.Item("mnuRTBcopy")) a->setEnabled(selection);
    for (const char* name : {"mnuRTBcut", "mnuRTBdelete"})
        if (QAction* a = main_.Item(name)) a->setEnabled(selection && editable);
    for (const char* name : {"mnuRTBpaste", "mnuRTBselectall", "mnuRTBfont"})
        if (QAction* a = main_.Item(name)) a->setEnabled(editable);
    if (QMenu* popup = main_.Menu("mnuRTBcontext")) popup->popup(globalPosition);
}

// ---- Clipboard commands: the selection as rich text ----

void frmDocument::mnuRTBcopy_Click()
{
    QApplication::clipboard()->clear();
    logFile_->copy();
}

void frmDocument::mnuRTBcut_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;  // the calculation's report is half written
    mnuRTBcopy_Click();
    logFile_->textCursor().removeSelectedText();
}

void frmDocument::mnuRTBdelete_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    logFile_->textCursor().removeSelectedText();
}

// Rich text is pasted as rich text, plain text as plain text; with anything
// else on the clipboard the selection is removed and nothing is inserted.
// (Plain text used to remove the selection only, losing the user's text.)
void frmDocument::mnuRTBpaste_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data && PasteRtf(*logFile_, *data)) return;
    if (data && data->hasText()) {
        logFile_->textCursor().insertText(data->text());
        return;
    }
    logFile_->textCursor().removeSelectedText();
}

void frmDocument::mnuRTBselectall_Click() { logFile_->selectAll(); }

void frmDocument::mnuRTBfont_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    const LogFont base = BaseFont(*logFile_);
    FontChoice current;
    current.name = base.name;
    current.size = base.size;
    current.bold = base.bold;
    current.italic = base.italic;
    try {
        const auto chosen = dialogs().ChooseFont(current, {});
        if (!chosen) return;
        QTextCharFormat format;
        format.setFontFamilies({Q(chosen->name)});
        format.setFontWeight(chosen->bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(chosen->italic);
        if (chosen->size > 0) format.setFontPointSize(chosen->size);
        if (logFile_->textCursor().hasSelection()) logFile_->textCursor().mergeCharFormat(format);
        SetBaseFont(*logFile_, {chosen->name, static_cast<float>(chosen->size), chosen->bold, chosen->italic});
    } catch (const std::exception& e) {
        ReportCommandError(e, kProgramTitle);
    }
}

// ---- File > "Save Log File" ----

void frmDocument::mnuSaveLog_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;  // the calculation's report is half written
    if (!gLogDirty) {
        dialogs().MsgBox("There is nothing more to save!", mb::OKOnly | mb::Critical, kProgramTitle);
        return;
    }
    FileDialogRequest request;
    request.title = "Save";
    request.filter = "Rich Text File (*.rtf)|*.rtf";
    request.initialDir = StartFolderFor(file_kind::Log);
    request.defaultExt = "rtf";
    const auto path = dialogs().SaveFile(request);
    if (!path || path->empty()) return;
    DoEvents();
    DoEvents();
    try {
        BusyPointer busy;
        const QString file = PathQ(path->c_str());
        logFile_->SaveRtf(file);
        QDir::setCurrent(QFileInfo(file).absolutePath());  // as the dialog leaves it
        RememberFolderFor(file_kind::Log, *path);
        FolderChanged();
        for (int i = 0; i < 3; ++i) DoEvents();
        gLogDirty = false;
        if (QAction* a = main_.Item("mnuSaveLog")) a->setEnabled(false);
    } catch (const std::exception& e) {
        // The log stays marked as changed: the user must know it was not saved.
        const auto* rt = dynamic_cast<const RuntimeError*>(&e);
        dialogs().MsgBox(PathText(*path) + " could not be saved: " + (rt ? rt->description() : std::string(e.what())),
                         mb::OKOnly | mb::Exclamation, kProgramTitle);
    }
}

}  // namespace kv
