#include "fitwindows/frm_ni_warn.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "core/qt/text.h"
#include "core/shared_state.h"
#include "fitwindows/window_placement.h"
#include "platform/help/help_contexts.h"

namespace kv {

std::string NIWarningText()
{
    std::string t;
    t += "The value for the nonideality parameter, B*M, is calculated ";
    t += "using the value for the buoyant molecular weight, the partial specific volume (vbar), ";
    t += "and the solvent density.  In order to accurately determine this nonideality term, ";
    t += "the correct values should be used for the vbar and density.  Please enter the correct ";
    t += "values for vbar (default = 0.730) and density (default = 1.000) using the \"Options|Set vbar\" and ";
    t += "\"Options|Set density\" menu choices of the Main Window.";
    t += "\r\n";
    t += "In addition, you must use the correct extinction coefficient in order to ";
    t += "obtain B*M in the usual units of Liters/gram.";
    return t;
}

frmNIWarn::frmNIWarn(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmNIWarn");
    help::SetContext(this, help::kNonidealityWarning);
    setWindowTitle("Nonideality :: Warning");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Tw(5475), Tw(3630));

    lblNIWarning = new QLabel(this);
    lblNIWarning->setObjectName("lblNIWarning");
    QFont font("Arial");
    font.setPointSizeF(9.75);
    lblNIWarning->setFont(font);
    lblNIWarning->setWordWrap(true);
    lblNIWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(lblNIWarning, 165, 270, 5145, 2655);

    chkDontShow = new QCheckBox("Don't show this again", this);
    chkDontShow->setObjectName("chkDontShow");
    Place(chkDontShow, 180, 3150, 1905, 345);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    Place(cmdOK, 4560, 3150, 765, 345);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    // Form_Load. The label shows the line break as a new line.
    lblNIWarning->setText(Q(NIWarningText().c_str()).replace("\r\n", "\n"));
    FitDesignToText(this, lblNIWarning, {chkDontShow});
}

void frmNIWarn::cmdOK_Click()
{
    if (chkDontShow->isChecked()) gShowNIWarning = false;
    accept();
}

void ShowNIWarning(QWidget* parent)
{
    frmNIWarn w(parent);
    w.exec();
}

}  // namespace kv
