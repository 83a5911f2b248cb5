// "Hint": tells the user, the first time the "Fit Control" page is shown in a
// run, that a double click on a reference-concentration box opens the
// graphical reference-concentration tool. "Don't show this again" turns the
// hint off for later runs (setting "ShowHints" of section "Settings").
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kv {

class frmGraphicalRefC : public QDialog {
public:
    explicit frmGraphicalRefC(QWidget* parent = nullptr);

    // OK: a ticked box turns the hints off; the setting is written ("1" or
    // "0") and the window closes.
    void Command1_Click();

    QLabel* Label1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Command1 = nullptr;
};

// The "Fit Control" page was chosen: shows the hint modally when hints are on
// and it has not been shown in this run, and then marks it shown.
void ShowRefCHintOnce(QWidget* parent = nullptr);

}  // namespace kv
