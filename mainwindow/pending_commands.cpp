#include "mainwindow/frm_main.h"

namespace kv {

void frmMain::mnuFileNew_Click() {}
void frmMain::mnuFileSave_Click() {}
void frmMain::mnuFileOpen_Click() {}
void frmMain::mnuRecDocs_Click(int) {}
void frmMain::mnuFile_Click() {}
void frmMain::LoadFromCommandLine(const std::string&) {}
void frmMain::ShowCurrentDirectory() {}
void frmMain::mnuPrint_Click() {}
void frmMain::mnuHelpContents_Click() {}
void frmMain::mnuHelpSearchForHelpOn_Click() {}
void frmMain::mnuHelpAbout_Click() {}
void frmMain::ShowHelpContext(int) {}

}  // namespace kv
