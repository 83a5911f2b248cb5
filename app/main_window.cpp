#include "app/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTextEdit>

#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/qt/settings.h"

namespace kv {

namespace {

LogFont FontOf(const QTextEdit& box)
{
    const QFont f = box.font();
    return {f.family().toLatin1().toStdString(), static_cast<float>(f.pointSizeF()), f.bold(), f.italic()};
}

}  // namespace

MainWindow::MainWindow()
{
    setObjectName("frmMain");
    setWindowTitle("Kestrevan");
    mdiArea_ = new QMdiArea(this);
    setCentralWidget(mdiArea_);

    QStatusBar* bar = statusBar();
    bar->setObjectName("sbStatusBar");
    statusPanel_ = new QLabel(bar);
    statusPanel_->setObjectName("sbStatusBar_0");
    bar->addWidget(statusPanel_, 1);

    // The log: a child window that the user cannot close.
    logFile_ = new QTextEdit;
    logFile_->setObjectName("logFile");
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    logFile_->setFont(font);
    LogFont stored = FontOf(*logFile_);
    LoadLogFont(stored);
    font.setFamily(QString::fromLatin1(stored.name.c_str()));
    if (stored.size > 0) font.setPointSizeF(stored.size);
    font.setBold(stored.bold);
    font.setItalic(stored.italic);
    logFile_->setFont(font);
    frmDocument_ = mdiArea_->addSubWindow(logFile_, Qt::SubWindow | Qt::WindowTitleHint |
                                                        Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint);
    frmDocument_->setObjectName("frmDocument");
    // The log stays for the whole run: closing it is refused.
    frmDocument_->setAttribute(Qt::WA_DeleteOnClose, false);
    frmDocument_->installEventFilter(this);
    frmDocument_->setWindowTitle("Log");
    frmDocument_->resize(600, 400);
    frmDocument_->show();

    // Hidden throughout: the data window opens it as a popup.
    mnuOptionCellGeom_ = new QMenu("Cell Geometry", this);
    mnuOptionCellGeom_->setObjectName("mnuOptionCellGeom");
    SetCellGeometryCaptions({"default"});

    SetFormLoaded("frmMain", true);
    SetFormLoaded("frmDocument", true);
}

MainWindow::~MainWindow()
{
    SetFormLoaded("frmDocument", false);
    SetFormLoaded("frmMain", false);
}

void MainWindow::SetCellGeometryCaptions(const std::vector<std::string>& captions)
{
    mnuOptionCellGeom_->clear();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        QAction* a = mnuOptionCellGeom_->addAction(QString::fromLatin1(captions[i].c_str()));
        a->setObjectName(QString("mnuCellGeom_%1").arg(i));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frmDocument_ && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    try {
        SaveSettings();
        SaveLogFont(FontOf(*logFile_));
    } catch (const RuntimeError& e) {
        dialogs().MsgBox("The settings could not be saved: " + e.description(), mb::Exclamation);
    }
    event->accept();
}

}  // namespace kv
