// fitbench --fit FILE: runs the fit a description file gives (see
// bench/fit_description.h) through the commands of the data window's
// buttons and prints the log as the report leaves it, then one machine-readable
// line per parameter and the chi-square, iteration count and fitting time; with a
// `confidence` statement, then the confidence limits and the refit count, with
// the searches of the limits on `threads` threads.
#pragma once

#include <string>

int RunFitMode(const std::string& path, int threads);
