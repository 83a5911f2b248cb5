// The text of a simulated scan file, in the instrument's radial-scan layout
// so that the scan reader loads it like a measured scan (plain ASCII, CR LF
// line ends, numbers always with "."):
//   line 1  "KV:" caption " : " the model's entries and ln K values
//   line 2  the 39-character header, 1-based columns:
//           1 "P" interference / "R" absorbance, 3 cell "8", 5-8 temperature
//           "00.0" (deg C), 10-14 speed "00000" (rpm), 16-22 "0099999",
//           24-32 "1.0000E12", 34-36 wavelength "000" (nm; "675" for "P"),
//           38-39 "21"
//   then one 40-character line per grid point: 3 blanks, radius "0.0000 "
//           (cols 4-10), signal (cols 11-26, "-" in col 12 when negative),
//           noise level (cols 27-40), exponents signed with three digits.
#pragma once

#include <string>

#include "simulation/sim_state.h"

namespace kv {

// The entry boxes' texts as they stand; line 1 quotes them unchanged. The
// defaults are the texts the window opens with.
struct SimEntryTexts {
    std::string txtMW = "60000";
    std::string txtLoadC = "1.00E-06";
    std::string txtVbar = "0.730";
    std::string txtExtCoeff = "197400";
    std::string txtDensity = "1.000";
    std::string txtNonId = "0.01";
    std::string txtN1mer = "2";
    std::string txtN2mer = "3";
    std::string txtAlpha = "0.10";
    std::string txtMWB = "60000";
    std::string txtLoadCB = "1.00E-06";
    std::string txtVbarB = "0.730";
    std::string txtExtCoeffB = "197400";
};

// Line 1 for the model (from its row): the constants gSimK1..gSimK3 are written
// as natural logarithms through FormatForDisplay whatever the K display
// form; a constant that is not positive raises error 5.
std::string SimLine1(int model, const SimEntryTexts& t);

// The header line of a run: interference ("P", wavelength field "675") or
// absorbance ("R", the wavelength), with temperature and speed.
std::string SimHeaderLine(bool interference, int waveL, double temp, double speed);

// The header switched to the other output kind: type letter and wavelength
// field only; temperature and speed stay.
std::string HeaderForOutputKind(std::string header, bool interference, int waveL);

// text with the first occurrence of oldHeader replaced by newHeader
// (unchanged when it has none).
std::string ReplaceHeaderInText(const std::string& text, const std::string& oldHeader, const std::string& newHeader);

// One data line (40 characters, without its line end).
std::string SimDataLine(double radius, double signal, double rms);

// The whole file: line 1, m_Header, then one line per grid point from m_R
// and m_Signal with m_RMS as the third column; every line ends in CR LF.
std::string SimScanText(const SimState& s, const std::string& line1);

}  // namespace kv
