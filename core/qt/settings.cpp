#include "core/qt/settings.h"

#include <QSettings>
#include <QStringList>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/checked.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/format.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "core/val.h"

namespace kv {

namespace {

// Organisation and application name of the store. Each access opens the
// store afresh, so it sees what other code wrote meanwhile.
constexpr const char* kStoreName = "Kestrevan";

// The stored spelling of a section, whatever the case asked for.
QString SectionName(QSettings& s, std::string_view section)
{
    const QString wanted = Q(section);
    for (const QString& g : s.childGroups())
        if (g.compare(wanted, Qt::CaseInsensitive) == 0) return g;
    return wanted;
}

// ---- Conversions on reading: nullopt when the text is no such value ----

std::optional<double> Number(const std::string& text) { return ToNumber(text, true); }

std::optional<std::int32_t> Integer(const std::string& text, bool isLong)
{
    const auto v = Number(text);
    if (!v) return std::nullopt;
    try {
        return isLong ? CLng(*v) : CInt(*v);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// "1"/"0" options: an integer value above 0 is True.
void ReadFlag(const char* key, bool& var, bool def)
{
    const auto v = Integer(GetSetting("Settings", key, def ? "1" : "0"), false);
    var = v ? *v > 0 : def;
}

void ReadInteger(const char* key, std::int32_t& var, std::int32_t def, bool isLong)
{
    const auto v = Integer(GetSetting("Settings", key, std::to_string(def)), isLong);
    var = v ? *v : def;
}

// Solution constants: the value in force is the default.
void ReadDouble(const char* key, double& var)
{
    const auto text = GetSetting("settings", key, "");
    if (text.empty()) return;
    if (const auto v = Number(text)) var = *v;
}

// ---- Texts on writing ----

std::string DoubleText(double x)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}

std::string ColourText(std::int32_t c)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
    std::string hex(buf, r.ptr);
    for (auto& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return "&H" + hex;
}

QVariant StoredValue(std::string_view section, std::string_view key)
{
    QSettings s(kStoreName, kStoreName);
    s.beginGroup(SectionName(s, section));
    return s.value(Q(key));
}

void Store(std::string_view section, std::string_view key, const QString& value)
{
    QSettings s(kStoreName, kStoreName);
    s.beginGroup(SectionName(s, section));
    s.setValue(Q(key), value);
    s.endGroup();
    s.sync();
    if (s.status() != QSettings::NoError) Raise(err::PathFileAccess);
}

}  // namespace

std::string GetSetting(std::string_view section, std::string_view key, std::string_view def)
{
    const QVariant v = StoredValue(section, key);
    return v.isValid() ? S(v.toString()) : std::string(def);
}

void SaveSetting(std::string_view section, std::string_view key, std::string_view value)
{
    Store(section, key, Q(value));
}

std::string GetPathSetting(std::string_view section, std::string_view key, std::string_view def)
{
    const QVariant v = StoredValue(section, key);
    return v.isValid() ? PathS(v.toString()) : std::string(def);
}

void SavePathSetting(std::string_view section, std::string_view key, std::string_view path)
{
    Store(section, key, PathQ(path));
}

void LoadSettings()
{
    ReadFlag("SaveGraphs", gSaveGraphs, true);
    ReadFlag("SubtractOffsets", gSubtractOffsets, true);
    ReadFlag("PlotUsingPSI", gPlotUsingPSI, false);
    ReadFlag("LogGraphs", gLogGraphs, true);
    ReadFlag("ShowNIWarning", gShowNIWarning, true);
    ReadFlag("UseBuoyantMW", gUseBuoyantMW, true);
    std::int32_t kFormat = 0;
    ReadInteger("KFormat", kFormat, 0, false);
    gKFormat = kFormat;  // kept as read, even outside 0..2
    ReadInteger("DeletedColor", gDeletedColor, 0xFF, true);
    ReadInteger("GoodColor", gGoodColor, 0xFF0000, true);
    ReadDouble("Vbar", gVbar);
    gFitParams.Vbar = gVbar;
    ReadDouble("VbarB", gVbarB);
    gFitParams.VbarB = gVbarB;
    ReadDouble("Density", gDensity);
    gFitParams.Density = gDensity;
    ReadDouble("CriticalCCC", gCriticalCCC);
    ReadDouble("MassConservationTolerance", gMassConsTol);
    ReadFlag("ShowHints", gShowHints, true);
}

void SaveSettings()
{
    auto flag = [](const char* key, bool v) { SaveSetting("Settings", key, v ? "1" : "0"); };
    flag("SaveGraphs", gSaveGraphs);
    flag("PlotUsingPSI", gPlotUsingPSI);
    flag("SubtractOffsets", gSubtractOffsets);
    flag("LogGraphs", gLogGraphs);
    flag("ShowNIWarning", gShowNIWarning);
    flag("UseBuoyantMW", gUseBuoyantMW);
    SaveSetting("Settings", "KFormat", std::to_string(gKFormat));
    std::error_code ec;
    SavePathSetting("Settings", "LastDirectory", std::filesystem::current_path(ec).string());
    SaveSetting("Settings", "DeletedColor", ColourText(gDeletedColor));
    SaveSetting("Settings", "GoodColor", ColourText(gGoodColor));
    SaveSetting("Settings", "Vbar", DoubleText(gVbar));
    SaveSetting("Settings", "VbarB", DoubleText(gVbarB));
    SaveSetting("Settings", "Density", DoubleText(gDensity));
    SaveSetting("Settings", "MassConservationTolerance", DoubleText(gMassConsTol));
    SaveSetting("Settings", "CriticalCCC", DoubleText(gCriticalCCC));
}

void LoadLogFont(LogFont& font)
{
    font.name = Trim(GetSetting("LogFont", "Font", font.name));
    auto flag = [](const std::string& text, bool& var) {
        const QString t = Q(text.c_str()).trimmed();
        if (t.compare("True", Qt::CaseInsensitive) == 0)
            var = true;
        else if (t.compare("False", Qt::CaseInsensitive) == 0)
            var = false;
        else if (const auto v = Number(text))
            var = *v != 0.0;
    };
    flag(GetSetting("LogFont", "Bold", "False"), font.bold);
    flag(GetSetting("LogFont", "Italic", "False"), font.italic);
    if (const auto size = Number(GetSetting("LogFont", "Size", ""))) {
        try {
            font.size = CSng(*size);
        } catch (const RuntimeError&) {
            // Keeps the current size.
        }
    }
}

void SaveLogFont(const LogFont& font)
{
    std::string size = Format(font.size, "0.####");
    if (!size.empty() && size.back() == '.') size.pop_back();
    SaveSetting("LogFont", "Font", font.name);
    SaveSetting("LogFont", "Size", size);
    SaveSetting("LogFont", "Bold", font.bold ? "True" : "False");
    SaveSetting("LogFont", "Italic", font.italic ? "True" : "False");
}

}  // namespace kv
