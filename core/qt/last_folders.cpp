#include "core/qt/last_folders.h"

#include <QDir>
#include <QFileInfo>

#include "core/qt/settings.h"
#include "core/qt/text.h"

namespace kv {

namespace {

std::string Key(std::string_view kind) { return "LastFolder" + std::string(kind); }

}  // namespace

std::string StartFolderFor(std::string_view kind)
{
    const std::string stored = GetPathSetting("Settings", Key(kind), "");
    if (!stored.empty() && QFileInfo(PathQ(stored.c_str())).isDir()) return stored;
    return PathS(QDir::currentPath());
}

void RememberFolderFor(std::string_view kind, const std::string& savedPath)
{
    const QString folder = QFileInfo(PathQ(savedPath.c_str())).absolutePath();
    SavePathSetting("Settings", Key(kind), PathS(folder));
}

}  // namespace kv
