// The program's start-up: from an empty process to the shown main window.
#pragma once

#include <QStringList>

#include <memory>
#include <string>

namespace kv {

class frmMain;

struct StartupOptions {
    std::string programFolder;  // where channels.txt lives; empty: the executable's folder
    QStringList arguments;      // the command line without the program's name
};

// Checks the screen, sets the paths (gChannelsFile, gTempBitmap inside a
// private per-run folder, gCommandLine), the start values and the stored
// settings, creates the main window, installs the hooks through which the
// program's code reaches it, reads the cell-geometry file and shows the
// window. Needs a QApplication. The caller keeps the window; the settings are
// saved when it closes.
std::unique_ptr<frmMain> Startup(const StartupOptions& options);

}  // namespace kv
