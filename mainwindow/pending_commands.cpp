#include "mainwindow/frm_main.h"

namespace kv {

void frmMain::mnuHelpContents_Click() {}
void frmMain::mnuHelpSearchForHelpOn_Click() {}
void frmMain::mnuHelpAbout_Click() {}
void frmMain::ShowHelpContext(int) {}

}  // namespace kv
