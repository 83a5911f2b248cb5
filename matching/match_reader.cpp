#include "matching/match_reader.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/checked.h"
#include "core/common.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/val.h"
#include "datasets/file_kinds.h"

namespace kv {

namespace {

// Characters of a line that are kept (the classic 256-character line buffer).
constexpr std::size_t kLineWidth = 256;

// Cuts a stream of bytes into lines at CR LF, lone CR or lone LF, whatever
// the chunks it is fed. Keeps only the first kLineWidth characters of a line.
class LineSplitter {
public:
    // Calls onLine(line) for every complete line; stops (returns false) when
    // onLine returns false.
    template <class F>
    bool Feed(std::string_view chunk, F&& onLine)
    {
        for (const char c : chunk) {
            if (c == '\n' && afterCR_) {  // the LF of a CR LF pair
                afterCR_ = false;
                continue;
            }
            afterCR_ = c == '\r';
            if (c == '\r' || c == '\n') {
                const bool go = onLine(std::string_view(line_));
                line_.clear();
                open_ = false;
                if (!go) return false;
            } else {
                if (line_.size() < kLineWidth) line_ += c;
                open_ = true;
            }
        }
        return true;
    }
    // The last line, when it has no line end.
    template <class F>
    void Finish(F&& onLine)
    {
        if (open_) onLine(std::string_view(line_));
        line_.clear();
        open_ = false;
    }

private:
    std::string line_;
    bool afterCR_ = false;
    bool open_ = false;  // characters have come since the last line end
};

// The number in columns first..last (1-based) of a line.
double FieldValue(std::string_view line, std::size_t first, std::size_t last)
{
    if (line.size() < first) return 0.0;
    return Val(line.substr(first - 1, last - first + 1));
}

bool IsBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Builds one scan record from its lines.
class ScanBuilder {
public:
    explicit ScanBuilder(bool electrophoresis) : electrophoresis_(electrophoresis), rec_(new MatchScanRec) {}

    // Takes the next line; false once the scan is refused.
    bool Line(std::string_view line)
    {
        ++lines_;
        if (lines_ == 1) return true;
        if (lines_ == 2) return Header(line);
        if (IsBlankLine(line)) return true;
        return Point(line);
    }

    MatchReadResult Finish(MatchScanRec& out)
    {
        if (result_.code != MatchReadCode::Ok) return result_;
        if (lines_ < 2) return Refuse(MatchReadCode::NoHeader, "it has no header line");
        if (rec_->count < kMatchMinPoints)
            return Refuse(MatchReadCode::TooFewPoints, "it has fewer than 10 points");
        out = *rec_;
        return result_;
    }

private:
    bool Header(std::string_view line)
    {
        try {
            rec_->time = electrophoresis_ ? CLng(FieldValue(line, 14, 23)) : CLng(FieldValue(line, 16, 22));
        } catch (const RuntimeError&) {
            Refuse(MatchReadCode::OutOfRange, "the time on line 2 is out of range");
            return false;
        }
        return true;
    }

    bool Point(std::string_view line)
    {
        const int k = rec_->count;
        if (k >= kMatchMaxPoints) {
            Refuse(MatchReadCode::TooManyPoints, "it has more than 2048 points");
            return false;
        }
        try {
            rec_->radius(k) = FieldValue(line, 1, 11);
            rec_->value(k) = FieldValue(line, 12, 26);
        } catch (const RuntimeError&) {
            Refuse(MatchReadCode::OutOfRange, "a number on line " + std::to_string(lines_) + " is out of range");
            return false;
        }
        rec_->count = static_cast<std::int16_t>(k + 1);
        return true;
    }

    const MatchReadResult& Refuse(MatchReadCode code, std::string message)
    {
        result_ = {code, std::move(message)};
        return result_;
    }

    bool electrophoresis_;
    std::unique_ptr<MatchScanRec> rec_;  // 32 KB: kept off the stack
    long long lines_ = 0;  // lines taken, blank ones included
    MatchReadResult result_;
};

}  // namespace

MatchReadResult ParseMatchScan(std::string_view bytes, bool electrophoresis, MatchScanRec& out)
{
    ScanBuilder scan(electrophoresis);
    LineSplitter lines;
    const auto take = [&](std::string_view line) { return scan.Line(line); };
    if (lines.Feed(bytes, take)) lines.Finish(take);
    return scan.Finish(out);
}

MatchReadResult ReadMatchScan(const std::string& path, bool electrophoresis, MatchScanRec& out)
{
    // Only a plain file: a folder, a pipe or a device (which may never end)
    // is refused, a folder as the classic runtime refuses it.
    InputFile f(path);
    if (!f.isOpen()) return {MatchReadCode::CannotOpen, OpenFailureText(path)};
    ScanBuilder scan(electrophoresis);
    LineSplitter lines;
    const auto take = [&](std::string_view line) { return scan.Line(line); };
    std::string chunk(64 * 1024, '\0');
    bool go = true;
    while (go) {
        const long long got = f.Read(chunk.data(), chunk.size());
        if (got < 0) return {MatchReadCode::CannotOpen, ErrorText(err::PathFileAccess)};
        if (got == 0) break;
        go = lines.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)), take);
    }
    if (go) lines.Finish(take);
    return scan.Finish(out);
}

std::string MatchFileFilter(std::string_view cell, bool showCorrected)
{
    const std::string c(cell);
    std::string filter;
    for (const scan::MatchChoice& m : scan::MatchChoices()) {
        if (m.onlyWithCorrectedSave && !showCorrected) continue;
        const std::string pattern = "*." + std::string(m.extension->extension) + c;
        filter += std::string(m.extension->filterName) + " (" + pattern + ")|" + pattern + "|";
    }
    return filter + "All Files (*.*)|*.*";
}

int MatchFilterIndex(int option, bool showCorrected)
{
    const std::vector<scan::MatchChoice> choices = scan::MatchChoices();
    int shown = 0;
    for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
        const bool offered = !choices[static_cast<std::size_t>(i)].onlyWithCorrectedSave || showCorrected;
        if (offered) ++shown;
        if (i == option && offered) return shown;
    }
    return shown + 1;  // "All Files"
}

FileDialogRequest MatchOpenRequest(const MatchState& s, std::string_view cell, int option, bool showCorrected,
                                   const std::string& currentDir)
{
    FileDialogRequest req;
    req.title = "Load Files For Matching";
    req.filter = MatchFileFilter(cell.substr(0, 1), showCorrected);
    req.filterIndex = MatchFilterIndex(option, showCorrected);
    req.initialDir = s.m_FolderChosen ? Trim(s.folder) : currentDir;
    req.multiSelect = true;
    return req;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits starting at i, without its leading zeros; i moves past it.
std::string_view DigitRun(std::string_view s, std::size_t& i, std::size_t& length)
{
    const std::size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    length = i - start;
    std::size_t first = start;
    while (first + 1 < i && s[first] == '0') ++first;
    return s.substr(first, i - first);
}

}  // namespace

bool MatchNameLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t lengthA = 0, lengthB = 0;
            const std::string_view x = DigitRun(a, i, lengthA);
            const std::string_view y = DigitRun(b, j, lengthB);
            // By value: more significant digits first, then digit by digit.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();  // the shorter one first
    return a < b;  // equal values written differently ("S01", "S1"): by their characters
}

namespace {

struct ChosenFile {
    std::string name;  // as listed
    std::string path;  // as read
};

// The chosen files in sorted order of their names, all or every N-th.
std::vector<ChosenFile> FilesToLoad(const std::vector<std::string>& chosen, const MatchLoadOptions& o)
{
    std::vector<ChosenFile> sorted;
    for (const auto& p : chosen) sorted.push_back({std::filesystem::path(p).filename().string(), p});
    // The stable sort keeps the order of equal names, as an exchange sort would.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChosenFile& a, const ChosenFile& b) { return MatchNameLess(a.name, b.name); });
    // The 1st, (1+N)th, (1+2N)th ... name: the last one only when it falls on the step.
    const std::size_t step = o.everyNth ? static_cast<std::size_t>(std::max(o.n, 1)) : 1;
    std::vector<ChosenFile> files;
    for (std::size_t k = 0; k < sorted.size(); k += step) files.push_back(sorted[k]);
    return files;
}

void Say(const std::string& text)
{
    dialogs().MsgBox(text, mb::OKOnly);
}

// Reads one listed file; appends it to the series when it loads.
bool LoadOne(MatchState& s, const ChosenFile& file, bool electrophoresis)
{
    auto rec = std::make_unique<MatchScanRec>();
    MatchReadResult r;
    {
        BusyPointer busy;  // while reading, not under the message
        r = ReadMatchScan(file.path, electrophoresis, *rec);
    }
    if (r.code == MatchReadCode::TooFewPoints) {
        Say("Fewer than 10 points were found for the dataset " + PathText(Trim(file.name)) +
            ".  This dataset will not be loaded");
        return false;
    }
    if (r.code != MatchReadCode::Ok) {
        Say("The dataset " + PathText(Trim(file.name)) + " could not be read: " + r.message +
            ".  This dataset will not be loaded");
        return false;
    }
    s.m_Scans.ReDimPreserve(0, s.m_ScanCount);
    s.m_Scans(s.m_ScanCount) = *rec;
    ++s.m_ScanCount;
    s.files.push_back(file.name);
    return true;
}

}  // namespace

MatchLoadOutcome LoadMatchFiles(MatchState& s, const std::vector<std::string>& chosen, const MatchLoadOptions& o)
{
    if (chosen.empty()) return MatchLoadOutcome::Cancelled;
    s.stage = MatchStage::Empty;
    s.files.clear();
    s.folder.clear();
    s.m_Scans.Erase();
    s.m_ScanCount = 0;
    if (chosen.size() < 2) {
        Say("You must select at least two files!  Try Again!");
        return MatchLoadOutcome::Failed;
    }
    s.m_FolderChosen = true;
    s.folder = std::filesystem::path(chosen.front()).parent_path().string();
    for (const ChosenFile& file : FilesToLoad(chosen, o)) LoadOne(s, file, o.electrophoresis);
    if (s.m_ScanCount < 2) {
        Say("There were less than two datasets with enough\r\npoints for matching.  Please try again!");
        return MatchLoadOutcome::Failed;
    }
    s.stage = MatchStage::Loaded;
    return MatchLoadOutcome::Loaded;
}

}  // namespace kv
