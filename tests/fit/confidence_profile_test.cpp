// Confidence limits of hard fits, each checked against its chi-square profile
// computed here independently of the search (tests/support/chi_profile.h).
//
// The fits (tests/support/hard_fits.h) are three simulated scans of 40 points
// each, noise 0.01 unless the fit says otherwise, fitted from a start 4 %
// off; each is a test of its own. Each profile is followed in steps whose
// chi-square rises by at most a quarter of the smaller criterion's margin,
// from the best fit, the true parameters and the path's own continuation,
// restarted every few values and at both ends of each first crossing's step
// from a grid of the other global parameters (its own design, never the
// search's solutions or starts), what comes lower carried along the whole
// path, narrow peaks climbed by halving the steps that fall or change basin,
// and swept back from its far end; a refit that creeps towards a limit it
// only approaches has its runaway ln K or alpha pushed further and held. Its
// reach is its own: per kind of parameter, further only as its path goes
// (three times as far as where it first passes the higher criterion, or on
// while it neither crosses nor levels off). Every limit must lie within 0.5 %
// of the parameter's scale of the profile's crossing, the scale being the
// larger of its best value's magnitude and the crossing's distance from it;
// a side is "not found" exactly where the profile does not cross within the
// distance followed and has levelled off there (or run down below the best
// fit's chi-square, or ended where no refit follows it further, or gone on to
// 8 times its reach).
//
// Before the profile was independent of the search (it started from the
// search's solutions, took its spread of ln K and went out to 1.3 times its
// limits), it passed the criterion on "incompetent monomer, alpha near 1" at
// Alpha -0.197 and -0.051 where refits from other starts stay at 1.048 times
// the best chi-square (the search: not found), and it agreed with the
// search's LnK1 lower limit of "monomer-Nmer, N fitted" (-9.430 and -5.708),
// where the profile lies in a basin of a light monomer and a large N (MW 461,
// N 16.2: 1.027 times the best chi-square at -9.43) that the search never
// enters and does not cross down to -683.
//
// The search that these fits catch out (refits started from the best fit
// alone, a refit that gave up ending its side) gave, among others: no lower
// limit of MW for the three monomer-dimer fits (a refit short of the
// crossing gave up), ln K's lower limit of the
// N-mer fit at -5.4459 under the second criterion (profile: -5.7072), and
// ln K2's upper limit of the tetramer fit at 2.4842 under both criteria
// (profile: 4.690 and 2.675).
//
// Before a wall was bisected back (a trial whose model overflows ended its
// side as not found), the noisy tetramer fit had no upper limit of ln K2
// under the second criterion (profile: 9.2295): its bracketing stepped from
// 8.73, inside, to 62.5, beyond the crossing and the overflow.
//
// Before the search stopped at a trial beyond a level profile whose starts
// end apart, the incompetent N-mer fits gave limits where the profile has
// none: LnK1 upper 28.158 and 27.926 and Alpha lower -1.7E+12 and -4.2E+11
// (K weak, the profile running below the best fit's chi-square), Alpha lower
// -5.2E+12 and -3.4E+12 (K very weak, the profile level).
//
// Before a trial beyond a level profile whose model no longer moved with the
// held value counted as a wall, the A + B <> AB + B <> AB2 fit gave LnK1 a
// lower limit of -2.559E+4 under F(NDF,NDF), where the profile stays level at
// 1.064 times the best fit's chi-square (ln K2 rising as ln K1 falls): far
// out, every refit ended with no complex left, at 9.24 times the best
// chi-square, where the held value no longer moves the model. The search now
// says "The refits at -2.559E+4 end where the held value no longer moves the
// model from any start: the lower limit is not found."
//
// Before the first trials that pass the criterion were refitted from starts
// with another constant moved far, the A + B <> AB, AB2, AB3 fit gave LnK2
// an upper limit of 2.8893 under F(NDF,NDF) and 1.8818 under the second
// criterion (profile: 3.216 and 2.784): the refits, from the best fit and
// along the profile, never left the best fit's basin, which the profile
// leaves for a lower one between 1.44 and 3.2.
//
// The crossings are narrowed down by refits between the two values of the
// path that hold them (RefinedCrossing): the straight line between them
// missed the same fit's LnK3 lower crossing under the second criterion by
// 0.03 (-5.1545 against -5.1236), more than the tolerance.
//
// Before alpha's path went on in steps down to a millionth (its shortest
// step was a millionth of its reach, 0.01, as long as its first step), the
// path of "incompetent monomer, alpha near 1" upward ended at a wall at
// 0.993254 (1.152 times the best chi-square): the one step it tried, to
// 1.0013, lay past the pole. Its crossing of the second criterion is
// 0.99392, and the path goes on to within 1e-6 of the pole at 1.289.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/parameter_vector.h"
#include "tests/support/chi_profile.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"
#include "tests/support/profile_check.h"
#include "tests/support/shared_fit.h"

namespace {

class ConfidenceProfileTest : public kvtest::KvTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // Fits `f` and checks the limits of its parameters under both criteria
    // against their profiles.
    void Check(const kv::HardFit& f)
    {
        SCOPED_TRACE(f.what);
        const kv::Array<double> truth = kv::FitHardFit(f);
        ASSERT_TRUE(kv::FitResultAvailable());
        if (!kv::TheLastFit()->fit.converged) {
            // A fit that runs a parameter off has no minimum to give limits
            // about: the calculation refuses it and says why.
            kv::ConfidenceChoices choices;
            choices.ticked[static_cast<std::size_t>(f.checked.front() - 1)] = true;
            dialogs.answerMsgBox(kv::mb::OK);
            EXPECT_EQ(kv::CalcConfidenceIntervals(choices, &kv::SearchRefit, nullptr), kv::ConfidenceEnd::Refused);
            EXPECT_EQ(kv::ConfidenceRefusal(), kv::kNotConvergedText);
            return;
        }
        const kv::SearchFit best = kv::SearchFitFromSharedState();
        const std::array<double, 2> ratios = kv::CriterionRatios();
        const int b = kv::gNumSets * kv::gParPerSet;
        const std::vector<std::string> names = kv::GlobalParamNames(f.model);
        // The calculation as the window runs it, both criteria.
        std::vector<kv::ConfidenceLimits> limits[2];
        std::string lines[2];  // the calculation's log, shown with a failure
        for (int c = 0; c < 2; ++c) {
            const kv::ConfidenceChoices choices = kv::CheckedChoices(f, c == 0);
            log.clear();
            // Every refit the search makes is its own: none starts from the
            // very parameters, held value included, towards the same goal as
            // one made before (it would end the same way).
            std::map<std::vector<double>, int> starts;
            const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
                std::vector<double> start;
                for (long l = fit.a.lbound(); l <= fit.a.ubound(); ++l) start.push_back(fit.a(l));
                start.push_back(fit.giveUpAbove);
                ++starts[start];
                kv::SearchRefit(fit, iterations);
            };
            ASSERT_EQ(kv::CalcConfidenceIntervals(choices, refit, &limits[c]), kv::ConfidenceEnd::Done);
            int repeated = 0;
            for (const auto& [start, n] : starts) repeated += n - 1;
            EXPECT_EQ(repeated, 0);
            for (const std::string& line : log) lines[c] += line + "\n";
            ASSERT_EQ(limits[c].size(), f.checked.size());
            // No line of the report repeats more than 20 times: the singular
            // matrices a search's refits meet again and again (the tetramer
            // fits' meet one some 200 times) are written once with a count.
            std::map<std::string, int> times;
            for (const std::string& line : log) ++times[line];
            for (const auto& [line, n] : times) EXPECT_LE(n, 20) << line;
        }
        // Each side's profile, followed on a thread of its own (they share
        // nothing but the best fit), and its crossings of both criteria. An
        // open side's is followed only with KV_PROFILE_PATH set: nothing is
        // checked there.
        const bool printPaths = std::getenv("KV_PROFILE_PATH") != nullptr;
        struct Side {
            std::size_t i;
            int dir;
            std::string name;
            bool open;
            kv::ChiProfile profile;
            std::optional<double> crossings[2];
            bool unfollowed[2] = {false, false};
            long refits = 0;
            double seconds = 0.0;
        };
        std::vector<Side> sides;
        for (std::size_t i = 0; i < f.checked.size(); ++i)
            for (const int dir : {+1, -1}) {
                const std::string side = names[static_cast<std::size_t>(f.checked[i] - 1)] + (dir > 0 ? " upper" : " lower");
                sides.push_back({i, dir, side, std::find(f.open.begin(), f.open.end(), side) != f.open.end(), {}, {}});
            }
        std::vector<std::future<void>> followed;
        for (Side& s : sides) {
            if (s.open && !printPaths) continue;
            followed.push_back(std::async(std::launch::async, [&best, &f, &ratios, &truth, side = &s] {
                // Its refits' lines (singular matrices) kept on its thread, unread.
                std::vector<std::string> refitLines;
                const kv::LogCapture capture(refitLines);
                const kv::ProfileRun run = kv::ReferenceRun(best, f.model, f.checked[side->i], side->dir, ratios, &truth);
                const long refitsBefore = kv::ProfileRefitsOnThisThread();
                const auto started = std::chrono::steady_clock::now();
                side->profile = kv::FollowProfile(best, run);
                side->refits = kv::ProfileRefitsOnThisThread() - refitsBefore;
                side->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                for (int c = 0; c < 2; ++c)
                    side->crossings[c] =
                        kv::RefinedCrossing(side->profile, best, run, ratios[c] * best.chiSq, &side->unfollowed[c]);
            }));
        }
        for (std::future<void>& side : followed) side.get();
        for (const Side& s : sides) {
            SCOPED_TRACE(s.name);
            // With KV_PROFILE_PATH set, each profile's path is printed (held
            // value: chi-square over the best fit's), with its refits and
            // time.
            if (printPaths) {
                std::printf("%s (%ld refits, %.2f s):", s.name.c_str(), s.refits, s.seconds);
                for (const kv::ChiProfile::Point& q : s.profile.path) std::printf(" %.6g:%.4f", q.x, q.chi / best.chiSq);
                std::printf("\n");
            }
            for (int c = 0; c < 2; ++c) {
                SCOPED_TRACE(c == 0 ? "F(NDF,NDF)" : "1 + p/nu F");
                SCOPED_TRACE(lines[c]);
                const std::optional<double> limit = s.dir > 0 ? limits[c][s.i].upper : limits[c][s.i].lower;
                const std::optional<double>& crossing = s.crossings[c];
                if (printPaths) {
                    // The crossing and the limit (nan: none), and how the path ended.
                    std::printf("%s crossing %d: %.8g (limit %.8g)%s\n", s.name.c_str(), c + 1,
                                crossing ? *crossing : NAN, limit ? *limit : NAN,
                                s.unfollowed[c] ? " unfollowed" : s.profile.wall ? " wall" : s.profile.levelled ? " level" : s.profile.far ? " far" : "");
                }
                if (s.open) {
                    if (printPaths)
                        std::printf("open side %s, criterion %d: limit %.8g, the reference's crossing %.8g (nan: none)\n",
                                    s.name.c_str(), c + 1, limit ? *limit : NAN, crossing ? *crossing : NAN);
                    else
                        std::printf("open side %s, criterion %d: limit %.8g (KV_PROFILE_PATH=1 follows its profile)\n",
                                    s.name.c_str(), c + 1, limit ? *limit : NAN);
                    continue;
                }
                const double x0 = best.a(b + f.checked[s.i]);
                const kv::SideAgreement agreement =
                    kv::CompareWithProfile(limit, crossing, s.profile, x0, best.chiSq, s.unfollowed[c]);
                EXPECT_TRUE(agreement.agrees) << agreement.why;
            }
        }
    }
};

TEST_P(ConfidenceProfileTest, LimitsAreTheProfilesCrossingsAndNotFoundWhereItHasNone)
{
    Check(kv::HardFits()[GetParam()]);
}

// "isodesmic, flat valley": below MWA 150 the valley of the other parameters
// runs next to the isodesmic pole (K·c1 up to 0.95), so narrow and curved
// that a refit started a tenth of a dalton away stops far above it, and the
// refits from the last value's solution rose through the criterion at 113.9
// (114.5 under the second): a limit reported where the profile lies at 1.032
// times the best chi-square. The point below, in that valley, shows it:
// found without derivatives and refitted here with the parameter held at 100.
// The side ends "not found" and says why; the reference profile's crossing
// there is no crossing either (RefinedCrossing: unfollowed), which the fit's
// test above checks.
class ConfidenceUnfollowedTest : public kvtest::KvTest {};

TEST_F(ConfidenceUnfollowedTest, ARiseTheRefitsCannotFollowIsNoLimit)
{
    const auto f = std::find_if(kv::HardFits().begin(), kv::HardFits().end(),
                                [](const kv::HardFit& h) { return std::string(h.what) == "isodesmic, flat valley"; });
    ASSERT_NE(f, kv::HardFits().end());
    kv::FitHardFit(*f);
    ASSERT_TRUE(kv::FitResultAvailable() && kv::TheLastFit()->fit.converged);
    const kv::SearchFit best = kv::SearchFitFromSharedState();
    const std::array<double, 2> ratios = kv::CriterionRatios();
    const int mw = kv::gNumSets * kv::gParPerSet + 1;
    // Baselines, ln reference concentrations, MWA, LnKi.
    const double witness[] = {-0.039389, -0.032505, -0.055926, -7.552491, -7.542439, -7.535009, 100.0, 7.497359};
    kv::SearchFit held = best;
    held.problem.ia(mw) = 0;
    for (long l = 1; l <= held.a.ubound(); ++l) held.a(l) = witness[l - 1];
    int iterations = 0;
    kv::gFitRunning = true;
    kv::SearchRefit(held, iterations);
    kv::gFitRunning = false;
    EXPECT_GT(iterations, 0);
    EXPECT_LT(held.chiSq, 1.04 * best.chiSq);
    EXPECT_LT(1.04, std::min(ratios[0], ratios[1]));
    for (const bool sameDegrees : {true, false}) {
        SCOPED_TRACE(sameDegrees ? "F(NDF,NDF)" : "1 + p/nu F");
        log.clear();
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(kv::CheckedChoices(*f, sameDegrees), &kv::SearchRefit, &limits),
                  kv::ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_FALSE(limits[0].lower) << *limits[0].lower;
        EXPECT_TRUE(limits[0].upper);
        const auto said = std::find_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("The refits cannot follow the profile at ", 0) == 0;
        });
        ASSERT_NE(said, log.end());
        EXPECT_NE(said->find("a search without derivatives finds 1.03"), std::string::npos) << *said;
        EXPECT_NE(said->find("the lower limit is not searched further."), std::string::npos) << *said;
    }
}

// A denser independent check of single profile values, run by hand:
// KV_DENSE="fit index;parameter (1-based global);x1,x2,..." refits each x
// from every combination of a dense grid of the other free global
// parameters (and the best fit and the truth) and prints the lowest
// chi-square over the best fit's.
TEST(ConfidenceProfileDense, DISABLED_LowestOfManyStarts)
{
    const char* request = std::getenv("KV_DENSE");
    ASSERT_TRUE(request);
    std::string s(request);
    const std::size_t s1 = s.find(';'), s2 = s.find(';', s1 + 1);
    const kv::HardFit& f = kv::HardFits()[std::stoul(s.substr(0, s1))];
    const int k = std::stoi(s.substr(s1 + 1, s2 - s1 - 1));
    std::vector<double> xs;
    for (std::size_t at = s2 + 1; at < s.size();) {
        std::size_t e = s.find(',', at);
        if (e == std::string::npos) e = s.size();
        xs.push_back(std::stod(s.substr(at, e - at)));
        at = e + 1;
    }
    const kv::Array<double> truth = kv::FitHardFit(f);
    const kv::SearchFit best = kv::SearchFitFromSharedState();
    const int b = kv::gNumSets * kv::gParPerSet, p = b + k;
    const kv::ProfileRun run = kv::ReferenceRun(best, f.model, k, +1, kv::CriterionRatios(), &truth);
    // Every combination of the other globals' dense grids.
    const std::vector<kv::Array<double>> starts = kv::DenseStarts(best, f.model, p, truth, SIZE_MAX);
    std::vector<const kv::Array<double>*> from;
    for (const kv::Array<double>& a : starts) from.push_back(&a);
    for (const double x : xs) {
        kv::Array<double> solution;
        const std::optional<double> chi = kv::LowestRefit(best, run, x, from, solution);
        std::string at;
        for (int g = b + 1; g <= kv::gMA; ++g) at += " " + std::to_string(solution.size() ? solution(g) : 0.0);
        std::printf("x %.6g: lowest %.6f of best (%zu starts) at%s\n", x, chi ? *chi / best.chiSq : -1.0,
                    from.size(), at.c_str());
        std::fflush(stdout);
    }
}

// One test per fit, named after it.
INSTANTIATE_TEST_SUITE_P(HardFits, ConfidenceProfileTest, ::testing::Range<std::size_t>(0, kv::HardFits().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : std::string(kv::HardFits()[info.param].what)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 } else if (!name.empty() && name.back() != '_') {
                                     name += '_';
                                 }
                             }
                             return name;
                         });

}  // namespace

