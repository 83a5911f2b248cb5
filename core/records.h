// The two records that experiment files store whole, and their older layouts.
//
// On disk every field follows the previous one with no padding, little-endian;
// texts take one byte per character (Latin-1), blank-padded; Booleans are
// 16-bit, True = 0xFFFF, False = 0x0000.
//
//   DataSetRecord     62,316 bytes  (format 0xCACC)
//   OldDataSetRecord  54,124 bytes  (format 0xCACF: fields FileName..UsePoint)
//   FitParamsRecord    4,168 bytes  (521 Doubles)
//   OldFitParamsRecord    64 bytes  (MWB..Alpha)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/array.h"
#include "core/fixed_text.h"

namespace kv {

inline constexpr int kMaxPoints = 2048;
inline constexpr std::uint16_t kExperimentFormat = 0xCACC;     // current layouts
inline constexpr std::uint16_t kOldExperimentFormat = 0xCACF;  // older layouts

struct DataSetRecord {
    FixedText<32> FileName;       // data-set name; a blank's begins with "BL_"
    FixedText<256> Folder;        // folder of the source file
    FixedText<256> Comment;       // line 1 of the source with its path
    FixedText<256> Header;        // line 2 of the source; " BL" appended once blanked
    std::int16_t NumPoints = 0;   // points held, 1..2048
    std::int32_t RunSpeed = 0;    // rpm
    std::int16_t Wavelength = 0;  // nm
    float Temperature = 0.0f;     // degrees C, as read from the scan
    double RefRadius = 0.0;       // cm
    double RefConc = 0.0;         // reference concentration of A, signal units
    double RefConc2 = 0.0;        // reference concentration of B
    double Offset = 0.0;          // baseline offset, signal units
    double ExtCoeff = 0.0;        // extinction coefficient of A
    double ExtCoeff2 = 0.0;       // extinction coefficient of B
    double Rbase = 0.0;           // base radius, cm
    double Rmen = 0.0;            // meniscus radius, cm
    FixedArray<double, kMaxPoints> Radius;   // cm
    FixedArray<double, kMaxPoints> Signal;
    FixedArray<double, kMaxPoints> StdErr;   // third column; negative marks a deleted point
    FixedArray<bool, kMaxPoints> UsePoint;   // True while the point is in use
    double ALoad = 0.0;           // loading concentration of A (mass conservation)
    double BLoad = 0.0;           // loading concentration of B
    double Edited = 0.0;          // 0 until opened in the point editor, then 1
    FixedArray<double, 1021> Reserved;

    bool operator==(const DataSetRecord&) const = default;
};

struct FitParamsRecord {
    double MWB = 0.0;      // buoyant molar mass of A, M(1 - vbar*rho)
    double MWB2 = 0.0;     // buoyant molar mass of B
    double VirialC = 0.0;  // nonideality term B*M
    double N1mer = 0.0;    // stoichiometry n
    double N2mer = 0.0;    // stoichiometry m
    double LnK1 = 0.0;     // ln K1
    double LnK2 = 0.0;     // ln K2, or K2/K1 while K ratios are constrained
    double Alpha = 0.0;    // incompetent fraction (models 4 and 5)
    double LnK3 = 0.0;     // ln K3, or K3/K1 while K ratios are constrained
    double Vbar = 0.0;     // partial specific volume of A
    double VbarB = 0.0;    // partial specific volume of B
    double Density = 0.0;  // solvent density
    double Model = 0.0;    // model number, filled when an experiment is saved
    FixedArray<double, 508> Spare;

    bool operator==(const FitParamsRecord&) const = default;
};

inline constexpr std::size_t kDataSetRecordBytes = 62316;
inline constexpr std::size_t kOldDataSetRecordBytes = 54124;
inline constexpr std::size_t kFitParamsRecordBytes = 4168;
inline constexpr std::size_t kOldFitParamsRecordBytes = 64;

// Appends the on-disk form to out.
void WriteDataSetRecord(const DataSetRecord& r, std::vector<std::uint8_t>& out);
void WriteFitParamsRecord(const FitParamsRecord& r, std::vector<std::uint8_t>& out);

// Reads the on-disk form; the span must hold at least the record's size
// (error 62 "Input past end of file" otherwise).
DataSetRecord ReadDataSetRecord(std::span<const std::uint8_t> bytes);
FitParamsRecord ReadFitParamsRecord(std::span<const std::uint8_t> bytes);

// Older layouts, converted as they are read: ALoad = BLoad = 1e-6, Edited = 0,
// Reserved zero; LnK3 = 14.0, Vbar/VbarB/Density from the values in force
// (gVbar, gVbarB, gDensity), Model 0, Spare zero.
DataSetRecord ReadOldDataSetRecord(std::span<const std::uint8_t> bytes);
FitParamsRecord ReadOldFitParamsRecord(std::span<const std::uint8_t> bytes);

}  // namespace kv
