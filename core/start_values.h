// The plain parts of the program's start-up: the screen check, the command
// line as one text, and the start values of the options.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// The message for a screen of width x height pixels at dpiX x dpiY dots per
// inch, or the empty text when the screen is large enough: at least 800 x 600,
// and at least 1024 x 768 when both resolutions are above 96 DPI.
// On this platform the message is a warning: the program goes on after it.
std::string ScreenCheckMessage(int width, int height, int dpiX, int dpiY);

// The title of the screen-check message box.
inline constexpr const char* kScreenCheckTitle = "Screen Resolution Problem";

// The words of a command line joined by one blank, as they were given: the
// command line as one text.
std::string CommandLineText(const std::vector<std::string>& words);

// Whether a name ends in "exz", in any case: an experiment file's name.
bool EndsInExz(const std::string& name);

// Where the options end: the index of the first "--" among the words, or
// their count. The toolkit is shown only the words before it.
std::size_t EndOfOptions(const std::vector<std::string>& words);

// The words of `shown` that the toolkit took as its own options, given the
// words it left (the others, in their order).
std::vector<std::string> WordsTaken(const std::vector<std::string>& shown, const std::vector<std::string>& left);

// A command line sorted out: the words that may name files (those the toolkit
// left before the first "--", and every word after it, as given; the "--"
// itself goes) and the words the toolkit took as the value of one of its
// options ("-style x.exz" takes x.exz), each with its option.
struct CommandLineWords {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> takenValues;  // option, value
};
CommandLineWords SortCommandLine(const std::vector<std::string>& arguments, const std::vector<std::string>& toolkitTook);

// What a command line names: the one file to open and the rest, which is
// not opened. Unquoted, a name with blanks arrives as several words, so the
// name is a run of the first words joined by blanks (a run that names
// nothing as given and is enclosed in double quotes is taken without them):
// the longest that ends in "exz" and exists (exists, asked with the name),
// else the shortest that ends in "exz", else the longest that exists, else
// the whole line.
struct CommandLineNames {
    std::string name;
    std::string ignored;  // the words after it, as given
};
CommandLineNames SplitCommandLine(const std::vector<std::string>& words,
                                  const std::function<bool(const std::string&)>& exists);

// The file a command line names, as seen from the folder the program was
// started in: a relative name is joined to startFolder, an absolute one (or
// an empty line) is kept as it is.
std::string CommandLinePath(const std::string& line, const std::string& startFolder);

// Feature switches, constant tables, default fit parameters and option
// defaults, in start-up order (before the settings are read).
void InitStartValues();

}  // namespace kv
