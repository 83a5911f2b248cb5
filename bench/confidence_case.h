// The confidence-interval case of fitbench.
#pragma once

namespace fitbench {

// A confidence run on the "typical" fit (model 2, 9 sets x 150 points):
// every free global parameter, both limits; prints the report lines, the
// refits and the time per refit. Returns 0 when every limit was found.
int ConfidenceTypical();

// The confidence calculation on each hard fit of the tests
// (tests/support/hard_fits.h), both criteria, `runs` runs each with the
// searches on `threads` threads: refits and the time of one calculation
// (median and range), and the total of the medians. only: the fits whose
// name holds it (all: null).
int ConfidenceHard(int threads, int runs = 5, const char* only = nullptr);

// The confidence calculation of each hard fit with its searches on one
// thread and on `threads` threads, in alternating pairs: the median times,
// the median and range of the pairs' speed-ups (one thread / threads), and
// whether every run found the limits and wrote the lines of the first run on
// one thread. Returns the number of runs that differed or failed.
int ConfidenceThreads(int threads);

}  // namespace fitbench
