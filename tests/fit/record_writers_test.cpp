// Who writes which shared record, read from the program's sources.
//
// The set-up (datapresenter/) writes what the set-up decides, the copy-back
// (fit/copy_back.*) what a fit leaves behind; a window or the fit that wrote
// one of the other's records again would bring back two writers of one
// variable in one click. The sources are scanned for writes: an assignment,
// a compound assignment, ++ or --, or a resizing or clearing call on a shared
// variable (indexed or not, or one of its members). Writes through a
// reference bound elsewhere are not seen; the run's own tests cover those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = KV_SOURCE_DIR;

// The program's folders (not the bench, the tests or the scripts).
const std::vector<std::string> kProgramFolders = {"app",      "core",      "datapresenter", "datasets", "datawindow",
                                                  "engine",   "fit",       "fitwindows",    "gridprint", "mainwindow",
                                                  "matching", "platform",  "simulation"};

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with comments, string and character literals blanked (line breaks kept).
std::string CodeOnly(const std::string& text)
{
    std::string out = text;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < n) {
        if (text.compare(i, 2, "//") == 0) {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (text.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            const std::size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string::npos ? n : end + close.size();
            blank(i, stop);
            i = stop;
        } else if (text[i] == '"' || (text[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            const char q = text[i];
            std::size_t k = i + 1;
            while (k < n && text[k] != q && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::size_t SkipSpace(const std::string& s, std::size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Past a balanced (...) or [...] that starts at i.
std::size_t SkipGroup(const std::string& s, std::size_t i)
{
    int depth = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '(' || s[i] == '[') ++depth;
        if (s[i] == ')' || s[i] == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return i;
}

const std::set<std::string> kMutators = {"ReDim", "ReDimPreserve", "Erase", "Adopt",  "resize", "clear",
                                         "push_back", "emplace_back", "assign", "erase", "insert", "swap",
                                         "append", "fill", "pop_back"};

// The names of `names` that `code` (comments already blanked) writes.
std::set<std::string> WrittenNames(const std::string& code, const std::set<std::string>& names)
{
    std::set<std::string> written;
    std::size_t i = 0;
    while (i < code.size()) {
        if (!IdChar(code[i]) || (i > 0 && IdChar(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && IdChar(code[end])) ++end;
        const std::string name = code.substr(i, end - i);
        const std::size_t before = i;
        i = end;
        if (!names.count(name)) continue;
        // A member of something else (x.gName, x->gName) is not the shared variable.
        std::size_t b = before;
        while (b > 0 && std::isspace(static_cast<unsigned char>(code[b - 1]))) --b;
        if (b > 0 && (code[b - 1] == '.' || (b > 1 && code[b - 1] == '>' && code[b - 2] == '-'))) continue;
        if (b > 1 && (code.compare(b - 2, 2, "++") == 0 || code.compare(b - 2, 2, "--") == 0)) {
            written.insert(name);
            continue;
        }
        // Indices and members: gName(i)[j].Field(k).*member ...
        std::size_t k = SkipSpace(code, end);
        std::string lastMember;
        for (;;) {
            if (k < code.size() && (code[k] == '(' || code[k] == '[')) {
                k = SkipSpace(code, SkipGroup(code, k));
            } else if (k < code.size() && (code[k] == '.' || code.compare(k, 2, "->") == 0)) {
                k = SkipSpace(code, k + (code[k] == '.' ? 1 : 2));
                if (k < code.size() && code[k] == '*') k = SkipSpace(code, k + 1);
                std::size_t m = k;
                while (m < code.size() && IdChar(code[m])) ++m;
                lastMember = code.substr(k, m - k);
                k = SkipSpace(code, m);
                if (kMutators.count(lastMember) && k < code.size() && code[k] == '(') break;
            } else {
                break;
            }
        }
        const bool mutatorCall = kMutators.count(lastMember) && k < code.size() && code[k] == '(';
        static const std::vector<std::string> kAssignments = {"<<=", ">>=", "+=", "-=", "*=", "/=", "%=",
                                                              "|=",  "&=",  "^=", "++", "--"};
        bool assigned = k < code.size() && code[k] == '=' && (k + 1 >= code.size() || code[k + 1] != '=');
        for (const std::string& op : kAssignments) assigned = assigned || code.compare(k, op.size(), op) == 0;
        if (assigned || mutatorCall) written.insert(name);
    }
    return written;
}

// Every shared variable: the names core/shared_state.h declares extern.
std::set<std::string> SharedNames()
{
    std::set<std::string> names;
    const std::string header = CodeOnly(ReadAll(kRoot / "core" / "shared_state.h"));
    std::istringstream lines(header);
    std::string line;
    static const std::regex kName(R"(\b(g[A-Z]\w*)\b)");
    while (std::getline(lines, line)) {
        if (line.find("extern") == std::string::npos) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kName); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
    }
    return names;
}

// name -> the program's files (relative paths) that write it.
std::multimap<std::string, std::string> Writers(const std::set<std::string>& names)
{
    std::multimap<std::string, std::string> writers;
    for (const std::string& folder : kProgramFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(entry.path(), kRoot).generic_string();
            for (const std::string& name : WrittenNames(CodeOnly(ReadAll(entry.path())), names))
                writers.emplace(name, rel);
        }
    }
    return writers;
}

bool Under(const std::string& file, const std::string& folder) { return file.rfind(folder + "/", 0) == 0; }

TEST(RecordWritersTest, TheScanTellsWritesFromReads)
{
    const std::set<std::string> names = {"gX", "gA", "gMA", "gDataSets", "gFitParams", "gY"};
    struct Case {
        const char* code;
        std::set<std::string> written;
    };
    const Case cases[] = {
        {"gX = 1;", {"gX"}},
        {"gX(i) = 2;", {"gX"}},
        {"gX (i) [j] += 2;", {"gX"}},
        {"gDataSets(k).Offset = a(k);", {"gDataSets"}},
        {"gDataSets(k)->Offset = 0;", {"gDataSets"}},
        {"gFitParams.*fields[j] = a(K + 1);", {"gFitParams"}},
        {"gA.ReDim(1, n);", {"gA"}},
        {"gDataSets(0).Points.resize(3);", {"gDataSets"}},
        {"++gMA; gY--;", {"gMA", "gY"}},
        {"x = gA(gMA) + gX(1);", {}},
        {"if (gX == 1 || gY(2) <= 3 || gMA >= 4 || gA != b) {}", {}},
        {"const auto n = gDataSets(k).Offset; f(gA, gX);", {}},
        {"s.gX = 3; p->gA = 2;", {}},
        {"gMAx = 1; mygX = 2;", {}},
        {"// gX = 1\n/* gA = 2; */ PrintIt(\"gMA = 3\"); c = 'x';", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenNames(CodeOnly(c.code), names), c.written) << c.code;
}

// Outside the copy-back the fit writes only its run control: the routine at
// work for error messages (gCurProc) and the halt flag that a click in the log
// clears (gFitRunning); the confidence search its variance ratios (gFRatio).
TEST(RecordWritersTest, OutsideTheCopyBackTheFitWritesOnlyItsRunControl)
{
    const std::set<std::string> names = SharedNames();
    ASSERT_GT(names.size(), 50u);
    ASSERT_TRUE(names.count("gNumSets") && names.count("gA") && names.count("gTempK"));
    for (const auto& [name, file] : Writers(names)) {
        if (!Under(file, "fit") || file.rfind("fit/copy_back.", 0) == 0) continue;
        if (name == "gCurProc" || name == "gFitRunning") continue;
        if (name == "gFRatio" && file == "fit/confidence.cpp") continue;
        ADD_FAILURE() << file << " writes " << name;
    }
}

// Every writer of `records` lies in `folder` or in core/ (the start values),
// and each of `known` has one (else the scan would be reading nothing).
void ExpectWrittenOnlyIn(const std::set<std::string>& records, const std::string& folder,
                         const std::vector<std::string>& known)
{
    const auto writers = Writers(records);
    for (const std::string& name : known)
        EXPECT_TRUE(writers.count(name)) << name << ": no writer found, so the scan reads nothing";
    for (const auto& [name, file] : writers)
        if (!Under(file, folder) && !Under(file, "core")) ADD_FAILURE() << file << " writes " << name;
}

// What the set-up decides, the presenter alone writes: never a window, and
// never the fit.
TEST(RecordWritersTest, TheSetUpsRecordsAreWrittenByThePresenterAlone)
{
    ExpectWrittenOnlyIn({"gNumSets", "gFitSetIndex", "gLinkTo", "gLinkToIndex", "gCellType", "gFitModel",
                         "gHeteroModel", "gUseMassCons", "gCalcLoadConc", "gConstrainKRatios", "gTempK"},
                        "datapresenter", {"gNumSets", "gFitModel", "gHeteroModel", "gTempK"});
}

// What a fit leaves behind, the fit alone writes: no window, presenter or
// other command writes the fit state, the parameter vector or the report's
// numbers.
TEST(RecordWritersTest, TheFitsRecordsAreWrittenByTheFitAlone)
{
    ExpectWrittenOnlyIn({"gNumPoints", "gX", "gY", "gYFit", "gPointSet", "gXi", "gCellFactor", "gNoPlot",
                         "gSetPoints", "gRefRadius", "gSetSpeed", "gSetExtA", "gSetExtB", "gSetRBase", "gSetRMen",
                         "gOmegaFactor", "gParPerSet", "gMA", "gA", "gIA", "gParamNames", "gChiSq", "gCovar",
                         "gCovarSingular", "gLoadConcCalc", "gFRatio"},
                        "fit", {"gA", "gParamNames", "gLoadConcCalc", "gFRatio"});
}

}  // namespace
