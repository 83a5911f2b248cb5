// The lenient text-to-number rule, for every numeric field of a text file and
// every number taken from a header line.
//
// Blanks, tabs and line feeds anywhere in the text are ignored. Then an
// optional sign, digits, an optional decimal point (always "."), more digits
// and an optional exponent introduced by E or D (either case) with its own
// optional sign are read; reading stops at the first character that cannot
// continue the number. "&H" and "&O" (either case) introduce a hexadecimal or
// octal integer. A text without a number reads as 0. Only a number beyond the
// double range is an error (6, Overflow); one too small to represent reads as
// 0.
//
// Hexadecimal and octal values of up to 32 bits are read as a 32-bit
// two's-complement integer ("&HFFFFFFFF" is -1) but never as a 16-bit one:
// "&HFFFF" is 65535, so a colour such as &HFFFF reads back as it was written.
// A longer one overflows (error 6).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

double Val(std::string_view text);

// The strict form, for values that must be a number as a whole (settings,
// fields of the cell-geometry file): blanks at both ends are trimmed, and
// the rest must be exactly one number in the grammar above (no blanks
// inside); "," is accepted as the decimal point too when commaDecimal is set.
// nullopt for anything else (empty, trailing text, out of range).
std::optional<double> ToNumber(std::string_view text, bool commaDecimal = false);

// The message that refuses a number typed into an entry box. A text with a
// comma (a decimal comma, or digits grouped) gets a line saying how the
// program reads numbers, so "20,5" typed on a German desktop is understood.
std::string EntryRefusal(const std::string& message, std::string_view typed);
inline constexpr char kDecimalPointHint[] = "Numbers take \".\" as the decimal point and no digit grouping: 20.5, not 20,5.";

}  // namespace kv
