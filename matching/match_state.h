// The data of the scan-matching window: its records and the state the window
// owns for its whole life.
//
// A series of radial scans of one cell is loaded (match_reader.h); the last
// scan of the sorted series is the reference. Matching (match_compute.h) cuts
// the reference to the radial range between the two range lines, cuts every
// other scan to the reference's span, carries it onto the reference radii and
// measures its deviation from the reference in three offset modes. Radii are
// in cm, times in seconds, signals in the scan's own units.
//
// The window keeps one MatchState; closing the window discards it (a new one
// starts with no scans and no folder chosen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/array.h"

namespace kv {

// Points a scan record holds (index 0 to 2047).
inline constexpr int kMatchMaxPoints = 2048;

// How the deviation of a scan from the reference is measured.
enum OffsetMode : int {
    kNoOffsets = 0,   // the plain difference
    kYOffset = 1,     // less a fitted constant signal offset
    kXAndYOffset = 2, // less a fitted radial shift (times the reference slope) and a signal offset
};
inline constexpr int kOffsetModes = 3;

// One loaded scan, in file order.
struct MatchScanRec {
    FixedArray<double, kMatchMaxPoints> radius;  // cm
    FixedArray<double, kMatchMaxPoints> value;   // signal
    std::int32_t time = 0;                       // s, from the second header line
    std::int16_t count = 0;                      // entries 0 to count - 1 are valid
};

// One scan cut to the matching range, with the local slope at each point.
struct MatchWorkRec {
    FixedArray<double, kMatchMaxPoints> radius;  // cm
    FixedArray<double, kMatchMaxPoints> value;
    FixedArray<double, kMatchMaxPoints> slope;   // d(value)/d(radius), per cm
    std::int16_t count = 0;
};

// One scan carried onto the reference radii.
struct MatchInterpRec {
    FixedArray<double, kMatchMaxPoints> value;   // at reference radius j
    std::int16_t count = 0;                      // always m, the number of reference points
};

// Everything one matching run computes. A run builds a fresh MatchResults and
// hands it over only when it has succeeded, so a refused run leaves the
// results of the previous one whole.
//
// n = number of scans, ref = n - 1, m = number of reference points.
struct MatchResults {
    Array<MatchWorkRec> m_Work;           // 0..n-1: every scan cut to the range
    Array<MatchInterpRec> m_Interp;       // 0..n-1: every scan at the reference radii
    // m_Devs(k*n + i, j): deviation of scan i from the reference at reference
    // point j in mode k (see Dev()); the reference's entries stay 0.
    Array2<double> m_Devs;
    Array<std::int32_t> m_ScanTimes;      // 0..n-1, s
    FixedArray<double, kMatchMaxPoints> m_RefRadii;  // radius of reference point j, cm
    // The sums of the scan last matched: S1 = sum s, S2 = sum s^2, S3 = sum d,
    // S4 = sum d^2, S5 = sum d*s, with s the reference slope and d the
    // deviation at each reference point.
    double m_SumSlope = 0, m_SumSlope2 = 0, m_SumDev = 0, m_SumDev2 = 0, m_SumDevSlope = 0;
    Array2<double> m_RMS;                 // (mode 0..2, scan 0..n-2)
    Array2<double> m_YOffset;             // (0: mode 1, 1: mode 2; scan 0..n-2)
    Array<double> m_XOffset;              // scan 0..n-2: the radial offset of mode 2, cm

    int scanCount() const { return static_cast<int>(m_Work.size()); }
    // Number of reference points (0 before any run).
    int refPoints() const { return m_Work.empty() ? 0 : m_Work(m_Work.ubound()).count; }
    double& Dev(int mode, int scan, int point) { return m_Devs(DevRow(mode, scan), point); }
    double Dev(int mode, int scan, int point) const { return m_Devs(DevRow(mode, scan), point); }

private:
    long DevRow(int mode, int scan) const
    {
        if (mode < 0 || mode >= kOffsetModes || scan < 0 || scan >= scanCount()) Raise(err::Subscript);
        return static_cast<long>(mode) * scanCount() + scan;
    }
};

// Where the window stands, and so which of its tabs are enabled: "Load Files"
// (0) always; "Set Range" (1) once a series is loaded; "Results", "Dev.
// Plots" and "RMS vs Time" (2 to 4) once it is matched. An accepted load
// dialog goes back to Empty until its scans are in; a refused matching run
// changes nothing.
enum class MatchStage { Empty, Loaded, Matched };

inline bool MatchTabEnabled(MatchStage stage, int tab)
{
    if (tab == 0) return true;
    if (tab == 1) return stage != MatchStage::Empty;
    return tab >= 2 && tab <= 4 && stage == MatchStage::Matched;
}

// The window-level state of the matching window.
struct MatchState {
    MatchStage stage = MatchStage::Empty;
    int m_ScanCount = 0;            // number of loaded scans; the last is the reference
    bool m_FolderChosen = false;    // the next open dialog starts in `folder`
    Array<MatchScanRec> m_Scans;    // 0..m_ScanCount-1, in sorted file order
    // What the window shows in lisMatchFiles and txtMatchDir: the file name of
    // each loaded scan (entry i names m_Scans(i)) and their folder.
    std::vector<std::string> files;
    std::string folder;
    // Positions in the range chart's tool list of the two range lines.
    int m_RangeLine1 = 0, m_RangeLine2 = 0;
    // The last matching run; its scans are those loaded at the time of the
    // run (a new load does not clear it, the window only hides it).
    MatchResults results;
};

}  // namespace kv
