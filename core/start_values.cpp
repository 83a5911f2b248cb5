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

std::string CommandLineText(const std::vector<std::string>& words)
{
    std::string line;
    for (std::size_t k = 0; k < words.size(); ++k) line += (k ? " " : "") + words[k];
    return line;
}

bool EndsInExz(const std::string& name)
{
    if (name.size() < 3) return false;
    std::string ending = name.substr(name.size() - 3);
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ending == "EXZ";
}

std::size_t EndOfOptions(const std::vector<std::string>& words)
{
    return static_cast<std::size_t>(std::find(words.begin(), words.end(), "--") - words.begin());
}

std::vector<std::string> WordsTaken(const std::vector<std::string>& shown, const std::vector<std::string>& left)
{
    std::vector<std::string> taken;
    std::size_t next = 0;  // the next word left to meet
    for (const std::string& w : shown) {
        if (next < left.size() && w == left[next])
            ++next;
        else
            taken.push_back(w);
    }
    return taken;
}

CommandLineWords SortCommandLine(const std::vector<std::string>& arguments, const std::vector<std::string>& toolkitTook)
{
    CommandLineWords sorted;
    const std::size_t end = EndOfOptions(arguments);
    std::size_t next = 0;  // the next taken word to meet
    bool lastTaken = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& w = arguments[k];
        if (k == end) continue;
        const bool taken = k < end && next < toolkitTook.size() && w == toolkitTook[next];
        if (!taken) {
            sorted.names.push_back(w);
        } else {
            ++next;
            if (lastTaken && w.rfind('-', 0) != 0 && arguments[k - 1].rfind('-', 0) == 0)
                sorted.takenValues.emplace_back(arguments[k - 1], w);
        }
        lastTaken = taken;
    }
    return sorted;
}

CommandLineNames SplitCommandLine(const std::vector<std::string>& words,
                                  const std::function<bool(const std::string&)>& exists)
{
    // The run of the first k words as a name.
    auto run = [&](std::size_t k) {
        std::string name = CommandLineText(std::vector<std::string>(words.begin(), words.begin() + static_cast<long>(k)));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"' && !exists(name))
            name = name.substr(1, name.size() - 2);
        return name;
    };
    auto named = [&](std::size_t k) {
        return CommandLineNames{run(k), CommandLineText(std::vector<std::string>(words.begin() + static_cast<long>(k), words.end()))};
    };
    for (std::size_t k = words.size(); k >= 1; --k)
        if (EndsInExz(run(k)) && exists(run(k))) return named(k);
    for (std::size_t k = 1; k <= words.size(); ++k)
        if (EndsInExz(run(k))) return named(k);
    for (std::size_t k = words.size(); k >= 1; --k)
        if (exists(run(k))) return named(k);
    return named(words.size());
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
