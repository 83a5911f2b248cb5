// The About window: title, version, two description lines, the disclaimer,
// "OK" and "System Info...".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);

    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    // No system-information tool is known on this platform: says so.
    void StartSysInfo();
};

}  // namespace kv
