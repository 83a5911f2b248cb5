// Building blocks shared by the report's writers (internal to fit/).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/records.h"
#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {
struct ReportConstants;  // fit/fit_report.h
}

namespace kv::report {

inline constexpr const char* kPlusMinus = "\xB1";  // the plus-minus sign, Latin-1 177
inline constexpr const char* kCrLf = "\r\n";

// The fit a report is about: its setup, its result, the constants it writes,
// and its parameter vector as the copy-back leaves it (fit/copy_back.h).
struct ReportedFit {
    const FitSetup& setup;
    const FitResult& fit;
    const ReportConstants& constants;
    Array<double> a;
};

// x written with a number pattern.
std::string Fmt(double x, std::string_view pattern);

// As Fmt, or "n/a" in the place of the number (the pattern's own leading and
// trailing literals kept) when the value could not be computed.
std::string FmtOr(const std::optional<double>& x, std::string_view pattern);

// A value and its standard error ("value ± error"), each in its pattern; a
// value written in exponent form because its pattern cannot hold it has its
// error in exponent form too, so that the two can be read against each other.
std::string FmtWithError(double x, std::string_view pattern, const std::optional<double>& error,
                         std::string_view errorPattern);

// A value that may fail for legitimate data: nullopt instead of an error.
std::optional<double> Quotient(double a, double b);

// Standard error of entry m of the vector: sqrt(s2 * covar(m, m)). nullopt
// when the final matrix was singular (for a free entry) or the diagonal is
// negative.
std::optional<double> StdErr(const ReportedFit& r, int m, double s2);

// A set's trimmed name, padded to 20 characters, or "..." and its last 17.
std::string NameColumn(const std::string& trimmedName);
std::string NameColumn(const DataSetRecord& rec);

// A cell geometry's trimmed name, or its first 17 characters and "...".
std::string CellColumn(const std::string& trimmedName);

// Fit position i (1-based) as " i: ".
std::string Position(int i);

std::string Blanks(int count);

// Value line: label, a_j, the plus-minus sign, its standard error; opened by
// a line break. k is the number of per-set entries.
void ValueLine(const ReportedFit& r, const std::string& label, int k, int j, std::string_view pv,
               std::string_view pe, double s2);

// Constant block: ln K with its standard error, then log10 K and K.
void ConstantBlock(const ReportedFit& r, const std::string& lnLabel, const std::string& logLabel,
                   const std::string& plainLabel, int k, int j, double s2);

// The model's own lines, as its row of the model table lists them.
void ModelLines(const ReportedFit& r, int model, int k, double s2);

// Molar-mass lines of a component: buoyant mass with its error, true mass by
// vbar and density; the labels carry the component's suffix ("", "-A", "-B").
void MolarMassLines(const ReportedFit& r, const std::string& suffix, bool openedByLineBreak, int m, double vbar,
                    double s2);

// Reduced molar mass (cm^-2) of a buoyant molar mass at rpm, M * omega^2/(RT):
// rpm^2 * M * kOmegaSqPerRpmSqOverR / tempK (core/model_table.h), in that order.
double SigmaAt(int rpm, double buoyantMass, double tempK);

// "Sigma<suffix> at Max. Speed of " line.
void SigmaLine(const std::string& suffix, int rpmMax, double sigma);

// The section of the two-component models (the row's twoComponent flag).
void WriteTwoComponentSection(const ReportedFit& r, int model, int rpmMax, double s2);

}  // namespace kv::report
