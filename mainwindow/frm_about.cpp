#include "mainwindow/frm_about.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "core/dialogs.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/version.h"
#include "platform/help/help_contexts.h"

namespace kv {

namespace {

QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

}  // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmAbout");
    help::SetContext(this, help::kAboutWindow);
    setWindowTitle("About Kestrevan");
    setModal(true);
    auto* picIcon = NewLabel(this, "picIcon");
    picIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* lblTitle = NewLabel(this, "lblTitle");
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblTitle->setFont(big);
    auto* cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    auto* cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1, 1, 2);
    grid->addWidget(NewLabel(this, "lblVersion"), 1, 1, 1, 2);
    grid->addWidget(NewLabel(this, "lblDescription"), 2, 1, 1, 2);
    grid->addWidget(NewLabel(this, "lblDescription1"), 3, 1, 1, 2);
    grid->addWidget(NewLabel(this, "lblDisclaimer"), 4, 0, 1, 2);
    grid->addWidget(cmdOK, 4, 2);
    grid->addWidget(cmdSysInfo, 5, 2);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    Form_Load();
}

void frmAbout::Form_Load()
{
    findChild<QLabel*>("lblVersion")->setText(QString("Version %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    findChild<QLabel*>("lblTitle")->setText(kProgramTitle);
    findChild<QLabel*>("lblDescription")
        ->setText("Kestrevan fits self- and hetero-association models to sedimentation-equilibrium scans "
                  "of the analytical ultracentrifuge, many scans at once.");
    findChild<QLabel*>("lblDescription1")
        ->setText("It also simulates equilibrium scans for every model and matches a series of scans of "
                  "one cell against a reference scan.");
    // The program has no warning to give: no "Warning:" line without one.
    auto* disclaimer = findChild<QLabel*>("lblDisclaimer");
    disclaimer->clear();
    disclaimer->hide();
}

void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo()
{
    dialogs().MsgBox("System Information Is Unavailable At This Time", mb::OKOnly, kProgramTitle);
}

}  // namespace kv
