// The program's start-up: from an empty process to the shown main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv {

class frmMain;

struct StartupOptions {
    std::string programFolder;  // where channels.txt lives; empty: the executable's folder
    // The command line without the program's name, each word's bytes as the
    // system passed them, and those of its words before the first "--" that
    // the toolkit took as its own options (main lets Qt read them first).
    std::vector<std::string> arguments;
    std::vector<std::string> toolkitTook;
};

// Checks the screen, sets the paths (gChannelsFile, gTempBitmap inside a
// private per-run folder, gCommandLine), the start values and the stored
// settings, creates the main window, installs the hooks through which the
// program's code reaches it, reads the cell-geometry file and shows the
// window. Needs a QApplication. The caller keeps the window; the settings are
// saved when it closes.
std::unique_ptr<frmMain> Startup(const StartupOptions& options);

}  // namespace kv
