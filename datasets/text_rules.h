// Small text and file rules that the scan-file reader, the loaders and the
// export share: the lenient number rule for fixed-column fields, the strict
// "is this whole text one number" test used to split data lines, the classic
// number patterns the scan layout is written with, and the binary-file test.
//
// These follow the program's common rules (lenient number reading, classic
// Format patterns, the binary test of the load commands) for exactly the cases
// this folder needs; they keep no state.
#pragma once

#include <string>
#include <string_view>

namespace kv::ds {

// The lenient number rule: blanks, tabs and line feeds anywhere are ignored;
// an optional sign, digits, an optional "." and an optional exponent (E or D)
// are read up to the first character that cannot continue the number; "&H"
// and "&O" introduce hexadecimal and octal integers; no number reads as 0.
// Raises error 6 (Overflow) for a number beyond the double range.
double Val(std::string_view text);

// True when the whole text (no blanks) is one decimal number: optional sign,
// digits with an optional ".", an optional exponent E or D with digits.
bool IsNumberText(std::string_view text);

// Columns first..first+count-1 (1-based) of a line, "" beyond its end.
std::string_view Mid(std::string_view line, std::size_t first, std::size_t count);

// Classic "0.0000"-style pattern: at least one integer digit, `decimals`
// decimals, "-" before a negative value. Digits are rounded half away from
// zero on the value's 15 significant decimal digits.
std::string FormatFixed(double x, int decimals);

// Classic "0.00000E+000"-style pattern without the sign of the value: one
// digit, `decimals` decimals, "E", the exponent's sign and at least
// `expDigits` digits. Same rounding as FormatFixed.
std::string FormatExpMagnitude(double x, int decimals, int expDigits);

// A whole number as the pattern "##" writes it ("" for 0) and as "##0" does.
std::string FormatHashes(long n);
std::string FormatHashesZero(long n);

// True when a regular file (anything but a folder) exists at the path.
bool FileExists(const std::string& path);

// The load commands' binary test: true when one of the first n-1 bytes
// (n = min(length, 16382) for files above 16383 bytes, else the length) is a
// control code other than CR and LF (a tab counts as a control code). A file
// that cannot be read shows "Error verifying file " & path & CR LF & the
// reason and counts as text.
bool IsBinaryFile(const std::string& path);

}  // namespace kv::ds
