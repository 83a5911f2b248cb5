// "Nonideality :: Warning": the reminder, at "Setup Fit" of the nonideal
// model, that B*M depends on vbar, the solvent density and the extinction
// coefficient; "Don't show this again" turns it off (gShowNIWarning).
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kv {

// The warning text, in the order it is written.
std::string NIWarningText();

class frmNIWarn : public QDialog {
public:
    explicit frmNIWarn(QWidget* parent = nullptr);

    // OK: a ticked box turns the warning off; then the window closes.
    void cmdOK_Click();

    QLabel* lblNIWarning = nullptr;
    QCheckBox* chkDontShow = nullptr;
    QPushButton* cmdOK = nullptr;
};

// Shows the warning modally (the caller checks model and gShowNIWarning). The
// window is created for this showing and destroyed when it closes.
void ShowNIWarning(QWidget* parent = nullptr);

}  // namespace kv
