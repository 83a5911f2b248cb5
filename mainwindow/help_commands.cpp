// The Help menu: the help window at its contents or its search, help for the
// context number of a window (F1), and the About window.
#include <QDir>

#include "core/dialogs.h"
#include "core/qt/text.h"
#include "mainwindow/frm_about.h"
#include "mainwindow/frm_main.h"
#include "platform/help/help_viewer.h"

namespace kv {

namespace {

QString HelpFolder(const std::string& programFolder)
{
    return QDir(PathQ(programFolder.c_str())).filePath("help");
}

}  // namespace

void frmMain::ShowHelpContext(int context)
{
    try {
        ShowHelpWindow(this, HelpFolder(programFolder_)).ShowContext(context);
    } catch (const std::exception& e) {
        dialogs().MsgBox(e.what(), mb::OKOnly, kProgramTitle);
    }
}

void frmMain::mnuHelpContents_Click() { ShowHelpContext(0); }

void frmMain::mnuHelpSearchForHelpOn_Click()
{
    try {
        ShowHelpWindow(this, HelpFolder(programFolder_)).ShowSearch();
    } catch (const std::exception& e) {
        dialogs().MsgBox(e.what(), mb::OKOnly, kProgramTitle);
    }
}

void frmMain::mnuHelpAbout_Click()
{
    frmAbout about(this);
    about.exec();
}

}  // namespace kv
