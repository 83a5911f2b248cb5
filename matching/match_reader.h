// The matching window's own scan reader and its "Load Files" command.
//
// The window reads only three things of a scan file, by fixed columns
// (1-based, inclusive; columns past the end of a shorter line are blank):
//   line 1            ignored (the instrument's description line)
//   line 2            the header: the scan time in seconds in columns 16-22
//                     (columns 14-23 for electrophoresis files)
//   every later line  one point: radius (cm) in columns 1-11, signal in 12-26
// Numbers are read with the lenient rule (kv::Val): a field without a number
// reads as 0; the time is rounded to whole seconds, halves to even.
//
// Lines end with CR LF, a lone CR or a lone LF; a last line without a line
// end is a line. An empty data line (nothing but blanks and tabs) is skipped:
// it is a trailing line end or a spacer, not a point at radius 0 (such a
// point would end up inside every scan's matching range). The two header
// lines are taken as they stand, empty or not. Only the first 256 characters
// of a line are kept (the classic line buffer), which covers every column used.
//
// A scan holds at most 2048 points and needs at least 10 to be loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.h"
#include "matching/match_state.h"

namespace kv {

// Fewest points a loaded scan must have.
inline constexpr int kMatchMinPoints = 10;

enum class MatchReadCode {
    Ok,
    CannotOpen,     // the file cannot be opened or read
    NoHeader,       // it ends before its second line
    TooManyPoints,  // more than 2048 data lines
    OutOfRange,     // the time does not fit 32 bits, or a number is beyond the double range
    TooFewPoints,   // fewer than 10 data lines
};

struct MatchReadResult {
    MatchReadCode code = MatchReadCode::Ok;
    std::string message;  // why the scan was refused (empty when read)
};

// Reads a scan file's contents. `out` is written only when the scan is read.
MatchReadResult ParseMatchScan(std::string_view bytes, bool electrophoresis, MatchScanRec& out);

// Reads the file at `path` (stops reading as soon as the scan is refused, so a
// huge file is never held in memory). `out` is written only on success.
MatchReadResult ReadMatchScan(const std::string& path, bool electrophoresis, MatchScanRec& out);

// The open dialog of "Load Files". `cell` is the text of the cell-number box
// (its first character is the cell number: "1" gives *.RA1 ...), `option` the chosen file-kind option 0..4
// (absorbance, interference, fluorescence, electrophoresis, all files);
// `showCorrected` offers the electrophoresis filter.
std::string MatchFileFilter(std::string_view cell, bool showCorrected);
int MatchFilterIndex(int option, bool showCorrected);
FileDialogRequest MatchOpenRequest(const MatchState& s, std::string_view cell, int option, bool showCorrected,
                                   const std::string& currentDir);

struct MatchLoadOptions {
    bool everyNth = false;         // "Load Every Nth File"
    int n = 2;                     // N (1 to 25; below 1 is taken as 1)
    bool electrophoresis = false;  // the electrophoresis option is chosen (other time columns)
};

enum class MatchLoadOutcome {
    Cancelled,  // nothing chosen: nothing changed
    Failed,     // the previous series is gone and fewer than two scans were loaded
    Loaded,     // at least two scans: the window plots them and enables "Set Range"
};

// The order of scan names: by their characters' codes (no locale, no case
// folding: "B1" < "a1"), except that a run of digits counts by its value, so
// a series numbered S1 ... S10 sorts S1, S2, ..., S10 and its last scan, the
// reference, is the last one taken. Names equal in value but written
// differently ("S01", "S1") fall back to their characters.
bool MatchNameLess(std::string_view a, std::string_view b);

// The "Load Files" command after its dialog: `chosen` holds the full paths
// the dialog returned. Discards the previous series, sorts the names, takes
// all or every N-th, reads them in order and keeps those that load (every
// refused file is reported by a message naming it). Names sort by
// MatchNameLess ("B1" < "a9" < "a10"); the last loaded is the reference.
// Files are read by the paths given; the current folder is neither used nor
// changed. Fills m_Scans,
// m_ScanCount, files, folder and the stage (Empty, then Loaded on success);
// the results of the last run are kept.
MatchLoadOutcome LoadMatchFiles(MatchState& s, const std::vector<std::string>& chosen, const MatchLoadOptions& o);

}  // namespace kv
