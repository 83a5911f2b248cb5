// Loading scan files into data sets: "Load", "Load Blank", "Load Multiple".
//
// Every set goes through LoadDataFile, which reads the points of one radius
// window into a new record at the end of gDataSets, creates its row and logs
// its source. A file that cannot be loaded is reported in a message naming
// the file and the reason and in a log line; nothing is added for it.
#pragma once

#include <string>
#include <vector>

#include "datapresenter/data_window_services.h"
#include "datasets/scan_file.h"

namespace kv {

// One data set to create from a file: its name and its loading window
// (indices into gCellRadiusMin / gCellRadiusMax).
struct SetToLoad {
    std::string name;
    int centrepiece = 0;
    int channel = 0;
};

// The sets that "Load" (blank = false) or "Load Blank" (blank = true) make of
// a file, with their names built from the file name and the header line
// `header` (columns counted from its first character): cell in column 3, the
// speed in krpm from columns 10-11 (scan files) or 10-14 / 1000 (fluorescence
// files), the wavelength from columns 34-36 (23-26 for electrophoresis files).
// Names:
//   scan files    <scan>_<cell><channel letter><krpm><wavelength>.dat, one set
//                 per ticked channel of a six- or eight-channel centrepiece
//                 (channel A only for two channels); <scan> is the number of a
//                 five-character base ("00012" gives 12), else the base itself
//   fluorescence  the same, one set; a six-character base is the channel
//                 letter and the scan (C00034 gives letter C, scan 34); other
//                 bases give letter A
//   electroph.    <base>_1A0<wavelength>.EL1, window 0 .. 10
//   plain data    the file name itself
// Blanks: one set over the whole cell, "BL_" before the name (letter A, and
// ".dat" for electrophoresis; a plain data file already named "BL_..." keeps
// its name). The names are texts: the file name's characters beyond Latin-1
// are written as PathText writes them.
// Raises error 6 when a header number does not fit a whole number.
std::vector<SetToLoad> SetsToLoad(const SourceChoice& src, const std::string& fileName, std::string_view header,
                                  bool blank);

// Reads the points of `path` with v in [rMin, rMax] into a new data set named
// `name` (cut to 32 bytes, never inside a written character) with `folder`
// recorded as text. True when the set was
// added (gDataSetCount one more); otherwise the failure was reported.
bool LoadDataFile(DataWindowServices& w, scan::FileKind kind, const std::string& path, const std::string& name,
                  const std::string& folder, float rMin, float rMax);

// "Load" and "Load Blank" of the file chosen on the "Source Files" tab. The
// names come from line 2 of that file itself, read as it stands; a file that
// the binary test flags is refused with "<path> is a binary file!".
void cmdLoadFile_Click(DataWindowServices& w);
void cmdLoadBlank_Click(DataWindowServices& w);

// The open dialog's filter for a file kind.
std::string MultiLoadFilter(scan::FileKind fileKind);

// "Load Multiple": the files chosen in a multi-select open dialog, in
// ascending order of their names (character codes), each loaded as "Load"
// would with its own header line, trimmed (its columns count from its first
// non-blank character). The records keep the folder as the dialog gave it.
void cmdMultiLoad_Click(DataWindowServices& w);
void LoadMultiChannel(DataWindowServices& w, const std::string& fileName, const std::string& folder);

}  // namespace kv
