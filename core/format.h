// Numbers as text: the classic number patterns, and the one display rule of
// entry fields and reports.
//
// Format(x, pattern) writes x with a classic number pattern:
//   "0"    a digit, always written (leading and trailing zeros kept)
//   "#"    a digit, written only when significant
//   "."    the decimal point
//   ","    between integer digits: group the integer part in thousands
//   "E+0", "E-0", "e+0", "e-0" (and "#" in the exponent): scientific notation;
//          "E+" always writes the exponent's sign, "E-" only a minus; the
//          exponent has at least as many digits as it has "0"s (at least one)
//   ";"    separates sections: positive;negative;zero. A value that uses the
//          negative section is written without its own minus sign (the
//          section writes what it wants); an empty section falls back to the
//          first one
//   "\c"   the character c itself; "text" in double quotes: the text itself
//   anything else (blanks, ":", letters, "+", "-", digits 1-9 ...) is written
//   unchanged where it stands.
// Decimal places: a "#" after the last "0" of the decimals drops trailing
// zeros ("##.0#": 90 -> "90.0", 95.46 -> "95.46"); "#" before a "0" is
// written like "0" ("0.###0" always shows four decimals).
//
// Rounding, everywhere the same: x is first taken to its decimal form with 15
// significant digits (the precision of the classic runtime's conversion), and
// that decimal form is rounded to the digits shown, a half away from zero.
// So 2.675 with "0.00" gives "2.68" and 0.00005 with "0.0000" gives "0.0001",
// although neither value is exact in binary.
//
// The decimal point is always "." and the thousands separator always ",":
// the program writes the classic output whatever the user's locale, so a
// report reads the same on every machine.
//
// A value that rounds to zero keeps its minus sign (-0.001 with "0.00" gives
// "-0.00"), as the classic runtime writes it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// x written with the pattern (see above). An empty pattern writes x in the
// general form (up to 15 significant digits). x must be finite (error 6).
std::string Format(double x, std::string_view pattern);

// The display rule of entry fields and reports: "0.0000" when
// 0.05 <= |x| < 100 or x = 0, else "0.000E+##" (1.000E+2, 1.230E-2).
std::string FormatForDisplay(double x);

// x with exactly `decimals` decimals, no grouping, "." always, rounded from
// its exact binary value as the C library's "%.*f" rounds in the "C" locale
// (2.675 with 2 decimals gives "2.67": 2.675 is a little less in binary).
// For texts that keep the C library's rounding. x must be finite (error 6).
std::string FixedDecimals(double x, int decimals);

// x with at most `significant` significant digits, trailing zeros dropped,
// in the shorter of the fixed and the scientific form, "." always, as the C
// library's "%.*G" writes it in the "C" locale: 19.5 gives "19.5", 20 gives
// "20", 1e20 gives "1E+20". x must be finite (error 6).
std::string GeneralDigits(double x, int significant);

}  // namespace kv
