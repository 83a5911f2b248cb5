// Confidence limits of the two molar masses of A + B <> AB, read twice.
//
// Without mass conservation the model leaves every point's value as it is
// when A and B trade places (each molar mass takes the other's value, each
// scan's reference concentrations trade, scaled by the extinction
// coefficients): MWA's profile and MWB's are one function. Their limits are
// two readings of it, from two best values a (the heavier) and b: the
// lighter's upper side either ends between b and a, where the profile passes
// the criterion, at or below the heavier's lower limit, or it walks on past a
// and is the heavier's upper side, and the two lower sides are then one as
// well. No reference profile is needed, and none reaches as far: the
// profiles of the 16-scan fit below cross at 3.67 times the lighter mass.
//
// Before the walk was allowed 200 values, MWB's upper side of the 16-scan
// fit, which passes through the basins between the best fit and its mirror
// (the lowest refit changing basin often, the steps short), was "not found"
// at the bound of 120 values under the second criterion, where MWA's upper
// side, the same profile, crosses at 14448.2.
//
// The 8-scan fit's profile passes the criterion in a narrow ridge between
// two basins (under the second criterion from 7793.44 to about 7822, back
// under it at 1.002 times the best chi-square by 7861). MWB's upper side
// stepped over the ridge (7783.6 to 7822.4, both ends inside) and ended at
// 8194.3 while MWA's crossed at 7793.5: a step whose ends' tangents pass
// the criterion is now halved however short, as long as it may be halved.
// Halved so, the 16-scan fit's other draw lost a basin: MWB's upper side
// under the first criterion reached 12609.4 inside, in a basin that sets
// traded one at a time had found, and the shorter steps, refitted from
// their inner end alone, climbed out at 12584.2 in the continuation's,
// where MWA's side crosses at 12730.6: the shorter step is refitted from
// the halved step's outer end too.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"

namespace {

// The hard fits of the model, two draws of 16 scans and one of 8 linked in pairs.
std::vector<kv::HardFit> TradedFits()
{
    std::vector<kv::HardFit> fits;
    for (const kv::HardFit& f : kv::HardFits())
        if (f.model == 6) fits.push_back(f);
    fits.push_back({"A + B <> AB, K weak, 16 scans", 6, 0.3, {{1, 12000}, {2, 4000}, {3, -1.0}}, {}, 164, {}, 0.012,
                    {}, 16});
    fits.push_back({"A + B <> AB, K weak, 16 scans, another draw", 6, 0.3, {{1, 12000}, {2, 4000}, {3, -1.0}}, {}, 3164,
                    {}, 0.012, {}, 16});
    fits.push_back({"A + B <> AB, light, 8 scans linked", 6, 0.4, {{1, 5000}, {2, 3000}, {3, 3.0}}, {}, 4165, {}, 0.008,
                    {}, 8, 40, true});
    for (kv::HardFit& f : fits) f.checked = {1, 2};
    return fits;
}

class ConfidenceTradedTest : public kvtest::KvTest, public ::testing::WithParamInterface<std::size_t> {};

std::string Text(const std::optional<double>& x) { return x ? std::to_string(*x) : "not found"; }

TEST_P(ConfidenceTradedTest, TheTwoMolarMassesReadOneProfile)
{
    const kv::HardFit f = TradedFits()[GetParam()];
    SCOPED_TRACE(f.what);
    kv::FitHardFit(f);
    ASSERT_TRUE(kv::FitResultAvailable() && kv::TheLastFit()->fit.converged);
    for (const bool sameDegrees : {true, false}) {
        SCOPED_TRACE(sameDegrees ? "F(NDF,NDF)" : "1 + p/nu F");
        std::vector<std::string> log;
        kv::hooks().printIt = [&log](const std::string& line) { log.push_back(line); };
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(kv::CheckedChoices(f, sameDegrees), &kv::SearchRefit, &limits, 4),
                  kv::ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 2u);
        std::string lines;
        for (const std::string& line : log) lines += line + "\n";
        SCOPED_TRACE(lines);
        const bool aHeavier = limits[0].best >= limits[1].best;
        const kv::ConfidenceLimits& heavy = limits[aHeavier ? 0 : 1];
        const kv::ConfidenceLimits& light = limits[aHeavier ? 1 : 0];
        // Each crossing is narrowed to a few hundred-thousandths of its value.
        const auto same = [](const std::optional<double>& u, const std::optional<double>& v) {
            if (!u || !v) return !u && !v;
            return std::fabs(*u - *v) <= 1e-4 * std::max({std::fabs(*u), std::fabs(*v), 1.0});
        };
        if (light.upper && *light.upper < heavy.best) {
            ASSERT_TRUE(heavy.lower.has_value());
            EXPECT_LE(*light.upper, *heavy.lower * (1.0 + 1e-4));
        } else {
            EXPECT_TRUE(same(light.upper, heavy.upper)) << Text(light.upper) << " against " << Text(heavy.upper);
            EXPECT_TRUE(same(light.lower, heavy.lower)) << Text(light.lower) << " against " << Text(heavy.lower);
        }
        // And the other way round: the heavier's lower side ends above b only where the lighter's upper does.
        if (heavy.lower && *heavy.lower > light.best) {
            EXPECT_TRUE(light.upper && *light.upper < heavy.best);
        }
    }
}

std::string FitName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name = TradedFits()[info.param].what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(TradedFits, ConfidenceTradedTest, ::testing::Range<std::size_t>(0, TradedFits().size()),
                         FitName);

}  // namespace
