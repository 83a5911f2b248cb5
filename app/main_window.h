// The main window as start-up needs it: a multiple-document frame titled
// "Kestrevan" with its status bar, the log as a child window, and the hidden
// cell-geometry menu. The main window's own menus, the data window and the
// real log window replace the stand-ins here as they are built.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTextEdit;

namespace kv {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return mdiArea_; }
    QMdiSubWindow* frmDocument() const { return frmDocument_; }  // the log window
    QTextEdit* logFile() const { return logFile_; }              // the log's text box
    QLabel* statusPanel() const { return statusPanel_; }         // first panel of sbStatusBar
    QMenu* mnuOptionCellGeom() const { return mnuOptionCellGeom_; }

    // One item per caption: mnuCellGeom elements 0, 1, ... (objectName "mnuCellGeom_<i>").
    void SetCellGeometryCaptions(const std::vector<std::string>& captions);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiArea* mdiArea_ = nullptr;
    QMdiSubWindow* frmDocument_ = nullptr;
    QTextEdit* logFile_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QMenu* mnuOptionCellGeom_ = nullptr;
};

}  // namespace kv
