// The cell-geometry file "channels.txt": for each centrepiece channel shape a
// name and a table of the geometry factor F against the radius (cm), from
// which the loading concentration and mass conservation are corrected.
//
// Layout, read field by field (line structure free: a line end is one more
// separator):
//   count                      number of geometries (16-bit integer)
//   then per geometry:
//     code, rows               two 16-bit integers; the code is not kept
//     name                     a text, optionally in double quotes (a quoted
//                              name may hold commas)
//     radius, factor           rows times: two single-precision numbers
// Fields are separated by commas or line ends (CR LF, CR or LF); blanks and
// tabs before a field are skipped; a number also ends at a blank. The tables
// hold at most 11 geometries of at most 501 rows.
//
// A file that the tables cannot hold or that is malformed (more geometries or
// rows than fit, a field that is not a number, a file that ends early) is read
// up to the last complete geometry that fits; the rest is skipped and each
// problem is described in one line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct CellGeometry {
    std::string name;                              // as read (the tables cut it to 256 characters)
    int rows = 0;                                  // as declared (0 or negative: no rows)
    std::vector<std::pair<float, float>> table;    // (radius cm, factor F), in file order
};

struct CellGeometryFile {
    int count = 0;                          // the count as read (may be below 1)
    std::vector<CellGeometry> geometries;   // the complete geometries that fit the tables
    std::vector<std::string> problems;      // what was skipped and why
};

// Reads the file's contents.
CellGeometryFile ParseCellGeometry(std::string_view text);

// Fills gCellGeomCount, gCellGeomName, gCellGeomPoints, gCellGeomRadius and
// gCellGeomFactor from a parsed file and returns the captions of the
// cell-geometry menu: the trimmed names in file order, or the single caption
// "default" when no geometry was read.
std::vector<std::string> ApplyCellGeometry(const CellGeometryFile& file);

struct CellGeometryLoad {
    std::vector<std::string> captions;  // for the cell-geometry menu
    std::vector<std::string> problems;  // each also written to the log
};

// Reads gChannelsFile (called at start-up when the file exists), fills the
// tables and writes every problem to the log (PrintIt).
CellGeometryLoad LoadCellGeometry();

}  // namespace kv
