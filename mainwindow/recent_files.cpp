#include "mainwindow/recent_files.h"

#include <array>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/qt/settings.h"

namespace kv {

namespace {

constexpr char kSection[] = "MRU";

std::string Value(int i)
{
    return GetPathSetting(kSection, std::to_string(i), "");
}

}  // namespace

std::vector<std::string> RecentFiles()
{
    std::vector<std::string> list;
    for (int i = 1; i <= kRecentFilesMax; ++i)
        if (std::string v = Value(i); !v.empty()) list.push_back(std::move(v));
    return list;
}

void AddToMRU(const std::string& path)
{
    try {
        std::array<std::string, kRecentFilesMax + 1> value;  // 1-based
        int found = 0;
        const std::string wanted = Trim(path);
        for (int i = 1; i <= kRecentFilesMax; ++i) {
            value[i] = Value(i);
            if (!found && Trim(value[i]) == wanted) found = i;
        }
        // The entries above the found one (all but the last when it is new)
        // move down one key; going upward from below, each write only
        // replaces a value already read.
        for (int i = (found ? found : kRecentFilesMax) - 1; i >= 1; --i)
            if (!value[i].empty()) SavePathSetting(kSection, std::to_string(i + 1), value[i]);
        SavePathSetting(kSection, "1", path);
    } catch (const RuntimeError&) {
        dialogs().MsgBox("Error saving MRUs to Registry", mb::OKOnly | mb::Exclamation, "Registry Error");
    }
}

}  // namespace kv
