#include "datapresenter/loaders.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/checked.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datasets/data_sets.h"
#include "datasets/ref_radius.h"
#include "datasets/scan_file.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";
constexpr int kMinPoints = 10;
const std::string kFullText = "10,000 data sets are loaded, the most the program holds";
static_assert(kMaxDataSets == 10'000, "the message names the limit");
// Comment line and path tail together never exceed this many characters.
constexpr std::size_t kCommentBudget = 200;

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string LogNotLoaded(const std::string& path, const std::string& reason)
{
    return "Not loaded:: " + PathText(Trim(path)) + " :: " + reason;
}

// A file that yields no set at all (unreadable, no header, a bad header number).
void ReportFileNotLoaded(const std::string& path, const std::string& reason)
{
    dialogs().MsgBox("The file could not be loaded: " + reason + "." + kCrLf + "File: " + PathText(Trim(path)),
                     mb::Exclamation);
    PrintIt(LogNotLoaded(path, reason));
}

void ReportSetNotLoaded(const std::string& name, const std::string& path, const std::string& reason)
{
    dialogs().MsgBox("Dataset " + Trim(name) + " was not loaded: " + reason + "." + kCrLf +
                         "File: " + PathText(Trim(path)),
                     mb::Exclamation);
    PrintIt(LogNotLoaded(path, reason));
}

std::string Whole(double x) { return std::to_string(CLng(x)); }

// The scan part of a name from a five-character base that reads as a number
// of at most five digits ("00012" gives "12"); any other base (also one such
// as "9E+99") is used trimmed, unchanged.
std::string ScanPart(const std::string& base)
{
    if (base.size() == 5) {
        const auto v = ToNumber(base);
        if (v && std::fabs(*v) <= 99999.0) return Whole(*v);
    }
    return Trim(base);
}

std::string Base(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// The budget counts the bytes of the record's text: a character of the path
// that Latin-1 does not hold takes several, and is never cut.
std::string CommentFor(scan::FileKind kind, const std::string& line1, const std::string& path)
{
    const std::string c = Trim(line1);
    if (!scan::KindInfo(kind).commentWithPath) return c;
    std::string tail;
    if (c.size() < kCommentBudget) tail = TextTailWithin(PathText(Trim(path)), kCommentBudget - c.size());
    return c + " :: " + tail;
}

void LoadSets(DataWindowServices& w, scan::FileKind kind, const std::string& path, const std::string& folder,
              const std::vector<SetToLoad>& sets)
{
    for (const auto& s : sets)
        LoadDataFile(w, kind, path, s.name, folder, gCellRadiusMin(s.centrepiece, s.channel),
                     gCellRadiusMax(s.centrepiece, s.channel));
}

// Names the sets of one file from its header line and loads them; a header
// that cannot be read or named from is reported for the whole file.
void NameAndLoad(DataWindowServices& w, const SourceChoice& src, const std::string& path, const std::string& fileName,
                 const std::string& folder, bool trimHeader, bool blank)
{
    std::string line1, line2;
    if (auto r = scan::readHead(path, line1, line2); !r.ok()) {
        ReportFileNotLoaded(path, r.message);
        return;
    }
    std::vector<SetToLoad> sets;
    try {
        sets = SetsToLoad(src, fileName, trimHeader ? Trim(line2) : line2, blank);
    } catch (const RuntimeError&) {
        ReportFileNotLoaded(path, "line 2 holds a number out of range");
        return;
    }
    LoadSets(w, src.fileKind, path, folder, sets);
}

void LoadChosenFile(DataWindowServices& w, bool blank)
{
    const SourceChoice src = w.Source();
    const std::string file = Trim(src.selectedFile);
    if (file.empty()) return;
    const std::string folder = WithSeparator(Trim(src.folder));
    const std::string path = Trim(folder) + file;
    if (IsBinaryFile(path)) {
        dialogs().MsgBox(PathText(Trim(path)) + " is a binary file!", mb::Exclamation, "Invalid Data File");
        PrintIt(LogNotLoaded(path, "the file is a binary file"));
        return;
    }
    NameAndLoad(w, src, path, file, folder, false, blank);
}

}  // namespace

std::vector<SetToLoad> SetsToLoad(const SourceChoice& src, const std::string& fileName, std::string_view header,
                                  bool blank)
{
    const scan::FileKindInfo& kind = scan::KindInfo(src.fileKind);
    const auto field = [&](scan::ColumnSpan c) { return Val(scan::Columns(header, c.first, c.count)); };
    const std::string file = PathText(Trim(fileName));  // names are texts
    if (kind.name.naming == scan::Naming::FileName) {
        const bool named = file.rfind("BL_", 0) == 0;
        return {{blank && !named ? "BL_" + file : file, 0, 0}};
    }
    const std::string base = Base(file);
    if (kind.name.naming == scan::Naming::ElectrophoresisSet) {
        const std::string wl = Whole(field(kind.name.wavelength));
        const std::string name = Trim(base) + "_1A0" + wl;
        return {{blank ? "BL_" + name + ".dat" : name + ".EL1", 3, 0}};
    }
    const std::string cell = Whole(Val(scan::Columns(header, 3, 1)));
    const std::string wl = Whole(field(kind.name.wavelength));
    const double speed = field(kind.name.speed);
    const std::string krpm = Whole(kind.name.speedDivisor == 1.0 ? speed : Div(speed, kind.name.speedDivisor));
    std::string scanPart, letter = "A";
    if (kind.name.naming == scan::Naming::LetterFromBase) {
        // Fluorescence files are named <channel letter><five-digit scan number>.
        if (TextLength(base) == 6) {
            const std::string scan = TextRight(base, 5);
            letter = base.substr(0, base.size() - scan.size());
            scanPart = ScanPart(scan);
        } else {
            scanPart = Trim(base);
        }
        const std::string name = scanPart + "_" + cell + letter + krpm + wl + ".dat";
        return {{blank ? "BL_" + name : name, 0, 0}};
    }
    scanPart = ScanPart(base);
    auto nameFor = [&](int ch) { return scanPart + "_" + cell + gChannelLetters(ch) + krpm + wl + ".dat"; };
    if (blank) return {{"BL_" + nameFor(0), 0, 0}};
    if (src.centrepiece == 0) return {{nameFor(0), 0, 0}};
    std::vector<SetToLoad> sets;
    const int channels = src.centrepiece == 1 ? 3 : 4;
    for (int ch = 0; ch < channels; ++ch)
        if (src.channels[static_cast<std::size_t>(ch)]) sets.push_back({nameFor(ch), src.centrepiece, ch});
    return sets;
}

bool LoadDataFile(DataWindowServices& w, scan::FileKind kind, const std::string& path, const std::string& name,
                  const std::string& folder, float rMin, float rMax)
{
    if (gDataSetCount >= kMaxDataSets) {
        ReportSetNotLoaded(name, path, kFullText);
        return false;
    }
    scan::ScanData data;
    if (auto r = scan::read(path, {rMin, rMax}, data); !r.ok()) {
        ReportSetNotLoaded(name, path, r.message);
        return false;
    }
    gLineBuf = data.lastLine;
    const int n = static_cast<int>(data.points.size());
    if (n < kMinPoints) {
        dialogs().MsgBox("Fewer than 10 points were found for the dataset " + Trim(name) +
                             ".  This dataset will not be loaded" + kCrLf + "File: " + PathText(Trim(path)),
                         mb::OKOnly);
        PrintIt(LogNotLoaded(path, "fewer than 10 points lie inside the radius window"));
        return false;
    }

    DataSetRecord d;
    try {
        const scan::HeaderFields h = scan::ReadHeaderFields(data.header.str(), kind);
        d.RunSpeed = h.runSpeed;
        d.Temperature = h.temperature;
        d.Wavelength = h.wavelength;
    } catch (const RuntimeError&) {
        ReportSetNotLoaded(name, path, "line 2 holds a number out of range");
        return false;
    }
    try {
        for (int i = 0; i < n; ++i) {
            const scan::DataLine& p = data.points[static_cast<std::size_t>(i)];
            d.Radius(i) = scan::KindInfo(kind).radiusFromHalfSquare ? Sqrt(Mul(2.0, p.v)) : p.v;
            d.Signal(i) = p.signal;
            d.StdErr(i) = p.third;
            d.UsePoint(i) = p.third > 0.0;
        }
    } catch (const RuntimeError&) {
        ReportSetNotLoaded(name, path, "a number in the file is out of range");
        return false;
    }
    d.FileName = TextHeadWithin(name, d.FileName.size());
    d.Folder = TextHeadWithin(PathText(folder), d.Folder.size());
    d.Comment = CommentFor(kind, data.comment, path);
    d.Header = data.header.str();
    d.Offset = 0.0;
    d.ExtCoeff = d.ExtCoeff2 = 1.0;
    d.ALoad = d.BLoad = 1e-6;
    d.Edited = 0.0;
    d.NumPoints = static_cast<std::int16_t>(n);
    d.Rmen = d.Radius(0);
    d.Rbase = d.Radius(n - 1);
    d.RefConc = d.RefConc2 = 0.5;

    const int index = AppendDataSet(d);
    gDataSets(index).RefRadius = CalcRefRadius(index);
    w.SetTabEnabled(tab::LoadedData, true);
    w.SetTabEnabled(tab::Edit, true);
    w.SetTabEnabled(tab::FitControl, false);
    w.setup_datapage();
    PrintIt("Source:: " + PathText(Trim(path)) + kCrLf + DataSetLabel(index) + kCrLf);
    w.Refresh();
    return true;
}

void cmdLoadFile_Click(DataWindowServices& w) { LoadChosenFile(w, false); }

void cmdLoadBlank_Click(DataWindowServices& w) { LoadChosenFile(w, true); }

std::string MultiLoadFilter(scan::FileKind fileKind) { return scan::KindInfo(fileKind).tab.multiFilter; }

void cmdMultiLoad_Click(DataWindowServices& w)
{
    const SourceChoice src = w.Source();
    FileDialogRequest req;
    req.title = "Load Multiple Files";
    req.filter = MultiLoadFilter(src.fileKind);
    req.initialDir = src.folder;
    req.multiSelect = true;
    req.overwritePrompt = false;
    const std::vector<std::string> paths = dialogs().OpenFile(req);
    if (paths.empty()) return;

    struct Chosen {
        std::string name, folder;
    };
    std::vector<Chosen> files;
    for (const auto& p : paths) {
        const std::filesystem::path fp(p);
        files.push_back({fp.filename().string(), fp.parent_path().string()});
    }
    // Ascending by character codes ("B" before "a", "10" before "9").
    std::stable_sort(files.begin(), files.end(), [](const Chosen& a, const Chosen& b) { return a.name < b.name; });
    // Room for every set at once: growing one by one would copy the records
    // again and again, and hold two copies while it does.
    const std::size_t perFile = src.centrepiece == 0 ? 1 : 4;
    if (gDataSetCount < kMaxDataSets)
        gDataSets.vec().reserve(std::min<std::size_t>(gDataSetCount + files.size() * perFile, kMaxDataSets) + 1);

    const int total = static_cast<int>(files.size());
    const std::unique_ptr<Progress> progress = dialogs().ShowProgress("Loading files...", "Load Multiple Files", total);
    for (int i = 0; i < total; ++i) {
        if (gDataSetCount >= kMaxDataSets) {
            const std::string left = std::to_string(total - i) + " of " + std::to_string(total);
            dialogs().MsgBox(kFullText + ": " + left + " files were not loaded.", mb::Exclamation, "Load Multiple Files");
            PrintIt("Load Multiple:: " + left + " files were not loaded: " + kFullText + ".");
            return;
        }
        // Between files, so that a file's sets are loaded whole or not at all.
        if (!progress->Advance(i)) {
            PrintIt("Load Multiple:: cancelled after " + std::to_string(i) + " of " + std::to_string(total) + " files.");
            return;
        }
        LoadMultiChannel(w, files[static_cast<std::size_t>(i)].name, files[static_cast<std::size_t>(i)].folder);
    }
    progress->Advance(total);
}

void LoadMultiChannel(DataWindowServices& w, const std::string& fileName, const std::string& folder)
{
    const std::string path = WithSeparator(folder) + fileName;
    NameAndLoad(w, w.Source(), path, fileName, folder, true, false);
}

}  // namespace kv
