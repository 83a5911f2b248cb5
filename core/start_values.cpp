#include "core/start_values.h"

#include "core/shared_state.h"

namespace kv {

std::string ScreenCheckMessage(int width, int height, int dpiX, int dpiY)
{
    if (!(height >= 600 && width >= 800)) {
        return "This application requires a minimum screen resolution"
               " of 800x600.  If your system is using a Display setting"
               " of > 96 DPI then the minimum screen resolution is 1024x768."
               " Please adjust your system settings.";
    }
    if (!(height >= 768 && width >= 1024) && dpiX > 96 && dpiY > 96) {
        return "If your system is using a Display setting of > 96 DPI then the"
               " minimum screen resolution for this application is 1024x768."
               " Please adjust your system settings.";
    }
    return {};
}

std::string CommandLineText(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    std::erase(line, '"');
    return line;
}

std::string CommandLinePath(const std::string& line, const std::string& startFolder)
{
    if (line.empty() || line.front() == '/' || startFolder.empty()) return line;
    return startFolder + (startFolder.back() == '/' ? "" : "/") + line;
}

void InitStartValues()
{
    gHideMCTolMenu = false;
    gShowCorrectedSave = false;
    InitConstants();
    InitDefaultFitParams();
    gSaveGraphs = true;
    gLogGraphs = true;
    gFitRunning = false;
    gSubtractOffsets = true;
    gPlotUsingPSI = false;
    gConstrainKRatios = false;
    gCriticalCCC = 0.95;
}

}  // namespace kv
