// The scan data file: one radial scan of the centrifuge as a small text file.
//
// Layout (columns count from 1; every line is taken as the 256-character line
// buffer holds it: cut after character 256, blank-filled to 256):
//
//   line 1   comment, free text
//   line 2   header, fixed columns:
//              1      scan type letter "R" (absorbance), "P" (interference),
//                     "F" (fluorescence), "E" (electrophoresis)
//              3      cell number, one digit
//              5-8    temperature, degrees C
//              9-14   rotor speed, rpm
//              16-22  time of the scan (electrophoresis files: 14-23)
//              23-26  wavelength, nm (electrophoresis files only)
//              33-36  wavelength, nm (all other kinds)
//   line 3.. one radial point each:
//              radius in cm (electrophoresis files: a value v, radius = sqrt(2 v)),
//              signal (absorbance, fringes, fluorescence or plain data),
//              third column: its sign marks the point's use (negative: a
//              deleted point, kept with its sign); 0 or missing stands for 1.0.
//
// Data lines are read in one of two ways:
//   - a line holding two or three numbers separated by blanks or tabs gives
//     radius, signal and third column in that order. This reads the files of
//     instruments that write four-digit exponents, whose signal sign sits in
//     column 11 ("   6.6120 -2.30000E-0003   1.61000E-0002"), and plain data
//     files typed by hand with any spacing;
//   - any other line is read in fixed columns: radius 1-11, signal 12-26,
//     third column 28-41 (column 27 and columns after 41 are not read), each
//     field by the lenient number rule (blanks anywhere ignored, reading stops
//     at the first character that cannot continue the number, no number = 0).
// Empty lines (nothing but blanks and tabs) are skipped.
//
// Lines end at CR LF, a lone CR or a lone LF; a last line without a line end
// is a line. A trailing end-of-file mark (Ctrl+Z) is ignored; any other
// control character except the tab makes the file a binary file.
//
// The program's writers (the text export, simulated scans) write data lines as
// three blanks, the radius in "0.0000 ", the signal in
// "  0.00000E+000  ; -0.00000E+000  " and the third column in
// "  0.00000E+000; -0.00000E+000": for a radius below 10 cm the radius lies in
// columns 4-9, the signal in 11-26 and the third column in 27-40, and every
// line also splits into three numbers. Lines end in CR LF; lines 1 and 2 are
// written as 256 characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "datasets/file_kinds.h"

namespace kv::scan {

inline constexpr std::size_t kLineWidth = 256;
inline constexpr int kMaxPoints = 2048;
// Largest file the reader takes (real scans are a few hundred kilobytes).
inline constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

enum class Code { Ok, Unreadable, TooLarge, Binary, NoHeader, TooManyPoints, NumberOutOfRange, WriteFailed };

// Outcome of a read or write: code and, unless Ok, a reason a user can act on
// ("the file is a binary file", "line 12 holds a number out of range", ...).
struct Result {
    Code code = Code::Ok;
    std::string message;
    bool ok() const { return code == Code::Ok; }
};

// One data line as read: v from the radius field (the radius itself except
// for electrophoresis files), the signal and the third column (0 already
// turned into 1.0).
struct DataLine {
    double v = 0.0;
    double signal = 0.0;
    double third = 1.0;
};

// What the loader takes from a file for one radius window.
struct ScanData {
    std::string comment;      // line 1 as the line buffer holds it (256 characters)
    FixedText<256> header;    // line 2 as the line buffer holds it
    std::vector<DataLine> points;  // lines whose v lies in the window, in file order
    std::string lastLine;     // the last line read, as the line buffer holds it
};

// The points to take: v between rMin and rMax, both included, compared in
// single precision (the window applies to v, also for electrophoresis files).
struct Window {
    float rMin = 0.0f;
    float rMax = 0.0f;
};

// Splits a file's bytes into lines (CR LF, CR, LF; a last line without end).
std::vector<std::string> SplitLines(std::string_view bytes);

// The line as the 256-character line buffer holds it.
std::string LineBuffer(std::string_view line);

// Columns first .. first+count-1 (counted from 1) of a line; "" beyond its end.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t count);

// True for a line of nothing but blanks and tabs.
bool IsEmptyLine(std::string_view line);

// Reads one data line (given as the line buffer holds it) by the rule above.
// Raises error 6 for a number beyond the double range.
DataLine ReadDataLine(std::string_view buffer);

// Header fields of line 2 (columns as above). Raises error 6 when a field
// does not fit its type.
struct HeaderFields {
    std::int32_t runSpeed = 0;    // rpm, to the nearest whole number; 1 for electrophoresis
    float temperature = 0.0f;     // degrees C; 20.0 for electrophoresis
    std::int16_t wavelength = 0;  // nm, to the nearest whole number
};
HeaderFields ReadHeaderFields(std::string_view header, FileKind kind);

// Reads a whole file held in memory: comment, header and the data lines
// inside the window. Fails on binary content, a missing header line (fewer
// than two lines, or a line 2 that reads as a data line), more than 2048
// points inside the window and numbers out of range. `out` is written only on
// success.
Result parse(std::string_view bytes, Window window, ScanData& out);

// The same for a file on disk (unreadable and over-large files fail too).
Result read(const std::string& path, Window window, ScanData& out);

// Lines 1 and 2 of a file as the line buffer holds them; fails like read()
// when the file cannot be read, is binary or has fewer than two lines.
Result readHead(const std::string& path, std::string& line1, std::string& line2);

// The writer.
struct PointOut {
    double radius = 0.0;
    double signal = 0.0;
    double third = 1.0;
};
// "   6.5000   2.50000E-001    1.00000E+000"
std::string FormatDataLine(double radius, double signal, double third);
// Line 1, line 2 (each written as 256 characters) and one data line per point,
// every line ended by CR LF.
std::string serialize(std::string_view comment, std::string_view header, std::span<const PointOut> points);

// Saves bytes at path with SaveFileReplacing (core/save_file.h): beside the
// old file, renamed over it when complete, keeping its mode, through a link.
Result writeReplacing(const std::string& path, std::string_view bytes);

}  // namespace kv::scan
