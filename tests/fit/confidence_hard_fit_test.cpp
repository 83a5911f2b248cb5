// Confidence limits on a hard fit: a monomer-dimer fit whose K is poorly
// determined, checked against the chi-square profile computed independently.
//
// Three scans of 60 points (15, 20 and 25 krpm), buoyant molar mass 4000,
// N = 2 held, ln K = 1.4, noise 0.02: the fit gives ln K = 1.47 with a
// standard error of 0.34. As ln K goes to either end the fit tends to a
// single species whose molar mass the free MW takes up, so the ln K profile
// flattens at about 1.215 times the best chi-square: below F(NDF,NDF) =
// 1.295, so under that criterion ln K has no upper limit at all. With MW held
// below about 3800 the best refit is a pure dimer that is only approached
// (ln c -> -inf, ln K -> +inf): such a refit creeps on, its steps accepted and
// rejected in turn, and never meets the stop rule; its chi-square, though, has
// stopped falling long before, and that is the profile's value there.
//
// While every refit started from the best fit alone and a refit that gave up
// ended its side, the lower limit of MW under F(NDF,NDF) was not found ("The
// refit at 3.769E+3 did not converge within 2000 iterations").
//
// Before the search restarted every refit from the best fit, rejected trial
// steps it could not evaluate and gave up on refits after 2000 iterations,
// this fit gave, under F(NDF,NDF):
//   MW = 3.988E+3 [3.988E+3,3.988E+3]        (the profile crosses near 3793 and 4229)
//   !Error# 6 :: Overflow
//   LnK1 = 1.4682 [not found,not found]      (the profile crosses near -0.22)
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "engine/models.h"
#include "fit/confidence.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/copy_back.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

constexpr int kSets = 3;
constexpr int kMW = 2 * kSets + 1;    // element of the buoyant molar mass
constexpr int kLnK = 2 * kSets + 3;   // element of ln K (N, between them, is held)

class HardFitTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::ResetFitState();
        kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 2, .numSets = kSets, .pointsPerSet = 60});
        fit.truth(kMW) = 4000.0;
        fit.truth(kLnK) = 1.4;
        kv::SyntheticNoise noise(1);
        const kv::FitProblem problem = kv::FitProblemFromSharedState(2);
        for (int i = 1; i <= kv::gNumPoints; ++i) kv::gY(i) = kv::ModelValue(problem, i, fit.truth) + 0.02 * noise.Normal();
        kv::gA = fit.truth;
        kv::gA(kMW) = 4400.0;
        kv::gA(kLnK) = 0.9;
        ASSERT_GT(Refit(), 0);
        ASSERT_FALSE(kv::gCovarSingular);
        kv::KeepSharedFitAsLast();
        bestA = kv::gA;
        bestIA = kv::gIA;
        chisqMin = kv::gChiSq;
        nparm = 0;
        for (int i = 1; i <= kv::gMA; ++i) nparm += kv::gIA(i) != 0;
        // The fit the comment above describes.
        ASSERT_NEAR(bestA(kLnK), 1.468, 0.001);
        ASSERT_NEAR(std::sqrt(chisqMin / (kv::gNumPoints - nparm) * kv::gCovar(kLnK, kLnK)), 0.343, 0.001);
    }

    static int Refit()
    {
        int iterations = 0;
        kv::gFitRunning = true;
        kv::FitData(iterations);
        kv::gFitRunning = false;
        return iterations;
    }

    // g(x) = chi2(x) / chisqMin - ratio for p held at x, the refit starting
    // from `from`; gA is left as the refit ended.
    double Criterion(int p, double x, const kv::Array<double>& from, double ratio)
    {
        kv::gA = from;
        kv::gIA = bestIA;
        kv::gA(p) = x;
        kv::gIA(p) = 0;
        EXPECT_GT(Refit(), 0) << "x = " << x;
        return kv::gChiSq / chisqMin - ratio;
    }

    // The profile of p in direction dir, walked from the best value on a grid
    // of `step` up to `reach` away, each refit starting where the previous
    // grid point's ended (so the walk shares nothing with the search's own
    // starts). Its first crossing of the criterion is then bisected, refits
    // starting from the inside grid point, to 1e-9 of the value. Empty when
    // the walk never crosses; `highest` is the largest g it met.
    struct Profile {
        std::optional<double> crossing;
        double highest = -1e300;
    };
    Profile Walk(int p, int dir, double step, double reach, double ratio)
    {
        Profile out;
        kv::Array<double> inside = bestA;
        double xIn = bestA(p);
        for (int k = 1; k * step <= reach; ++k) {
            const double x = bestA(p) + dir * k * step;
            const double g = Criterion(p, x, inside, ratio);
            out.highest = std::max(out.highest, g);
            if (g > 0.0) {
                double xOut = x;
                while (std::fabs(xOut - xIn) > 1e-9 * std::fabs(xIn)) {
                    const double mid = 0.5 * (xIn + xOut);
                    (Criterion(p, mid, inside, ratio) > 0.0 ? xOut : xIn) = mid;
                }
                out.crossing = 0.5 * (xIn + xOut);
                break;
            }
            inside = kv::gA;
            xIn = x;
        }
        kv::gA = bestA;
        kv::gIA = bestIA;
        kv::gChiSq = chisqMin;
        return out;
    }

    kv::Array<double> bestA;
    kv::Array<int> bestIA;
    double chisqMin = 0.0;
    int nparm = 0;
};

// How one side of the search ends.
enum class Expect {
    AtCrossing,  // a limit within the bisection tolerance of the profile's crossing
    NoCrossing,  // "not found", and the profile never crosses
};

TEST_F(HardFitTest, LimitsLieAtTheProfileCrossingsAndOnlyWhereThereAreAny)
{
    const int ndf = kv::gNumPoints - nparm;
    struct Side {
        bool sameDegrees;
        int p;
        int dir;
        double step, reach;  // of the profile walk
        Expect expect;
    };
    // ln K is walked 30 units out: its profile has flattened long before.
    const Side sides[] = {
        {true, kMW, +1, 10.0, 1000.0, Expect::AtCrossing},
        {true, kMW, -1, 10.0, 1000.0, Expect::AtCrossing},  // near 3793, where the refits creep to a pure dimer
        {true, kLnK, +1, 0.5, 30.0, Expect::NoCrossing},
        {true, kLnK, -1, 0.1, 6.0, Expect::AtCrossing},
        {false, kMW, +1, 10.0, 1000.0, Expect::AtCrossing},
        {false, kMW, -1, 10.0, 1000.0, Expect::AtCrossing},
        {false, kLnK, +1, 0.1, 6.0, Expect::AtCrossing},
        {false, kLnK, -1, 0.1, 6.0, Expect::AtCrossing},
    };
    for (const bool sameDegrees : {true, false}) {
        SCOPED_TRACE(sameDegrees ? "F(NDF,NDF)" : "1 + p/nu F");
        const double ratio = sameDegrees ? kv::FSTAT(ndf, ndf, 0.9546)
                                         : 1.0 + static_cast<double>(nparm) / ndf * kv::FSTAT(nparm, ndf, 0.9546);
        kv::ConfidenceChoices c;
        c.sameDegreesRatio = sameDegrees;
        c.ticked[0] = c.ticked[2] = true;
        c.names[0] = "Buoyant MW";
        c.names[2] = "LnK1";
        std::vector<kv::ConfidenceLimits> limits;
        log.clear();
        ASSERT_EQ(kv::CalcConfidenceIntervals(c, &kv::SearchRefit, &limits), kv::ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 2u);
        const std::vector<std::string> report = log;
        for (const std::string& line : report) EXPECT_EQ(line.find("!Error"), std::string::npos) << line;
        EXPECT_EQ(kv::gA, bestA);
        EXPECT_EQ(kv::gChiSq, chisqMin);

        for (const Side& s : sides) {
            if (s.sameDegrees != sameDegrees) continue;
            const std::string side = s.dir > 0 ? "upper" : "lower";
            SCOPED_TRACE((s.p == kMW ? "MW " : "ln K ") + side);
            const kv::ConfidenceLimits& l = limits[s.p == kMW ? 0 : 1];
            const std::optional<double>& limit = s.dir > 0 ? l.upper : l.lower;
            const Profile profile = Walk(s.p, s.dir, s.step, s.reach, ratio);
            switch (s.expect) {
            case Expect::AtCrossing:
                ASSERT_TRUE(profile.crossing);
                ASSERT_TRUE(limit);
                // The bisection stops once its step is below 3e-5 of the
                // trial value, keeping the last trial inside: the crossing
                // lies within that step outward of the limit. The profile
                // is known to some 1e-6 of chi-square (the refits' stop
                // rule), which moves the crossing by far less.
                EXPECT_NEAR(*limit, *profile.crossing, 3e-5 * std::fabs(*limit)) << "crossing " << *profile.crossing;
                EXPECT_LE(s.dir * (*limit - *profile.crossing), 1e-6 * std::fabs(*limit));
                break;
            case Expect::NoCrossing:
                EXPECT_FALSE(limit) << *limit;
                EXPECT_FALSE(profile.crossing);
                EXPECT_LT(profile.highest, 0.0);
                break;
            }
        }
    }
}

}  // namespace

class RefitGoalTest : public kvtest::KvTest {};

TEST_F(RefitGoalTest, ARefitWithAGoalOutOfReachIsGivenUpAndOneWithinReachRunsAsEver)
{
    // The heterogeneous n-mer fit of the profile checks with ln Kh held two
    // above its best value, refitted from the best fit with ln Ks moved by
    // 2.5 either way (the confidence search's spread starts) or MWA moved:
    // such refits crawl for five rounds and more. With a goal they can reach
    // (any chi-square, far above their end) they run exactly as without one;
    // with one they cannot (below the best fit's chi-square, which no refit
    // with a parameter held comes under), a refit ends as without one or is
    // given up at the end of an earlier round, once even four times its pace
    // could not take it there.
    const auto fits = kv::HardFits();
    const auto f = std::find_if(fits.begin(), fits.end(), [](const kv::HardFit& h) { return h.model == 10; });
    ASSERT_NE(f, fits.end());
    kv::FitHardFit(*f);
    ASSERT_TRUE(kv::TheLastFit()->fit.converged);
    const kv::SearchFit best = kv::SearchFitOf(*kv::TheLastFit());
    const int b = kv::gNumSets * kv::gParPerSet;
    struct Run {
        bool gaveUp = false;
        int iterations = 0;
        double chi = 0.0;
        kv::Array<double> a;
    };
    const auto refit = [&](int moved, double by, double goal) {
        kv::SearchFit fit = best;
        fit.a(b + 5) += 2.0;
        fit.problem.ia(b + 5) = 0;
        fit.a(b + moved) += by;
        fit.giveUpAbove = goal;
        Run r;
        kv::gFitRunning = true;
        try {
            kv::SearchRefit(fit, r.iterations);
        } catch (const kv::FitNotConverged& e) {
            r.gaveUp = true;
            r.iterations = e.iterations();
        }
        kv::gFitRunning = false;
        r.chi = fit.chiSq;
        r.a = fit.a;
        return r;
    };
    int givenUp = 0;
    for (const int moved : {1, 4})  // MWA, ln Ks
    for (const double by : {2.5, -2.5}) {
        SCOPED_TRACE(std::to_string(moved) + " moved by " + std::to_string(by));
        const Run free = refit(moved, by, 0.0);
        const Run reachable = refit(moved, by, 1e300);
        EXPECT_EQ(reachable.gaveUp, free.gaveUp);
        EXPECT_EQ(reachable.iterations, free.iterations);
        EXPECT_EQ(reachable.chi, free.chi);
        EXPECT_EQ(reachable.a, free.a);
        const Run unreachable = refit(moved, by, 0.5 * best.chiSq);
        if (unreachable.gaveUp && unreachable.iterations < free.iterations) {
            ++givenUp;
            EXPECT_GE(unreachable.iterations, 2 * kv::kRefitRound);
            EXPECT_EQ(unreachable.iterations % kv::kRefitRound, 0);
        } else {
            EXPECT_EQ(unreachable.gaveUp, free.gaveUp);
            EXPECT_EQ(unreachable.iterations, free.iterations);
            EXPECT_EQ(unreachable.chi, free.chi);
        }
    }
    EXPECT_GE(givenUp, 2);
}
