// Confidence limits of hard fits, each checked against its chi-square profile
// computed here independently of the search (tests/support/chi_profile.h).
//
// The fits (tests/support/hard_fits.h) are three simulated scans of 40 points
// each, noise 0.01, fitted from a start 4 % off. Each profile is
// followed in steps whose chi-square rises by at most a quarter of the
// smaller criterion's margin, from the usual starts and the true parameters.
// Every limit must lie within 0.5 % of the parameter's scale of the
// profile's crossing, the scale being the larger of its best value's
// magnitude and the crossing's distance from it; a side is "not found"
// exactly where the profile does not cross within the distance followed and
// has levelled off there.
//
// The search that these fits catch out (refits started from the best fit
// alone, a refit that gave up ending its side) gave, among others: no lower
// limit of MW for the three monomer-dimer fits (a refit short of the
// crossing gave up), ln K's lower limit of the
// N-mer fit at -5.4459 under the second criterion (profile: -5.7072), and
// ln K2's upper limit of the tetramer fit at 2.4842 under both criteria
// (profile: 4.690 and 2.675).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "tests/support/chi_profile.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"

namespace {

class ConfidenceProfileTest : public kvtest::KvTest {
protected:
    // The fit of `f`, left as the shared fit result.
    void Fit(const kv::HardFit& f)
    {
        truth = kv::FitHardFit(f);
        ASSERT_TRUE(kv::FitResultAvailable());
        best = kv::SearchFitFromSharedState();
        int nparm = 0;
        for (int l = 1; l <= kv::gMA; ++l) nparm += kv::gIA(l) != 0;
        const int ndf = kv::gNumPoints - nparm;
        ratios = {kv::FSTAT(ndf, ndf, 0.9546), 1.0 + static_cast<double>(nparm) / ndf * kv::FSTAT(nparm, ndf, 0.9546)};
    }

    kv::Array<double> truth;
    kv::SearchFit best;
    std::vector<double> ratios;
};

TEST_F(ConfidenceProfileTest, LimitsAreTheProfilesCrossingsAndNotFoundWhereItHasNone)
{
    for (const kv::HardFit& f : kv::HardFits()) {
        SCOPED_TRACE(f.what);
        Fit(f);
        if (HasFatalFailure()) return;
        const int b = kv::gNumSets * kv::gParPerSet;
        const std::vector<std::string> names = kv::GlobalParamNames(f.model);
        // The calculation as the window runs it, both criteria.
        std::vector<kv::ConfidenceLimits> limits[2];
        for (int c = 0; c < 2; ++c) {
            kv::ConfidenceChoices choices;
            choices.sameDegreesRatio = c == 0;
            for (const int k : f.checked) {
                choices.ticked[static_cast<std::size_t>(k - 1)] = true;
                choices.names[static_cast<std::size_t>(k - 1)] = names[static_cast<std::size_t>(k - 1)];
            }
            ASSERT_EQ(kv::CalcConfidenceIntervals(choices, &kv::SearchRefit, &limits[c]), kv::ConfidenceEnd::Done);
            ASSERT_EQ(limits[c].size(), f.checked.size());
        }
        for (std::size_t i = 0; i < f.checked.size(); ++i) {
            const int p = b + f.checked[i];
            const double x0 = best.a(p);
            const std::string& name = names[static_cast<std::size_t>(f.checked[i] - 1)];
            for (const int dir : {+1, -1}) {
                SCOPED_TRACE(name + (dir > 0 ? " upper" : " lower"));
                // ln K out to 60 units, where a species has long ceased to
                // matter; a molar mass or an amount out to 3 times (down to 5 %
                // of) the best value; further where the search found a limit.
                double reach = name.rfind("Ln", 0) == 0 ? 60.0 : std::fabs(x0) * (dir > 0 ? 3.0 : 0.95);
                for (int c = 0; c < 2; ++c) {
                    const std::optional<double> l = dir > 0 ? limits[c][i].upper : limits[c][i].lower;
                    if (l) reach = std::max(reach, 1.3 * std::fabs(*l - x0));
                }
                const double margin = (std::min(ratios[0], ratios[1]) - 1.0) * best.chiSq / 4.0;
                const double top = std::max(ratios[0], ratios[1]) * best.chiSq;
                const kv::ChiProfile profile = kv::FollowProfile(best, p, dir, reach, top, margin, {&truth});
                for (int c = 0; c < 2; ++c) {
                    SCOPED_TRACE(c == 0 ? "F(NDF,NDF)" : "1 + p/nu F");
                    const std::optional<double> limit = dir > 0 ? limits[c][i].upper : limits[c][i].lower;
                    const std::optional<double> crossing = profile.Crossing(ratios[c] * best.chiSq);
                    if (!crossing) {
                        EXPECT_FALSE(limit) << *limit;
                        EXPECT_TRUE(profile.levelled) << "not level at " << profile.path.back().x;
                        continue;
                    }
                    ASSERT_TRUE(limit) << "crossing " << *crossing;
                    const double scale = std::max(std::fabs(x0), std::fabs(*crossing - x0));
                    EXPECT_NEAR(*limit, *crossing, 0.005 * scale);
                }
            }
        }
    }
}

}  // namespace
