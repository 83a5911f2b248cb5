#include "mainwindow/recent_files.h"

#include <QSettings>

#include <array>

#include "core/dialogs.h"

namespace kv {

namespace {

QSettings Store()
{
    return QSettings(QStringLiteral("Kestrevan"), QStringLiteral("Kestrevan"));
}

QString Key(int i)
{
    return QStringLiteral("MRU/%1").arg(i);
}

// Trims blanks only, as the comparison of entries does.
QString TrimBlanks(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' ')) ++a;
    while (b > a && s[b - 1] == QLatin1Char(' ')) --b;
    return s.mid(a, b - a);
}

void ReportFailure()
{
    dialogs().MsgBox("Error saving MRUs to Registry", mb::OKOnly | mb::Exclamation, "Registry Error");
}

}  // namespace

QStringList RecentFiles()
{
    QSettings settings = Store();
    QStringList list;
    for (int i = 1; i <= kRecentFilesMax; ++i) {
        const QString v = settings.value(Key(i)).toString();
        if (!v.isEmpty()) list << v;
    }
    return list;
}

void AddToMRU(const QString& path)
{
    QSettings settings = Store();
    std::array<QString, kRecentFilesMax + 1> value;  // 1-based
    int found = 0;
    const QString wanted = TrimBlanks(path);
    for (int i = 1; i <= kRecentFilesMax; ++i) {
        value[i] = settings.value(Key(i)).toString();
        if (!found && TrimBlanks(value[i]) == wanted) found = i;
    }
    if (settings.status() != QSettings::NoError) {
        ReportFailure();
        return;
    }
    // Shift the entries above the found one (all but the last when new) down
    // one key; the writes go upward from below, so each reads its old value.
    for (int i = (found ? found : kRecentFilesMax) - 1; i >= 1; --i)
        if (!value[i].isEmpty()) settings.setValue(Key(i + 1), value[i]);
    settings.setValue(Key(1), path);
    settings.sync();
    if (settings.status() != QSettings::NoError) ReportFailure();
}

}  // namespace kv
