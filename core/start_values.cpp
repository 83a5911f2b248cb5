#include "core/start_values.h"

#include <algorithm>
#include <cctype>
#include <vector>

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

bool EndsInExz(const std::string& name)
{
    if (name.size() < 3) return false;
    std::string ending = name.substr(name.size() - 3);
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ending == "EXZ";
}

CommandLineNames SplitCommandLine(const std::string& line, const std::function<bool(const std::string&)>& isFile)
{
    // The ends of the candidates: each blank, and the end of the line.
    std::vector<std::size_t> ends;
    for (std::size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', at + 1))
        if (at > 0) ends.push_back(at);
    ends.push_back(line.size());
    auto named = [&](std::size_t end) {
        const std::size_t rest = line.find_first_not_of(' ', end);
        return CommandLineNames{line.substr(0, end), rest == std::string::npos ? std::string() : line.substr(rest)};
    };
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
        if (isFile(line.substr(0, *end))) return named(*end);
    for (std::size_t end : ends)
        if (EndsInExz(line.substr(0, end))) return named(end);
    return named(line.size());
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
