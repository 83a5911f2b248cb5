#include "fitwindows/frm_graphical_refc.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "fitwindows/window_placement.h"
#include "platform/help/help_contexts.h"

namespace kv {

frmGraphicalRefC::frmGraphicalRefC(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmGraphicalRefC");
    help::SetContext(this, help::kRefConcHint);
    setWindowTitle("Hint");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Tw(3240), Tw(1830));

    Label1 = new QLabel(
        "Double click on any \"Ref. Conc.\" textbox to graphically adjust the reference concentration(s) for "
        "the selected dataset. ",
        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(Label1, 120, 240, 3015, 735);

    Check1 = new QCheckBox("Don't show this again", this);
    Check1->setObjectName("Check1");
    Place(Check1, 120, 1320, 2100, 315);

    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Place(Command1, 2340, 1260, 735, 375);

    FitDesignToText(this, Label1, {Check1});

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void frmGraphicalRefC::Command1_Click()
{
    if (Check1->isChecked()) gShowHints = false;
    try {
        SaveSetting("Settings", "ShowHints", gShowHints ? "1" : "0");
    } catch (const RuntimeError& e) {
        // The choice holds for this run; say that it could not be kept.
        dialogs().MsgBox(e.description(), mb::Exclamation, "Hint");
    }
    accept();
}

void ShowRefCHintOnce(QWidget* parent)
{
    if (!gShowHints || gRefCHintShown) return;
    {
        frmGraphicalRefC w(parent);
        w.exec();
    }
    gRefCHintShown = true;
}

}  // namespace kv
