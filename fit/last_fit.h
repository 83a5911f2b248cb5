// The last completed fit, kept whole as one value: the setup it was built
// from, what it gave back and its statistics. Everything that shows "the fit"
// after it has ended reads this value: the confidence-interval window and its
// calculation, the cross-correlation window and its log text and printing.
// Nothing that changes the boxes, the records or the options afterwards
// reaches it, and the preview and the reference-concentration tool, which
// evaluate setups of their own, never write into it.
//
// When it is withdrawn (the "Calc. CI" and "CCCs" buttons go with it): when
// "Setup Fit" makes a new selection, when the next fit starts, when the
// reference-concentration tool opens, and when a new experiment replaces the
// records (New, Open). Entries, options, links and the preview change nothing
// of it: the confidence limits and the coefficients stay those of the fit
// that was made, whatever the boxes show by then.
#pragma once

#include <array>

#include "fit/fit_report.h"
#include "fit/fit_result.h"
#include "fit/fit_setup.h"

namespace kv {

struct LastFit {
    FitSetup setup;
    // The fit as it completed. Its parameter vector is the fitted one as the
    // records got it: a linked set's concentration entries are those of the
    // row it is linked to (FittedVector).
    FitResult fit;
    // Its statistics (points, free parameters, degrees of freedom, s^2) and
    // the report's variance ratios F(NDF,NDF,P) and 1 + (Nparm/NDF)F(Nparm,NDF,P).
    FitStatistics stats;
    std::array<double, 2> varianceRatios{};
};

// The last completed fit, or null when there is none (none yet, or withdrawn).
const LastFit* TheLastFit();

// Keeps `last` as the last fit; the confidence-interval and cross-correlation
// commands are enabled when its covariance is valid.
void KeepLastFit(LastFit last);

// No last fit from now on: the two commands are disabled, and a window
// showing the fit's coefficients is withdrawn with them.
void WithdrawLastFit();

}  // namespace kv
