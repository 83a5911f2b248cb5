// The plain parts of the program's start-up: the screen check, the command
// line as one text, and the start values of the options.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

// The message for a screen of width x height pixels at dpiX x dpiY dots per
// inch, or the empty text when the screen is large enough: at least 800 x 600,
// and at least 1024 x 768 when both resolutions are above 96 DPI.
// On this platform the message is a warning: the program goes on after it.
std::string ScreenCheckMessage(int width, int height, int dpiX, int dpiY);

// The title of the screen-check message box.
inline constexpr const char* kScreenCheckTitle = "Screen Resolution Problem";

// The arguments joined by one blank, every double quote removed.
std::string CommandLineText(const std::vector<std::string>& arguments);

// Whether a name ends in "exz", in any case: an experiment file's name.
bool EndsInExz(const std::string& name);

// What a command line names: the one file to open and the rest, which is
// not opened. Unquoted, a name with blanks arrives as several words: the name
// is the longest run of the first words that names an existing file (isFile,
// asked with the words as typed); when none does, the shortest that ends in
// "exz", else the whole line.
struct CommandLineNames {
    std::string name;
    std::string ignored;  // the words after it, as typed
};
CommandLineNames SplitCommandLine(const std::string& line, const std::function<bool(const std::string&)>& isFile);

// The file a command line names, as seen from the folder the program was
// started in: a relative name is joined to startFolder, an absolute one (or
// an empty line) is kept as it is.
std::string CommandLinePath(const std::string& line, const std::string& startFolder);

// Feature switches, constant tables, default fit parameters and option
// defaults, in start-up order (before the settings are read).
void InitStartValues();

}  // namespace kv
