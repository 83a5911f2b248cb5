#include "core/qt/last_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/qt/settings.h"

namespace kv {

namespace {

std::string Key(std::string_view kind) { return "LastFolder" + std::string(kind); }

}  // namespace

std::string StartFolderFor(std::string_view kind)
{
    const std::string stored = GetSetting("Settings", Key(kind), "");
    if (!stored.empty() && QFileInfo(QFile::decodeName(stored.c_str())).isDir()) return stored;
    return QFile::encodeName(QDir::currentPath()).toStdString();
}

void RememberFolderFor(std::string_view kind, const std::string& savedPath)
{
    const QString folder = QFileInfo(QFile::decodeName(savedPath.c_str())).absolutePath();
    SaveSetting("Settings", Key(kind), QFile::encodeName(folder).toStdString());
}

}  // namespace kv
