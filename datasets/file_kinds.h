// The kinds of scan file the program reads, in one table.
//
// Each row says how the program meets files of its kind: the option of the
// data window's "Source Files" tab and the names it lists, the filter of
// "Load Multiple", how "Load" names the sets of a file, which columns of the
// header line hold the run's numbers, how a data line's first column gives the
// radius, and the filters the matching window offers in "Load Files".
//
// A new kind is an enumerator in this header and a row in file_kinds.cpp; the
// windows and the loaders take their options, filters and rules from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::scan {

// The file kinds of the "Source Files" tab, in the order of its options.
enum class FileKind { Scan = 0, PlainData = 1, Fluorescence = 2, Electrophoresis = 3 };

// Columns first .. first+count-1 of the header line (counted from 1); an
// empty span (count 0) when the kind's header holds no such field.
struct ColumnSpan {
    std::size_t first = 0;
    std::size_t count = 0;
};

// How "Load" names the sets of a file (loaders.h gives the names in full).
enum class Naming {
    FileName,         // the file name itself, one set
    ChannelSets,      // <scan>_<cell><channel letter><krpm><wavelength>.dat, a set per ticked channel
    LetterFromBase,   // the same, one set, the channel letter from a six-character base
    ElectrophoresisSet,  // <base>_1A0<wavelength>.EL1, window 0 .. 10
};

// One extension of a kind as the matching window offers it: the cell number
// follows the extension ("RA" and cell 3 give *.RA3).
struct MatchExtension {
    const char* extension;  // "RA"
    const char* filterName; // the open dialog's name of the filter: "XL-A Files"
    const char* caption;    // the option of the "File Filter" frame: "Absorbance (*.RAx)"
};

// The kind's option on the data window's "Source Files" tab.
struct SourceTabRule {
    const char* option;       // the option's caption: "IP,RA"
    bool offered;             // false: the option exists but is hidden
    bool channelsChosen;      // the centrepiece and channel choices apply
    const char* pattern;      // the names listed, ';' between patterns: "*.IP*;*.RA*"
    const char* multiFilter;  // the filter of "Load Multiple"
};

// How "Load" names the sets of a file from its header line.
struct NameRule {
    Naming naming;
    ColumnSpan speed;       // the speed in the name
    double speedDivisor;    // ... divided by this to give krpm
    ColumnSpan wavelength;  // the wavelength in the name
};

// Where the record's header fields come from.
struct HeaderRule {
    ColumnSpan runSpeed;     // rpm; empty: speedWithoutColumn
    ColumnSpan temperature;  // degrees C; empty: temperatureWithoutColumn
    ColumnSpan wavelength;   // nm
    std::int32_t speedWithoutColumn;
    float temperatureWithoutColumn;
};

struct FileKindInfo {
    FileKind kind;
    SourceTabRule tab;
    NameRule name;
    HeaderRule header;
    bool radiusFromHalfSquare;  // the first column holds v = r^2 / 2: radius = sqrt(2 v)
    bool commentWithPath;       // the record's comment ends in " :: " and the file's path
    // The matching window's filters; none: the kind is not offered there.
    std::vector<MatchExtension> matchExtensions;
    bool matchOnlyWithCorrectedSave;  // offered only while gShowCorrectedSave is set
    // The matching window reads the scan time from header columns 14-23
    // (the electrophoresis layout) instead of 16-22.
    bool matchWideTime = false;
};

// Every kind, row i for FileKind i.
std::span<const FileKindInfo> FileKinds();
const FileKindInfo& KindInfo(FileKind kind);

// One option of the matching window's "File Filter" frame, in the order shown
// (an "All Files" option follows the last).
struct MatchChoice {
    FileKind kind;
    const MatchExtension* extension;
    bool onlyWithCorrectedSave;
};
std::vector<MatchChoice> MatchChoices();

}  // namespace kv::scan
