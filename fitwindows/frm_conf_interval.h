// The "Confidence Intervals" dialog: which global parameters of the last fit
// to bracket, at which confidence level and by which variance-ratio criterion.
//
// Left: eight designed parameter rows (name label, value label, tick box
// chkParam(i)); the fit's model decides which rows show, in which order and
// under which caption. Right: the level list (1 SD, 2 SD, user defined), the
// percent box, the criterion and "Calculate". The window computes nothing:
// Calculate fills a ConfidenceChoices and hands it to the calculation, which
// writes to the log; the dialog then closes.
#pragma once

#include <QDialog>

#include <array>
#include <string>

#include "fit/confidence.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

inline constexpr int kConfRowCount = 8;

class FrmConfInterval : public QDialog {
public:
    explicit FrmConfInterval(QWidget* parent = nullptr);

    // Level list: shows the chosen level and enables the box for "UserDefined!".
    void cmbFStat_Click();
    // Selects the whole text of the percent box.
    void txtConfPercent_GotFocus();
    // Checks and stores a user level; returns Cancel (true: the text was refused
    // and the focus stays in the box).
    bool txtConfPercent_Validate();
    // "Calculate".
    void cmdCalcCI_Click();

    // The choices as the window shows them now (what Calculate hands over).
    ConfidenceChoices Choices() const;

    // Report names of the global parameters, m_ParamNames(k - 1) for parameter k.
    std::array<std::string, kConfNameCount> m_ParamNames;

    QGroupBox* frameCI1 = nullptr;
    QGroupBox* frameCI2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, kConfRowCount> nameLabels{};   // lblMWBname .. lblAlphaname, designed order
    std::array<QLabel*, kConfRowCount> valueLabels{};  // lblMWBval .. lblAlphaval
    std::array<QCheckBox*, kConfRowCount> chkParam{};
    QComboBox* cmbFStat = nullptr;
    QLineEdit* txtConfPercent = nullptr;
    QLineEdit* txtPercent = nullptr;
    std::array<QRadioButton*, 2> optVRmethod{};
    QPushButton* cmdCalcCI = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Form_Load();

    // Where the percent box's text stands with its check: a refused text keeps
    // the focus in the box; Calculate checks a text not checked yet (typed and
    // never left) and only gives the focus back to a refused one, whose
    // message was just shown.
    enum class PercentCheck { Unchecked, Accepted, Refused };
    PercentCheck percentCheck_ = PercentCheck::Accepted;
};

}  // namespace kv
