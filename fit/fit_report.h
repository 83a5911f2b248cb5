// The fit report in the log: a fixed-layout text whose every line, number
// pattern and blank line is part of the program's output format.
//
//   header (before the iteration), then after a completed fit:
//   per-set table, molar mass of A, model lines, loading concentrations,
//   statistics with the variance ratio, the charts, the closing lines.
//
// The report reads the fit's setup and result; the loading concentrations
// and the variance ratios it computes go to the shared records through the
// copy-back (gLoadConcCalc, gFRatio).
#pragma once

#include <functional>
#include <string>

#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

// Numbers of a completed fit that the report writes.
struct FitStatistics {
    int iterations = 0;
    // Trial steps rejected because their model values could not be computed;
    // the report names them only when there were any.
    int unevaluableSteps = 0;
    int points = 0;      // N, mass-conservation points included
    int freeParams = 0;  // p
    int dof = 0;         // nu = N - p
    double s2 = 0.0;     // chi-square / nu
    int rpmMax = 0;      // highest rotor speed of the fit sets
    double sigmaMax = 0.0;  // reduced molar mass of A at rpmMax, cm^-2
};

// The solution constants and the mass-conservation tolerance as the report
// writes them: the options in force when it is written.
struct ReportConstants {
    double vbar = 0.0, vbarB = 0.0, density = 0.0;
    double massConsTol = 0.0;
};

// Statistics of a fit; nu = 0 raises division by zero.
FitStatistics ComputeFitStatistics(const FitSetup& setup, const FitResult& fit, int iterations);

// Block 1: " ", 40 "=", the model's name with the date and time.
void WriteReportHeader(int model);

// The three lines of a halted fit.
void WriteHaltLines();

// Blocks 2 to 6: per-set table, molar mass of A, model lines, loading
// concentrations, statistics.
void WriteReportBody(const FitSetup& setup, const FitResult& fit, const FitStatistics& stats,
                     const ReportConstants& constants);

// Block 7: the closing lines with the fitting time in seconds.
void WriteClosingLines(double seconds);

// Date and time text of the header; replaceable (tests fix it).
std::function<std::string()>& ReportDateTimeSource();

}  // namespace kv
