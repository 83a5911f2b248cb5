// The confidence-interval case of fitbench.
#pragma once

namespace fitbench {

// A confidence run on the "typical" fit (model 2, 9 sets x 150 points):
// every free global parameter, both limits; prints the report lines, the
// refits and the time per refit. Returns 0 when every limit was found.
int ConfidenceTypical();

// The confidence calculation on each hard fit of the tests
// (tests/support/hard_fits.h), both criteria, five runs each: refits and
// the time of one calculation (median and range).
int ConfidenceHard();

}  // namespace fitbench
