// The log window: the report sink of the whole program. One MDI child,
// captioned "Log", holding the rich-text box logFile and the status bar
// sbDocument. It cannot be closed by the user; a click in the log asks a
// running fit or confidence-interval search to stop.
#pragma once

#include <QMdiSubWindow>

#include <string>

class QLabel;
class QStatusBar;

namespace kv {

class frmMain;
class RichTextBox;

class frmDocument final : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit frmDocument(frmMain& main);
    ~frmDocument() override;

    RichTextBox* logFile() const { return logFile_; }
    QStatusBar* sbDocument() const { return sbDocument_; }
    // At the right of the status bar: which limit a calculation is searching.
    QLabel* lblProgress() const { return lblProgress_; }

    void Form_Load();
    void Form_Unload();
    void logFile_Change();
    void logFile_Click();
    void logFile_MouseDown(Qt::MouseButton button, const QPoint& globalPosition);

    // The popup's commands.
    void mnuRTBcopy_Click();
    void mnuRTBcut_Click();
    void mnuRTBdelete_Click();
    void mnuRTBpaste_Click();
    void mnuRTBselectall_Click();
    void mnuRTBfont_Click();
    // File > "Save Log File".
    void mnuSaveLog_Click();

    // "Kestrevan - Version " and the version, then the date and time: the
    // first two lines of every log.
    static std::string VersionLine();
    static std::string DateLine();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Resize();
    void EnableSaveItems(bool saveLog);

    frmMain& main_;
    RichTextBox* logFile_ = nullptr;
    QStatusBar* sbDocument_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    bool unloaded_ = false;
};

}  // namespace kv
