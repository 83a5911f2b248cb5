// The per-user settings store: QSettings under organisation and application
// "Kestrevan" (on Linux ~/.config/Kestrevan/Kestrevan.conf, or under
// $XDG_CONFIG_HOME). Sections are groups and are found whatever their case
// ("settings" and "Settings" are one section); keys are exact. Every value is
// kept as text (Latin-1 bytes, as the shared state holds texts); a file or
// folder name is kept as the file system spells it.
//
// Numbers are written with "." whatever the locale, and read back with "."
// or "," as the decimal point. A stored value that cannot be converted gives
// that key's default; the keys after it are still read.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The text stored under section/key, or def when there is none.
std::string GetSetting(std::string_view section, std::string_view key, std::string_view def);
// Stores value under section/key. Raises 75 when the store cannot be written.
void SaveSetting(std::string_view section, std::string_view key, std::string_view value);

// The file or folder name stored under section/key (the file system's
// bytes), or def when there is none.
std::string GetPathSetting(std::string_view section, std::string_view key, std::string_view def);
// Stores a file or folder name under section/key. Raises 75 when the store
// cannot be written.
void SavePathSetting(std::string_view section, std::string_view key, std::string_view path);

// Reads the options of section "Settings" into the shared variables (once, at
// start-up, after the defaults are set).
void LoadSettings();
// Writes them back (when the main window closes), with "LastDirectory" = the
// current folder. Raises 75 when the store cannot be written.
void SaveSettings();

// The font of the log, as section "LogFont" keeps it.
struct LogFont {
    std::string name;
    float size = 10.0f;  // points
    bool bold = false;
    bool italic = false;
};

// Replaces each attribute of font that the store holds in a convertible form;
// the others keep what font held (the log box's current font).
void LoadLogFont(LogFont& font);
// Writes "Font", "Size" (at most four decimals), "Bold", "Italic" ("True" or "False").
void SaveLogFont(const LogFont& font);

}  // namespace kv
