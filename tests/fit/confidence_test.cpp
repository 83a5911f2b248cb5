// The confidence-limit search on chi-square surfaces known in closed form.
//
// The refit is replaced by a surface: with global parameter p held at x,
// chi2(x) = chisqMin * (1 + ((x - best_p) / s_p)^2), so the criterion
// chi2 = chisqMin * ratio is met exactly at best_p +- s_p * sqrt(ratio - 1).
// Choosing s_p from the ratio puts the limits at best_p +- width_p.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "tests/fit/text_shape.h"
#include "tests/support/kv_test.h"
#include "tests/support/shared_fit.h"
#include "fit/last_fit.h"

namespace {

using kv::ConfidenceEnd;

// F(97, 97, 0.9546) and 1 + (3/97) F(3, 97, 0.9546) by the closed-form
// approximation, computed independently (double precision, outside C++).
constexpr double kRatioSame = 1.4123399897063298;
constexpr double kRatioParm = 1.0908262488991036;
constexpr double kChisqMin = 2.5;

struct Surface {
    double best;
    double width;  // distance of each limit from best
};

class ConfidenceTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::ResetFitState();
        kv::hooks().setLogStatus = [this](const std::string& s) { status.push_back(s); };
        // One fit set of model 3 (five globals): offset and ln c of the set,
        // then the globals in elements 3..7; elements 3 and 5 free.
        kv::gFitModel = 3;
        kv::gNumSets = 1;
        kv::gParPerSet = 2;
        kv::gMA = 7;
        kv::gA.ReDim(1, 7);
        kv::gIA.ReDim(1, 7);
        const double values[] = {0.01, -0.5, 12000.0, 2.0, 3.0, -4.0, 5.0};
        const int free[] = {0, 1, 1, 0, 1, 0, 0};
        for (int i = 1; i <= 7; ++i) {
            kv::gA(i) = values[i - 1];
            kv::gIA(i) = free[i - 1];
        }
        kv::gNumPoints = 100;
        kv::gChiSq = kChisqMin;
        kv::gCovar.ReDim(1, 7, 1, 7);
        for (int i = 1; i <= 7; ++i) kv::gCovar(i, i) = 0.5 * i;
        kv::gCovarSingular = false;
        kv::KeepSharedFitAsLast();
        // LnK1's limits 3.0 +- 0.250049: every value within the bisection
        // tolerance inside them shows as 2.7500 and 3.2500.
        surfaces = {{3, {12000.0, 1000.0}}, {5, {3.0, 0.250049}}};
        savedA = kv::gA;
        savedIA = kv::gIA;
        savedCovar = kv::gCovar;
    }

    // The parameter held by the search in the fit being refitted (a global
    // one whose flag is 0 but was 1).
    int HeldParameter() const
    {
        for (int p = 3; p <= 7; ++p) {
            if (current->problem.ia(p) == 0 && savedIA(p) != 0) return p;
        }
        return 0;
    }

    // The refit: sets the chi-square from the surface of the held parameter,
    // moves the other parameters and scribbles over the covariance as a real
    // refit would.
    kv::RefitFn Refit()
    {
        return [this](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ++refits;
            // The search works on its own copy: the fit's result stays as it is.
            sharedUntouched = sharedUntouched && kv::gA == savedA && kv::gIA == savedIA && kv::gChiSq == kChisqMin;
            const int p = HeldParameter();
            trials.push_back(fit.a(p));
            if (onRefit) onRefit(refits);
            const Surface s = surfaces.at(p);
            const double scale = s.width / std::sqrt(ratio - 1.0);
            const double u = (fit.a(p) - s.best) / scale;
            fit.chiSq = kv::Mul(kChisqMin, kv::Add(1.0, u * u));
            fit.a(1) += 1.0;
            fit.covar.ReDim(1, 7, 1, 7);
            fit.covar(p, p) = 0.0;
            fit.lm.covarSingular = true;
            iterations = kv::gFitRunning ? 4 : 0;
        };
    }

    kv::ConfidenceChoices Choices(std::vector<int> tickedGlobals) const
    {
        kv::ConfidenceChoices c;
        c.percent = 95.46;
        c.names = {"Buoyant MW", "N1", "LnK1", "N2", "LnK2"};
        for (int k : tickedGlobals) c.ticked[static_cast<std::size_t>(k - 1)] = true;
        return c;
    }

    void ExpectFitStateRestored()
    {
        EXPECT_EQ(kv::gA, savedA);
        EXPECT_EQ(kv::gIA, savedIA);
        EXPECT_EQ(kv::gChiSq, kChisqMin);
        EXPECT_EQ(kv::gCovar, savedCovar);
        EXPECT_FALSE(kv::gCovarSingular);
        EXPECT_TRUE(sharedUntouched);
        EXPECT_FALSE(kv::gFitRunning);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), " ");
        EXPECT_FALSE(kv::FitBusy());
    }

    // A refit on LnK1's surface: below the best value the parabola of limit
    // 2.75, above it `rise(fit)` margins (which may mark the solution's
    // basin in the fit's other parameters).
    kv::RefitFn LnK1Surface(const std::function<double(kv::SearchFit&)>& rise)
    {
        return [this, rise](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ASSERT_EQ(HeldParameter(), 5);
            const double x = fit.a(5);
            const double r = x < 3.0 ? std::pow((x - 3.0) / 0.25, 2) : rise(fit);
            fit.chiSq = kChisqMin * (1.0 + r * (ratio - 1.0));
            iterations = 4;
        };
    }

    // LnK1's limits calculated with `refit`: the lower one the parabola's,
    // 2.75, and the upper one `upper` within `tolerance`.
    void ExpectLnK1Limits(const kv::RefitFn& refit, double upper, double tolerance)
    {
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_TRUE(limits[0].lower && limits[0].upper);
        EXPECT_NEAR(*limits[0].lower, 2.75, 1e-3);
        EXPECT_NEAR(*limits[0].upper, upper, tolerance);
        ExpectFitStateRestored();
    }

    // Refits of each stage of parameter p's search in the order the
    // calculation makes them (the upper side's bracketing and bisection, then
    // the lower side's), counted on a trial run; the fit state is put back
    // afterwards.
    struct Stages {
        int upBracket = 0, upBisection = 0, lowBracket = 0, lowBisection = 0;
    };
    Stages StageSizes(int p)
    {
        kv::gFitRunning = true;
        Stages st;
        for (const int dir : {+1, -1}) {
            refits = 0;
            kv::LimitSearch search(kv::SearchFitFromSharedState(), kChisqMin, ratio, p, dir, Refit());
            const kv::BracketSide side = kv::BRACKETCI(search);
            const int bracket = refits;
            kv::RTBIS(search, side);
            (dir > 0 ? st.upBracket : st.lowBracket) = bracket;
            (dir > 0 ? st.upBisection : st.lowBisection) = refits - bracket;
        }
        kv::gA = savedA;
        kv::gIA = savedIA;
        kv::gChiSq = kChisqMin;
        kv::gCovar = savedCovar;
        kv::gCovarSingular = false;
        kv::gFitRunning = false;
        refits = 0;
        trials.clear();
        log.clear();
        return st;
    }

    // The routines called alone run as inside a calculation.
    void Running() { kv::gFitRunning = true; }

    // One side's search of parameter p on a copy of the fit.
    kv::LimitSearch Search(int p, int dir, const kv::RefitFn& refit)
    {
        return kv::LimitSearch(kv::SearchFitFromSharedState(), kChisqMin, ratio, p, dir, refit);
    }

    // Log lines from the first report line on (after the two ratio lines).
    std::vector<std::string> Body() const { return {log.begin() + 2, log.end()}; }

    double ratio = kRatioSame;
    std::map<int, Surface> surfaces;
    std::vector<std::string> status;
    std::vector<double> trials;
    std::function<void(int)> onRefit;
    int refits = 0;
    kv::SearchFit* current = nullptr;  // the fit of the refit under way
    bool sharedUntouched = true;
    kv::Array<double> savedA;
    kv::Array<int> savedIA;
    kv::Array2<double> savedCovar;
};

// A side bracketed at x with chi-square chi, from LnK1's best value 3.0.
kv::BracketSide Bracketed(double x, double chi)
{
    kv::BracketSide side;
    side.bracketed = true;
    side.x = x;
    side.chi = chi;
    side.xInside = 3.0;
    return side;
}

// The line of a side of LnK1 that was not bracketed.
std::string NotBracketed(const char* side)
{
    return std::string("Root must be bracketed for bisection. LnK1, ") + side +
           " side: the profile stays under the criterion within the search range, so the " + side +
           " limit is not found.";
}

// Below one second the time has no digit before the point (".25 secs").
bool IsTimeLine(const std::string& s)
{
    return kvtest::MatchesShape(s, "\r\nCalcCI Time: *.## secs\r\n") &&
           s.find_first_not_of("0123456789", 15) == s.find('.');
}

TEST_F(ConfidenceTest, ReportsBothLimitsOfTwoParametersInTheirOrder)
{
    // The second parameter starts from the fitted values, not from the last
    // refit of the first.
    std::vector<double> startOfSecond;
    onRefit = [&](int) {
        if (HeldParameter() == 5 && startOfSecond.empty()) startOfSecond = {current->a(1), current->a(3)};
    };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1, 3}), Refit()), ConfidenceEnd::Done);
    EXPECT_EQ(startOfSecond, (std::vector<double>{savedA(1), savedA(3)}));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "\r\nVariance Ratio at the 95.46% confidence level:");
    EXPECT_EQ(log[1], "F(NDF,NDF,1-P) = 1.4123");
    // The limits lie within the bisection tolerance inside 11000 and 13000,
    // and inside 2.749951 and 3.250049.
    EXPECT_EQ(log[2], "Buoyant MW = 1.200E+4 [1.100E+4,1.300E+4]");
    EXPECT_EQ(log[3], "LnK1 = 3.0000 [2.7500,3.2500]");
    EXPECT_TRUE(IsTimeLine(log[4])) << log[4];
    EXPECT_EQ(status.front(), "Click anywhere in log window to halt calculation.");
    EXPECT_NEAR(kv::gFRatio(0), kRatioSame, 1e-12);
    EXPECT_NEAR(kv::gFRatio(1), kRatioParm, 1e-12);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, TheProgressNamesTheSideSearchedAndTheValueRefitted)
{
    // Beside the status text: the side being searched, in the report's
    // order, the value each refit holds as it starts, and the sides done;
    // nothing once the calculation has ended, however it ends.
    std::vector<std::string> progress;
    kv::hooks().setLogProgress = [&](const std::string& s) { progress.push_back(s); };
    struct Seen {
        int p;
        double x;
        std::string shown;
    };
    std::vector<Seen> seen;
    onRefit = [&](int) {
        const int p = HeldParameter();
        seen.push_back({p, current->a(p), progress.empty() ? "" : progress.back()});
    };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1, 3}), Refit(), nullptr, 1), ConfidenceEnd::Done);
    ASSERT_FALSE(seen.empty());
    std::vector<std::string> sides;
    for (const Seen& s : seen) {
        const double best = s.p == 3 ? 12000.0 : 3.0;
        const std::string side = std::string(s.p == 3 ? "Buoyant MW" : "LnK1") + ", " +
                                 (s.x > best ? "upper" : "lower") + " limit";
        if (sides.empty() || sides.back() != side) sides.push_back(side);
        EXPECT_EQ(s.shown, side + ": refitting at " + kv::FormatForDisplay(s.x) + " (" +
                               std::to_string(sides.size() - 1) + " of 4 sides done)");
    }
    EXPECT_EQ(sides, (std::vector<std::string>{"Buoyant MW, upper limit", "Buoyant MW, lower limit",
                                               "LnK1, upper limit", "LnK1, lower limit"}));
    EXPECT_EQ(progress.back(), "");

    // Halted in the middle, and ended by an error: cleared all the same.
    for (const bool halt : {true, false}) {
        progress.clear();
        onRefit = [&](int n) {
            if (n < 5) return;
            if (halt) kv::gFitRunning = false;
            else throw kv::RuntimeError(6, "Overflow");
        };
        refits = 0;
        kv::CalcConfidenceIntervals(Choices({1, 3}), Refit(), nullptr, 1);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), "") << halt;
    }
}

TEST_F(ConfidenceTest, SecondCriterionAndLevelWithOneDecimal)
{
    ratio = kRatioParm;
    kv::ConfidenceChoices c = Choices({3});
    c.sameDegreesRatio = false;
    c.percent = 90.0;
    EXPECT_EQ(kv::CalcConfidenceIntervals(c, Refit()), ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "\r\nVariance Ratio at the 90.0% confidence level:");
    EXPECT_EQ(log[1], "1 + (Nparm/NDF)*F(Nparm,NDF,1-P) = 1.0709");
    EXPECT_TRUE(kvtest::MatchesShape(log[2], "LnK1 = 3.0000 [2.####,3.####]")) << log[2];
    EXPECT_TRUE(IsTimeLine(log[3])) << log[3];
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, LimitsAgreeWithTheSurfaceToTheBisectionTolerance)
{
    Running();
    for (const double r : {kRatioSame, kRatioParm}) {
        ratio = r;
        kv::LimitSearch upper = Search(3, +1, Refit()), lower = Search(3, -1, Refit());
        const kv::BracketSide high = kv::BRACKETCI(upper), low_ = kv::BRACKETCI(lower);
        ASSERT_TRUE(high.bracketed && low_.bracketed && !high.failed && !low_.failed);
        const kv::Bisection up = kv::RTBIS(upper, high);
        const kv::Bisection low = kv::RTBIS(lower, low_);
        ASSERT_TRUE(up.limit && low.limit);
        // The limit is the last trial inside the criterion, and the halving
        // stops once the step is below 3e-5 of the trial value: it lies
        // inside, within 2 * 3e-5 * |limit| of the exact root.
        EXPECT_LE(*up.limit, 13000.0);
        EXPECT_GE(*up.limit, 13000.0 * (1 - 6e-5));
        EXPECT_GE(*low.limit, 11000.0);
        EXPECT_LE(*low.limit, 11000.0 * (1 + 6e-5));
        kv::gA = savedA;
        kv::gIA = savedIA;
    }
}

TEST_F(ConfidenceTest, BracketStartsThreePerMilleAwayAndGrowsItsSteps)
{
    Running();
    // Best value 2.0: first trials 2.006 and 1.994; a negative best value
    // moves upward towards 0. A wide surface takes several steps per side.
    struct Case {
        double best;
        double firstUp;
        double secondUp;
        double firstDown;
    };
    const double f = 1.003 - 1.0;
    const Case cases[] = {
        {2.0, 2.006, 2.006 + 2.006 * f, 1.994},
        {-4.0, -3.988, -3.988 + 3.988 * f, -4.012},
    };
    for (const Case& c : cases) {
        trials.clear();
        kv::gA(5) = c.best;
        surfaces[5] = {c.best, std::fabs(c.best) * 0.1};
        savedA(5) = c.best;
        kv::LimitSearch upper = Search(5, +1, Refit()), lower = Search(5, -1, Refit());
        const kv::BracketSide high = kv::BRACKETCI(upper), low = kv::BRACKETCI(lower);
        ASSERT_GE(trials.size(), 4u);
        EXPECT_DOUBLE_EQ(trials[0], c.firstUp);
        EXPECT_DOUBLE_EQ(trials[1], c.secondUp);
        // The downward side begins after the last upward refit.
        const auto firstDown = std::find_if(trials.begin(), trials.end(), [&](double x) { return x < c.best; });
        ASSERT_NE(firstDown, trials.end());
        EXPECT_DOUBLE_EQ(*firstDown, c.firstDown);
        EXPECT_TRUE(high.bracketed && low.bracketed);
        EXPECT_GT(high.x, c.best + std::fabs(c.best) * 0.1);
        EXPECT_LT(low.x, c.best - std::fabs(c.best) * 0.1);
        // The last trial inside the criterion before each bracketing value.
        EXPECT_LT(high.xInside, high.x);
        EXPECT_GT(low.xInside, low.x);
    }
}

TEST_F(ConfidenceTest, FirstRefitPassingKeepsTheFirstTrialValue)
{
    Running();
    surfaces[5] = {3.0, 0.001};
    kv::LimitSearch upper = Search(5, +1, Refit());
    const kv::BracketSide high = kv::BRACKETCI(upper);
    EXPECT_DOUBLE_EQ(high.x, 3.0 + 3.0 * (1.003 - 1.0));
    EXPECT_EQ(high.xInside, 3.0);
    EXPECT_GT(high.chi, kChisqMin * ratio);
    // Its chi-square jumps by more than the criterion from the best fit's:
    // the refits after the first follow the profile towards it from the best
    // fit, never beyond it.
    ASSERT_GE(trials.size(), 2u);
    EXPECT_EQ(trials.front(), high.x);
    for (const double x : trials) {
        EXPECT_GT(x, 3.0);
        EXPECT_LE(x, high.x);
    }
}

TEST_F(ConfidenceTest, SidesThatCannotBeBracketedAreReportedNotFound)
{
    // A surface that rises too slowly ever to pass the criterion (by the
    // same small amount at each new trial value, so it never looks level).
    // Best value 0: relative steps never move it (no refit at all). 1e-200:
    // 30 trial values per side stay finite. 3.0: the steps grow doubly
    // exponentially and leave the double range before the 30th trial. The
    // middle of every step longer than twice the way out to it is refitted
    // too (a barrier might lie there), at most one value more a step.
    // Each side says where it stopped and why.
    struct Case {
        double best;
        const char* shown;
        std::size_t minTrials, maxTrials;
        const char* why[2];  // the start of each side's line, upper and lower
    };
    const Case cases[] = {
        {0.0,
         "0.0000",
         0,
         0,
         {"The best value is 0, which relative steps never move: ",
          "The best value is 0, which relative steps never move: "}},
        // Downward the 30th trial is the last value within range.
        {1e-200, "1.000E-200", 60, 120, {"The profile stays under the criterion up to ", "The trial value after "}},
        {3.0, "3.0000", 2, 118, {"The trial value after ", "The trial value after "}},
    };
    for (const Case& c : cases) {
        log.clear();
        refits = 0;
        kv::gA = savedA;
        kv::gA(5) = c.best;
        savedA = kv::gA;
        kv::KeepSharedFitAsLast();
        surfaces[5] = {c.best, 1e300};
        onRefit = [](int) {};
        std::set<double> values;
        const kv::RefitFn flat = [&](kv::SearchFit& fit, int& iterations) {
            ++refits;
            values.insert(fit.a(5));
            fit.chiSq = kChisqMin * (1.0 + 1e-4 * static_cast<double>(values.size()));
            iterations = 3;
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), flat), ConfidenceEnd::Done);
        // Each side named, and what it means.
        const std::vector<std::string> expected = {
            NotBracketed("upper"),
            NotBracketed("lower"),
            std::string("LnK1 = ") + c.shown + " [not found,not found]",
        };
        ASSERT_EQ(log.size(), 8u);
        for (int k = 0; k < 2; ++k) {
            const std::string& line = log[static_cast<std::size_t>(2 + k)];
            EXPECT_EQ(line.rfind(c.why[k], 0), 0u) << line;
            const std::string end = std::string(": the ") + (k == 0 ? "upper" : "lower") + " limit is not searched further.";
            EXPECT_EQ(line.substr(line.size() - end.size()), end);
        }
        EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.begin() + 7), expected);
        EXPECT_GE(values.size(), c.minTrials);
        EXPECT_LE(values.size(), c.maxTrials);
        // Every trial but the first of a side is refitted from two starts.
        EXPECT_LE(refits, 2 * static_cast<int>(values.size()));
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, AProfileThatLevelsOffEndsItsSideNotFound)
{
    // The chi-square rises towards a level below the criterion and stays
    // there: once two steps, each larger than the last, have left it as it
    // was, further trials would only show rounding. A refit that cannot be
    // computed beyond a level stretch ends the side the same way; so does a
    // trial beyond a level step whose first two starts end far apart (where
    // the model's terms all but cancel, refits lose the precision of doubles
    // and no longer find their minimum), however high they end.
    // Where the starts agree, a rise beyond the level is a limit like any
    // other.
    struct Case {
        const char* what;
        double failFrom;   // held values this far from 3 cannot be computed
        double apartFrom;  // refits this far from 3 end apart: high from the best fit, above the criterion from a trial
        double riseFrom;   // refits this far from 3 pass the criterion from every start
        std::vector<std::string> lines;  // before the report line
        std::optional<double> lower, upper;
    };
    const std::string upper = NotBracketed("upper"), lower = NotBracketed("lower");
    const Case cases[] = {
        {"level",
         1e300,
         1e300,
         1e300,
         {"The profile levels off below the criterion at 3.2023: the upper limit is not searched further.",
          "The profile levels off below the criterion at 2.7483: the lower limit is not searched further.", upper,
          lower},
         {},
         {}},
        {"level, then the model overflows",
         1.0,
         1e300,
         1e300,
         {"The profile levels off below the criterion at 3.2023: the upper limit is not searched further.",
          "The profile levels off below the criterion at 2.7483: the lower limit is not searched further.", upper,
          lower},
         {},
         {}},
        // The first trials this far out: 3.2023 upward (the step before
        // moved the chi-square by 2e-5 of the best fit's) and 2.8355 downward
        // (1.4e-4).
        {"level, then the refits end apart",
         1e300,
         0.15,
         1e300,
         {"The refits at 3.2023 end apart from start to start beyond a level profile: the upper limit is not "
          "searched further.",
          "The refits at 2.8355 end apart from start to start beyond a level profile: the lower limit is not "
          "searched further.",
          upper, lower},
         {},
         {}},
        {"level, then a rise", 1e300, 1e300, 0.15, {}, 2.85, 3.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::set<double> values;
        const kv::RefitFn level = [&](kv::SearchFit& fit, int& iterations) {
            const double x = fit.a(5), d = std::fabs(x - 3.0);
            const bool fromBest = fit.a(1) == savedA(1);
            values.insert(x);
            if (d >= c.failFrom) kv::Raise(kv::err::Overflow);
            fit.chiSq = kChisqMin * (1.0 + 0.1 * (1.0 - std::exp(-d * 100.0)));
            if (d >= c.apartFrom) fit.chiSq = kChisqMin * (fromBest ? 100.0 : 2.0);
            if (d >= c.riseFrom) fit.chiSq = kChisqMin * 2.0;
            fit.a(1) = savedA(1) + 1.0;
            iterations = 3;
        };
        std::vector<kv::ConfidenceLimits> limits;
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), level, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_EQ(limits[0].lower.has_value(), c.lower.has_value());
        EXPECT_EQ(limits[0].upper.has_value(), c.upper.has_value());
        if (c.lower && limits[0].lower) {
            EXPECT_NEAR(*limits[0].lower, *c.lower, 1e-4);
        }
        if (c.upper && limits[0].upper) {
            EXPECT_NEAR(*limits[0].upper, *c.upper, 1e-4);
        }
        std::vector<std::string> body = Body();
        ASSERT_EQ(body.size(), c.lines.size() + 2);  // the lines, the report line, the break before the time line
        body.resize(c.lines.size());
        EXPECT_EQ(body, c.lines);
        if (!c.lower) {
            EXPECT_EQ(Body()[c.lines.size()], "LnK1 = 3.0000 [not found,not found]");
            // It stopped well before the 30 trials of each side.
            EXPECT_LT(values.size(), 45u);
        }
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, EveryTrialIsContinuedAndRefittedFromTheBestFitWhereItPassesTheCriterion)
{
    // The fake refit moves element 1 as a real one moves the others. Every
    // trial value but the first of a side is refitted from the solution of a
    // trial refitted before it on that side; from the fitted values with
    // only the held parameter moved where that is the first of its side or
    // passes the criterion (on the surface nothing else looks suspect), and
    // at the inside neighbour of such a trial once, before the trial counts
    // as outside; nowhere else: a refit inside the criterion shows the trial
    // inside. A trial that passes the criterion from a nearest trial outside
    // it is followed from its inside neighbour too. The first few trials
    // outside are refitted besides from the fitted values with the molar
    // mass four times and a quarter as large (the spread starts).
    struct Start {
        double x, a1, mw;  // held value, element 1 and the molar mass at the start
    };
    std::vector<Start> starts;
    onRefit = [&](int) { starts.push_back({current->a(5), current->a(1), current->a(3)}); };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), Refit()), ConfidenceEnd::Done);
    ASSERT_GT(refits, 10);
    std::map<double, std::pair<int, int>> byValue;  // held value -> (from the best fit, from another trial)
    std::map<double, int> spread;                   // held value -> refits from the spread starts
    for (const Start& st : starts) {
        if (st.a1 == savedA(1) && st.mw != savedA(3))
            ++spread[st.x];
        else
            ++(st.a1 == savedA(1) ? byValue[st.x].first : byValue[st.x].second);
    }
    ASSERT_EQ(spread.size(), 2u * kv::LimitSearch::kSpreadTrials);
    for (const auto& [x, n] : spread) {
        EXPECT_GT(std::fabs(x - 3.0), 0.250049) << x;
        EXPECT_EQ(n, 2) << x;
    }
    int firstOfSide = 0, outside = 0, neighbours = 0, followedTwice = 0;
    for (const auto& [x, n] : byValue) {
        const bool beyond = std::fabs(x - 3.0) > 0.250049;
        if (n.second == 0) {
            ++firstOfSide;
            EXPECT_EQ(n.first, 1) << x;
        } else {
            EXPECT_LE(n.second, beyond ? 2 : 1) << x;
            followedTwice += n.second == 2;
            if (beyond)
                EXPECT_EQ(n.first, 1) << x;
            else
                EXPECT_LE(n.first, 1) << x;
            neighbours += !beyond && n.first == 1;
        }
        outside += beyond;
    }
    EXPECT_EQ(firstOfSide, 2);
    EXPECT_GE(outside, 4);
    EXPECT_GE(followedTwice, 1);
    EXPECT_GE(neighbours, 2);
    EXPECT_LE(neighbours, outside);
    EXPECT_EQ(log[2], "LnK1 = 3.0000 [2.7500,3.2500]");
}

TEST_F(ConfidenceTest, ASecondBasinFoundOnlyFromAnotherConstantMovedFarSetsTheLimits)
{
    // Two basins over the molar mass: the best fit's (LnK1 at 3, limits
    // 12000 +- 1000) and a wider one whose solutions have LnK1 at 6 (limits
    // 12000 +- 1500), as low as the first at the best value and lower
    // everywhere else. A refit stays in the basin its start lies in; only a
    // start with LnK1 moved far from the best fit's, by 2 or more, enters
    // the second. Refits from the best fit or along the profile alone give
    // 11000 and 13000; the limits are the second basin's, and only the first
    // few trials of a side that would count as outside are refitted from such
    // starts.
    const auto chiAt = [&](double x, double width) {
        const double u = (x - 12000.0) / (width / std::sqrt(ratio - 1.0));
        return kChisqMin * (1.0 + u * u);
    };
    int spreadStarts = 0;
    const kv::RefitFn twoBasins = [&](kv::SearchFit& fit, int& iterations) {
        current = &fit;
        ASSERT_EQ(HeldParameter(), 3);
        const double lnK = fit.a(5);
        spreadStarts += lnK == 3.0 + kv::LimitSearch::kSpreadLnK || lnK == 3.0 - kv::LimitSearch::kSpreadLnK;
        const bool second = std::fabs(lnK - 3.0) >= 2.0;
        fit.a(5) = second ? 6.0 : 3.0;
        fit.chiSq = chiAt(fit.a(3), second ? 1500.0 : 1000.0);
        iterations = 4;
    };
    std::vector<kv::ConfidenceLimits> limits;
    ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({1}), twoBasins, &limits), ConfidenceEnd::Done);
    ASSERT_EQ(limits.size(), 1u);
    ASSERT_TRUE(limits[0].lower && limits[0].upper);
    EXPECT_NEAR(*limits[0].lower, 10500.0, 1.0);
    EXPECT_NEAR(*limits[0].upper, 13500.0, 1.0);
    EXPECT_GE(spreadStarts, 2);
    EXPECT_LE(spreadStarts, 2 * 2 * kv::LimitSearch::kSpreadTrials);  // two starts a trial, two sides
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, ASecondBasinFoundOnlyFromAnotherMolarMassFourTimesAsLargeOrAQuarterSetsTheLimits)
{
    // Two basins over LnK1: the best fit's (the molar mass near 12000,
    // limits 3 +- 0.25) and a wider one (limits 3 +- 0.4), as low as the
    // first at the best value and lower everywhere else, whose solutions have
    // a molar mass of 40000 or of 2000. A refit stays in the basin its start
    // lies in; only a start with the molar mass twice the best fit's or more,
    // or half of it or less, enters the second.
    const auto chiAt = [&](double x, double width) {
        const double u = (x - 3.0) / (width / std::sqrt(ratio - 1.0));
        return kChisqMin * (1.0 + u * u);
    };
    for (const double second : {40000.0, 2000.0}) {
        SCOPED_TRACE(second);
        int spreadStarts = 0;
        const kv::RefitFn twoBasins = [&](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ASSERT_EQ(HeldParameter(), 5);
            const double mw = fit.a(3);
            spreadStarts += mw == 12000.0 * kv::LimitSearch::kSpreadMass || mw == 12000.0 / kv::LimitSearch::kSpreadMass;
            const bool far = mw >= 24000.0 || mw <= 6000.0;
            const bool enters = second > 12000.0 ? mw >= 24000.0 : mw <= 6000.0;
            fit.a(3) = far && enters ? second : far ? 2.0 * 12000.0 * 12000.0 / second : 12000.0;
            fit.chiSq = chiAt(fit.a(5), fit.a(3) == second ? 0.4 : 0.25) * (far && !enters ? 3.0 : 1.0);
            iterations = 4;
        };
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({3}), twoBasins, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_TRUE(limits[0].lower && limits[0].upper);
        EXPECT_NEAR(*limits[0].lower, 2.6, 1e-3);
        EXPECT_NEAR(*limits[0].upper, 3.4, 1e-3);
        EXPECT_GE(spreadStarts, 2);
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, ABarrierBetweenTwoTrialsInsideIsTheFirstCrossing)
{
    // Upward, the profile rises to 0.6 of the criterion's margin at 6.6, then
    // over a tent between 6.6 and 9.0 whose top lies `peak` margins up, and
    // stays level at 0.2 margins beyond it; downward it is the parabola of
    // limit 2.75. The bracketing's trials 6.5073 and 9.5983 lie on either
    // side of the tent, both inside the criterion; the walk from the first
    // to the second, in short steps, finds a tent that passes the criterion,
    // whose first crossing is the limit. A tent that stays inside leaves the
    // side not found.
    const double margin = ratio - 1.0;
    double peak = 0.0;
    const auto rise = [&](double x) {
        if (x <= 3.0) return margin * std::pow((x - 3.0) / 0.25, 2);
        if (x <= 6.6) return 0.6 * margin * std::pow((x - 3.0) / 3.6, 2);
        if (x <= 7.8) return 0.6 * margin + (peak - 0.6) * margin * (x - 6.6) / 1.2;
        if (x <= 9.0) return peak * margin + (0.2 - peak) * margin * (x - 7.8) / 1.2;
        return 0.2 * margin;
    };
    const kv::RefitFn barrier = [&](kv::SearchFit& fit, int& iterations) {
        current = &fit;
        ASSERT_EQ(HeldParameter(), 5);
        fit.chiSq = kChisqMin * (1.0 + rise(fit.a(5)));
        iterations = 4;
    };
    struct Case {
        double peak;
        std::optional<double> upper;  // the tent's first crossing: 6.6 + 1.2 * 0.4 / (peak - 0.6)
    };
    for (const Case c : {Case{2.0, 6.6 + 1.2 * 0.4 / 1.4}, Case{3.0, 6.8}, Case{0.9, std::nullopt}}) {
        SCOPED_TRACE(c.peak);
        peak = c.peak;
        log.clear();
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({3}), barrier, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_TRUE(limits[0].lower);
        EXPECT_NEAR(*limits[0].lower, 2.75, 1e-3);
        ASSERT_EQ(limits[0].upper.has_value(), c.upper.has_value());
        if (c.upper) {
            EXPECT_NEAR(*limits[0].upper, *c.upper, 1e-3);
        }
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, ALongStepOverABarrierIsLookedInto)
{
    // Upward, the profile rises to 0.6 of the criterion's margin by 13 and
    // stays there but for a barrier between 60 and 110: up to `peak` margins
    // at 70, back down by 110. The bracketing steps from 41.2 to 153.0, a
    // step longer than twice the way out to it, both ends inside at the same
    // level; the middle of that step, 97.1, lies on the barrier's far side:
    // passing the criterion (peak 2) or above both ends without passing it
    // (peak 1.5), when the barrier's top is climbed to. The limit is the
    // barrier's first crossing, 60 + 10 * 0.4 / (peak - 0.6). Without the
    // barrier the side is not found.
    const double margin = ratio - 1.0;
    double peak = 0.0;
    const auto rise = [&](double x) {
        if (x <= 3.0) return std::pow((x - 3.0) / 0.25, 2);
        if (x <= 13.0) return 0.6 * (x - 3.0) / 10.0;
        if (x <= 60.0 || x >= 110.0) return 0.6;
        if (x <= 70.0) return 0.6 + (peak - 0.6) * (x - 60.0) / 10.0;
        return peak - (peak - 0.6) * (x - 70.0) / 40.0;
    };
    const kv::RefitFn barrier = [&](kv::SearchFit& fit, int& iterations) {
        current = &fit;
        fit.chiSq = kChisqMin * (1.0 + rise(fit.a(5)) * margin);
        iterations = 4;
    };
    for (const double p : {2.0, 1.5, 0.6}) {
        SCOPED_TRACE(p);
        peak = p;
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({3}), barrier, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_TRUE(limits[0].lower);
        EXPECT_NEAR(*limits[0].lower, 2.75, 1e-3);
        if (p > 1.0) {
            ASSERT_TRUE(limits[0].upper);
            EXPECT_NEAR(*limits[0].upper, 60.0 + 10.0 * 0.4 / (p - 0.6), 1e-2);
        } else {
            EXPECT_FALSE(limits[0].upper);
        }
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, TrialsOutsideInABasinAboveTheProfileAreTakenUpAgainAndAnIslandInsideIsNoLimit)
{
    // LnK1's profile upward: the best fit's basin (limit 3.25, then steeply
    // up to 3 margins beyond 3.30, or not) and, between 3.27 and 3.30, something
    // else, which every start there finds:
    // - an island that dips back inside the criterion (0.5 margins) and
    //   reaches no further: the first crossing, 3.25, is the limit (without
    //   the steep rise, the bisection's midpoint in the island, lower than
    //   its inside neighbour, is walked to from it, and the walk leaves a
    //   trial outside short of the island);
    // - the door to a second, wider basin (limit 3.6), which refits started
    //   from its solutions follow anywhere: the trials outside that the
    //   bracketing and its walks refitted in the first basin lie inside it,
    //   and the limit is 3.6. Without the steep rise the bracketing's end,
    //   3.3134, is refitted outside in the first basin, and no walk goes
    //   there; the bisection, narrowed down to it from inside the second
    //   basin, takes it up again, finds it inside and steps on beyond it.
    // The basin of a solution is marked in element 4 (N1, held).
    const double margin = ratio - 1.0;
    struct Case {
        const char* what;
        bool door;
        bool steep;
        double upper;
    };
    for (const Case c : {Case{"island", false, true, 3.25}, Case{"island, no walks", false, false, 3.25},
                         Case{"door", true, true, 3.6}, Case{"door, no walks", true, false, 3.6}}) {
        SCOPED_TRACE(c.what);
        const kv::RefitFn basins = [&](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ASSERT_EQ(HeldParameter(), 5);
            const double x = fit.a(5);
            const bool there = x >= 3.27 && x <= 3.30;
            double rise = 0.0;
            if (c.door && (there || fit.a(4) == 7.0)) {
                fit.a(4) = 7.0;
                rise = std::pow((x - 3.0) / 0.6, 2);
            } else if (there) {
                fit.a(4) = 9.0;
                rise = 0.5;
            } else {
                fit.a(4) = 2.0;
                rise = x > 3.30 && c.steep ? 3.0 : std::pow((x - 3.0) / 0.25, 2);
            }
            fit.chiSq = kChisqMin * (1.0 + rise * margin);
            iterations = 4;
        };
        ExpectLnK1Limits(basins, c.upper, 1e-3);
    }
}

TEST_F(ConfidenceTest, ATrialOutsideIsRefittedFromTheTrialInsideBeyondIt)
{
    // LnK1 upward: the best fit's basin rises as ((x - 3) / w)^2 margins and
    // ends at 8 (beyond it every refit lands in the other); a second basin,
    // from `from` on, lies `level` margins up and rises as ((x - from) / 20)^2
    // beyond it. Refits stay in the basin of their start where it exists:
    // followed from the best fit the profile passes the criterion in the
    // first basin (at 3 + w) while the second lies inside there; the
    // bracketing steps from 6.5073, inside the first, to 9.5983, inside the
    // second. The profile, the lower of the two, first crosses where the
    // second does (or where the first does, short of the second's start).
    // The basin of a solution is marked in element 4 (N1, held).
    struct Case {
        double w, from, level;
        double upper;
    };
    for (const Case c : {Case{4.0, 5.0, 0.3, 5.0 + 20.0 * std::sqrt(0.7)}, Case{4.0, 4.5, 0.6, 4.5 + 20.0 * std::sqrt(0.4)},
                         Case{1.5, 5.0, 0.3, 4.5}}) {
        SCOPED_TRACE(c.w);
        const kv::RefitFn basins = LnK1Surface([&](kv::SearchFit& fit) {
            const double x = fit.a(5);
            if ((fit.a(4) == 7.0 && x >= c.from) || x > 8.0) {
                fit.a(4) = 7.0;
                return c.level + std::pow((x - c.from) / 20.0, 2);
            }
            fit.a(4) = 2.0;
            return std::pow((x - 3.0) / c.w, 2);
        });
        ExpectLnK1Limits(basins, c.upper, 1e-3 * c.upper);
    }
}

TEST_F(ConfidenceTest, AnIslandIsOnlyWhereTheTrialOutsideStaysOutsideFromBothSides)
{
    // LnK1 upward, three basins: the best fit's, 0.5 (x - 3)^2 margins up
    // (crossing at 4.414); above it one well outside (2 margins), where the
    // trial at 3.6 was refitted first; and, from 3.8 on, a third, 0.3 +
    // 0.7 (x - 3.8) margins up (crossing at 4.8), which refits reach only
    // from the second. Element 4 (N1, held) marks the best fit's basin (2)
    // and the other two (9); a start drawn between marks counts by the
    // nearer one. While the trial at 3.6 is refitted, every start lands in
    // the second basin short of 3.7. The bisection of [3.4, 5] has its first
    // midpoint, 4.2, inside in the third basin, beyond the trial outside at
    // 3.6; refitted from 4.2 that trial stays outside (the third basin does
    // not reach it), but followed from the inside end it lies inside in the
    // best fit's basin: no island, and the limit is the crossing of the
    // profile, the lowest of the basins, at 4.8.
    Running();
    const double margin = ratio - 1.0;
    bool planting = true;
    const kv::RefitFn basins = [&](kv::SearchFit& fit, int& iterations) {
        current = &fit;
        ASSERT_EQ(HeldParameter(), 5);
        const double x = fit.a(5);
        const bool above = fit.a(4) > 5.5 || (planting && x > 3.0 && x < 3.7);
        fit.a(1) = savedA(1) + x;  // a solution of its own at every value
        double rise = 2.0;
        if (above && x >= 3.8) {
            fit.a(4) = 9.0;
            rise = 0.3 + 0.7 * (x - 3.8);
        } else if (above) {
            fit.a(4) = 9.0;
        } else {
            fit.a(4) = 2.0;
            rise = 0.5 * (x - 3.0) * (x - 3.0);
        }
        fit.chiSq = kChisqMin * (1.0 + rise * margin);
        iterations = 4;
    };
    kv::LimitSearch search = Search(5, +1, basins);
    const kv::LimitSearch::Outcome planted = search.Evaluate(3.6);
    ASSERT_EQ(planted.end, kv::LimitSearch::End::Done);
    ASSERT_TRUE(search.Outside(planted.chi));
    planting = false;
    const kv::LimitSearch::Outcome inside = search.Evaluate(3.4);
    ASSERT_EQ(inside.end, kv::LimitSearch::End::Done);
    ASSERT_NEAR(inside.chi, kChisqMin * (1.0 + 0.08 * margin), 1e-12);
    kv::BracketSide side = Bracketed(5.0, kChisqMin * (1.0 + 1.14 * margin));
    side.xInside = 3.4;
    side.chiInside = inside.chi;
    side.fromInside = true;
    const kv::Bisection b = kv::RTBIS(search, side);
    ASSERT_TRUE(b.limit);
    EXPECT_NEAR(*b.limit, 4.8, 1e-3);
}

TEST_F(ConfidenceTest, AWalksStepIntoAnotherBasinHoldsOnlyWithoutABarrierBetween)
{
    // LnK1 upward, two basins told apart by the molar mass (element 3, free):
    // the best fit's (12000) rises to 0.4 margins at 3.64 and over a barrier
    // to 1.6 at 3.70, where every refit lands in the other (3000), 0.15 +
    // 0.85 ((x - 3.7) / 0.5)^2 margins up (crossing at 4.2). The bracketing
    // steps from 3.4874, in the first basin, to 3.7657, lower, in the
    // second; the walk between them in growing steps reaches the second
    // basin in one step over the barrier, both ends inside. Its middle lies
    // on the barrier, so the step does not hold, and the walk climbs the
    // barrier: the limit is its crossing, 3.67 (without the middle, 4.2).
    const kv::RefitFn basins = LnK1Surface([](kv::SearchFit& fit) {
        const double x = fit.a(5);
        if (x >= 3.7) {
            fit.a(3) = 3000.0;
            return 0.15 + 0.85 * std::pow((x - 3.7) / 0.5, 2);
        }
        fit.a(3) = 12000.0;
        return x <= 3.64 ? 0.4 * std::pow((x - 3.0) / 0.64, 2) : 0.4 + 20.0 * (x - 3.64);
    });
    ExpectLnK1Limits(basins, 3.67, 1e-3);
}

TEST_F(ConfidenceTest, AWalksStepOverWhichTheProfileFallsIsClimbedForThePeakBetween)
{
    // LnK1 upward, one basin: 0.9 margins at 3.488, a narrow peak of 1.5 at
    // 3.490 (first crossing 3.48833), down to 0.3 at 3.5 and up again beyond
    // (crossing at 4.253). The bracketing steps from 3.4874, inside, to
    // 3.7657, lower; the walk between them steps to 3.5048, lower again
    // (by 0.6 margins), over the peak, whose middle (3.4961) lies beyond it.
    // Going out the profile falls only past a peak: a step over which it
    // falls is climbed between its ends, and the limit is the peak's
    // crossing (without the climb, 4.253).
    const kv::RefitFn peak = LnK1Surface([](kv::SearchFit& fit) {
        const double x = fit.a(5);
        if (x <= 3.488) return 0.9 * std::pow((x - 3.0) / 0.488, 2);
        if (x <= 3.490) return 0.9 + 0.6 * (x - 3.488) / 0.002;
        if (x <= 3.492) return 1.5 - 0.6 * (x - 3.490) / 0.002;
        if (x <= 3.5) return 0.9 - 0.6 * (x - 3.492) / 0.008;
        return 0.3 + std::pow((x - 3.5) / 0.9, 2);
    });
    ExpectLnK1Limits(peak, 3.48833, 1e-4);
}

TEST_F(ConfidenceTest, AWalksStepOverWhichTheProfileBendsDownIsClimbedForThePeakBetween)
{
    // LnK1 upward, one basin, drawn through (x, margins): rising to 0.8 at
    // 3.5396 and 0.85 at 3.56, a narrow peak of 1.5 at 3.57 (first crossing
    // 3.562308), 0.9 at 3.6092, falling to 0.45 at 3.7657 and up again
    // beyond (crossing at 4.1365). The bracketing steps from 3.4874 to
    // 3.7657, lower; the walk between them steps from 3.5048 (0.6) and
    // 3.5396 (0.8) to 3.6092, where the line through the two passes the
    // criterion (1.2) and the refit does not (0.9): the profile bends down
    // between, as over a peak, and the step is climbed (without the climb,
    // 4.1365).
    const kv::RefitFn peak = LnK1Surface([](kv::SearchFit& fit) {
        static const std::vector<std::pair<double, double>> drawn = {
            {3.48741, 0.5}, {3.5048, 0.6}, {3.5396, 0.8},   {3.56, 0.85},
            {3.57, 1.5},    {3.58, 0.87},  {3.6092, 0.9},   {3.76569, 0.45}};
        const double x = fit.a(5);
        if (x <= drawn.front().first) return 0.5 * std::pow((x - 3.0) / 0.48741, 2);
        for (std::size_t k = 1; k < drawn.size(); ++k) {
            const auto& [x0, r0] = drawn[k - 1];
            const auto& [x1, r1] = drawn[k];
            if (x <= x1) return r0 + (r1 - r0) * (x - x0) / (x1 - x0);
        }
        return 0.45 + std::pow((x - 3.76569) / 0.5, 2);
    });
    ExpectLnK1Limits(peak, 3.562308, 1e-4);
}

TEST_F(ConfidenceTest, ARefitBelowTheFitIsReportedOnceWithItsValues)
{
    // LnK1 upward: the parabola of limit 3.25, less `dip` of the best
    // chi-square between 3.01 and 3.2 (the lower side is the parabola's).
    // A refit there reaches a lower chi-square than the fit: the fit did not
    // end at its lowest minimum, which the report says once after the
    // limits, with the values there; a dip no report shows says nothing.
    struct Case {
        double dip;
        bool said;
    };
    for (const Case c : {Case{0.05, true}, Case{0.6, true}, Case{1e-7, false}}) {
        SCOPED_TRACE(c.dip);
        log.clear();
        const kv::RefitFn dipped = LnK1Surface([&](kv::SearchFit& fit) {
            const double x = fit.a(5), r = std::pow((x - 3.0) / 0.25, 2);
            fit.a(3) = 12000.0 + 1000.0 * (x - 3.0);  // the other molar mass moves with it
            return x > 3.01 && x < 3.2 ? r - c.dip / (ratio - 1.0) : r;
        });
        ExpectLnK1Limits(dipped, 3.25, 1e-3);
        std::vector<std::string> said;
        for (const std::string& line : log)
            if (line.find("below the fit's") != std::string::npos) said.push_back(line);
        if (!c.said) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        const std::string& line = said.front();
        // After the parameter's line, before the time.
        const auto at = std::find(log.begin(), log.end(), line);
        EXPECT_EQ(std::prev(at)->rfind("LnK1 = 3", 0), 0u) << *std::prev(at);
        EXPECT_NE(std::next(at)->find("CalcCI Time"), std::string::npos);
        // Where, how low, and every free global there.
        const std::smatch m = [&] {
            std::smatch r;
            std::regex_search(line, r,
                              std::regex("with LnK1 held at ([0-9.]+) reached a chi-square of ([0-9.E+-]+), "
                                         "([0-9.E+-]+) % below the fit's 2\\.50000E\\+00: the fit did not end at "
                                         "its lowest minimum\\.\r\nThe values there: Buoyant MW = ([0-9.E+]+), LnK1 = "
                                         "([0-9.]+)\r\nRow 1: Baseline = ([-0-9.E+]+), Ref.Conc. = ([-0-9.E+]+)\r\nThe "
                                         "limits above are measured from the fit that was made"));
            return r;
        }();
        ASSERT_FALSE(m.empty()) << line;
        const double x = std::stod(m[1]), chi = std::stod(m[2]), percent = std::stod(m[3]);
        EXPECT_GT(x, 3.01);
        EXPECT_LT(x, 3.2);
        EXPECT_EQ(std::stod(m[5]), x);
        EXPECT_NEAR(std::stod(m[4]), 12000.0 + 1000.0 * (x - 3.0), 5.0);  // four digits, as the limits
        EXPECT_NEAR(chi, kChisqMin * (1.0 + std::pow((x - 3.0) / 0.25, 2) * (ratio - 1.0) - c.dip), 1e-5);
        EXPECT_NEAR(percent, 100.0 * (1.0 - chi / kChisqMin), 1e-3 * percent);
    }
}

TEST_F(ConfidenceTest, AContinuedRefitThatLooksSuspectIsRefittedFromTheBestFit)
{
    // The profile is the surface, and a refit from the fitted values finds
    // it; a refit continued from a trial on the upper side between 3.05 and
    // 3.15 goes wrong. Each wrong kind is refitted from the fitted values
    // too, and the limits stay the surface's.
    enum class Wrong { HighValley, GivesUp, Overflow, Below };
    struct Case {
        const char* what;
        Wrong wrong;
    };
    const Case cases[] = {
        {"into a valley beyond the criterion", Wrong::HighValley},
        {"gives up", Wrong::GivesUp},
        {"cannot be computed", Wrong::Overflow},
        // Inside the criterion but above the profile: no sign of trouble
        // there, but the next trial's refit, back on the profile, falls
        // below it.
        {"a little above the profile, then back", Wrong::Below},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        const kv::RefitFn surface = Refit();
        std::set<double> fromBest, wrong;
        const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
            const double x = fit.a(5);
            const bool best = fit.a(1) == savedA(1);
            if (best) fromBest.insert(x);
            surface(fit, iterations);
            if (best || x <= 3.05 || x >= 3.15) return;
            wrong.insert(x);
            switch (c.wrong) {
            case Wrong::HighValley: fit.chiSq = 50.0 * kChisqMin; return;
            case Wrong::GivesUp: throw kv::FitNotConverged(2000);
            case Wrong::Overflow: kv::Raise(kv::err::Overflow);
            case Wrong::Below: fit.chiSq *= 1.2; return;
            }
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit), ConfidenceEnd::Done);
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[2], "LnK1 = 3.0000 [2.7500,3.2500]");
        ASSERT_FALSE(wrong.empty());
        // The bracketing's trials in the window (3.0521, 3.0832, 3.1299; the
        // walks' refits on the way there start from a trial, never from the
        // fitted values).
        const auto window = std::count_if(fromBest.begin(), fromBest.end(), [](double x) { return x > 3.05 && x < 3.15; });
        if (c.wrong == Wrong::Below) {
            // Rising and inside, the wrong ones raise no doubt; a trial
            // beyond them whose continued refit fell below them is refitted
            // from the fitted values too.
            EXPECT_EQ(window, 0);
            EXPECT_NE(std::find_if(fromBest.begin(), fromBest.end(), [](double x) { return x >= 3.15 && x < 3.25; }),
                      fromBest.end());
        } else {
            EXPECT_GE(window, 3);
        }
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, TrialsWhoseRefitsWanderOffOrFail)
{
    // The profile is the surface; but a refit started from the fitted values
    // more than 0.05 away wanders into another valley, gives up or cannot be
    // computed, as a real refit far out may. Started from a neighbouring
    // trial's solution it follows the surface. Where even that fails (beyond
    // `failFrom`, every start), the trial is neither inside nor outside: the
    // search narrows the interval up to it and reports where the refits fail.
    enum class FarStart { HighValley, GivesUp, GivesUpInside, Overflow };
    struct Case {
        const char* what;
        FarStart far;
        double failFrom;   // held values of LnK1 from here up fail from every start
        const char* line;  // the report line
        const char* failure;  // the line before it, or nullptr
    };
    const Case cases[] = {
        {"another valley", FarStart::HighValley, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"gives up", FarStart::GivesUp, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"gives up inside the criterion", FarStart::GivesUpInside, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"overflow", FarStart::Overflow, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"every start fails inside the limit", FarStart::GivesUp, 3.1, "LnK1 = 3.0000 [2.7500,not found]",
         "The refits at 3.100# did not converge within 2000 iterations from any start: the upper limit is not found."},
        {"every start fails beyond the limit", FarStart::Overflow, 3.4, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        refits = 0;
        const kv::RefitFn surface = Refit();
        const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
            const double x = fit.a(5);
            const bool fromBest = fit.a(1) == savedA(1);
            if (x >= c.failFrom) throw kv::FitNotConverged(2000);
            if (fromBest && std::fabs(x - 3.0) > 0.05) {
                switch (c.far) {
                case FarStart::HighValley:
                    ++refits;
                    fit.chiSq = 50.0 * kChisqMin;
                    fit.a(1) += 1.0;
                    iterations = 7;
                    return;
                case FarStart::GivesUp: throw kv::FitNotConverged(2000);
                case FarStart::GivesUpInside: {
                    // Given up a little above the profile, which it cannot go below.
                    surface(fit, iterations);
                    throw kv::FitNotConverged(2000, fit.chiSq * 1.001);
                }
                case FarStart::Overflow: kv::Raise(kv::err::Overflow);
                }
            }
            surface(fit, iterations);
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit), ConfidenceEnd::Done);
        const std::vector<std::string> body = Body();
        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(body[body.size() - 2], c.line);
        if (c.failure) {
            ASSERT_GE(body.size(), 3u);
            EXPECT_TRUE(kvtest::MatchesShape(body[body.size() - 3], c.failure)) << body[body.size() - 3];
        } else {
            EXPECT_EQ(body.size(), 2u) << body[0];
        }
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, WalksFromTheLastTrialInsideDoNotRefitStepsThatFailedFromItBefore)
{
    // LnK1's profile is the surface up to its upper limit, 3.25, and beyond
    // it a level well above the criterion: every trial out there jumps from
    // the last trial inside and is walked to from it, and every step of
    // such a walk beyond 3.25 jumps too and is halved. The bisection's
    // midpoints out there each walk from that same trial; a step as far as
    // one that has failed from it already is halved without a refit.
    const kv::RefitFn surface = Refit();
    std::vector<double> beyond;  // the refitted values beyond the limit, in order
    int spread = 0;              // refits from the spread starts (not counted below)
    const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
        const bool fromSpread = fit.a(1) == savedA(1) && fit.a(3) != savedA(3);
        spread += fromSpread;
        surface(fit, iterations);
        const double x = fit.a(5);
        if (x > 3.25) {
            if (!fromSpread) beyond.push_back(x);
            fit.chiSq = kChisqMin * (1.0 + 3.0 * (ratio - 1.0));
        }
    };
    std::vector<kv::ConfidenceLimits> limits;
    ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit, &limits), ConfidenceEnd::Done);
    ASSERT_EQ(limits.size(), 1u);
    ASSERT_TRUE(limits[0].lower && limits[0].upper);
    EXPECT_NEAR(*limits[0].lower, 2.75, 1e-4);
    EXPECT_NEAR(*limits[0].upper, 3.25, 1e-4);
    // 68 refits out there, 125 in all; walks that refitted every step again
    // made 86 and 143 (from 3.25465, one walk went 3.25228, 3.25110,
    // 3.25051, 3.25021 before 3.25006, where the walk before it from the
    // same trial had failed at 3.25011 already).
    EXPECT_LE(beyond.size(), 68u);
    EXPECT_LE(refits - spread, 125);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, BisectionThatNeverGetsInsideReportsNotFound)
{
    // Every refit away from the best value lies beyond the criterion: both
    // sides are bracketed at their first trial, no halving gets inside, and
    // the limits would be the best value itself (a zero-width interval).
    const kv::RefitFn steep = [this](kv::SearchFit& fit, int& iterations) {
        ++refits;
        fit.chiSq = kChisqMin * 2.0;
        iterations = 3;
    };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), steep), ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "LnK1 = 3.0000 [not found,not found]");
    EXPECT_GT(refits, 2);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, ASearchWhoseRefitsIterateWithoutEndStopsAndSaysWhere)
{
    // Refits that each take many iterations, as those of a fit all but
    // degenerate do: a search ends once its refits have iterated
    // kMaxSearchIterations times in all, wherever it is, its limit not found,
    // and says where it stopped and what it knew; the other side and the
    // other parameter are still searched.
    const Stages st = StageSizes(5);
    constexpr long most = kv::LimitSearch::kMaxSearchIterations;
    struct Case {
        const char* what;
        long cost;  // iterations of each refit of LnK1's upper side
        const char* known;
    };
    const Case cases[] = {
        {"in the bracketing", most / 2, "the profile stays under the criterion up to 3.0180"},
        // Where the bisection has got to when the budget runs out depends on
        // how many refits each of its trials took; its inside end does not.
        {"in the bisection", most / (st.upBracket + 2), "the limit lies between 3.2351 and "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        int upperRefits = 0;
        const kv::RefitFn inner = Refit();
        const kv::RefitFn costly = [&](kv::SearchFit& fit, int& iterations) {
            inner(fit, iterations);
            if (HeldParameter() == 5 && fit.a(5) > 3.0) {
                ++upperRefits;
                iterations = static_cast<int>(c.cost);
            }
        };
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({1, 3}), costly, &limits), ConfidenceEnd::Done);
        // The budget is checked before each trial: the trial under way when
        // it runs out still ends, with its continued refit, its refit from
        // the inside neighbour and, where that looks suspect, its refits from
        // the best fit, and outside, from the two spread starts.
        EXPECT_LE(upperRefits, most / c.cost + 6);
        ASSERT_EQ(limits.size(), 2u);
        EXPECT_TRUE(limits[0].lower && limits[0].upper);
        EXPECT_FALSE(limits[1].upper);
        EXPECT_NEAR(*limits[1].lower, 2.75, 1e-3);
        const std::string said = "The search of the upper limit stops before ";
        const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; });
        ASSERT_NE(line, log.end());
        EXPECT_NE(line->find(c.known), std::string::npos) << *line;
        EXPECT_NE(line->find(" iterations, its most; "), std::string::npos) << *line;
        EXPECT_EQ(line->substr(line->size() - 29), "The upper limit is not found.");
        EXPECT_TRUE(std::find(log.begin(), log.end(), "LnK1 = 3.0000 [2.7500,not found]") != log.end());
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, RatioNotAboveOneIsNotBracketed)
{
    Running();
    // A bracket whose chi-square lies on the same side of the criterion as
    // the best fit: no refit, no limit, not bracketed (the report writes the
    // line, which names the parameter).
    const kv::BracketSide side = Bracketed(4.0, kChisqMin * 1.2);
    ratio = 1.3;
    kv::LimitSearch search = Search(5, +1, Refit());
    const kv::Bisection b = kv::RTBIS(search, side);
    EXPECT_FALSE(b.limit);
    EXPECT_TRUE(b.notBracketed);
    EXPECT_EQ(refits, 0);
    EXPECT_TRUE(search.bisectionLines.empty());
    ratio = 1.0;
    kv::LimitSearch one = Search(5, +1, Refit());
    const kv::Bisection r1 = kv::RTBIS(one, Bracketed(4.0, kChisqMin * 2));
    EXPECT_FALSE(r1.limit);
    EXPECT_TRUE(r1.notBracketed);
    EXPECT_EQ(refits, 0);
}

TEST_F(ConfidenceTest, TooManyBisectionsKeepsTheLastInsideValue)
{
    Running();
    // A bracketing value 1e15 away from a root near 3.25 needs some 65
    // halvings to reach 3e-5: after 40 the last inside value is returned.
    const kv::BracketSide side = Bracketed(1e15, kChisqMin * 1e6);
    kv::LimitSearch search = Search(5, +1, Refit());
    const kv::Bisection b = kv::RTBIS(search, side);
    EXPECT_EQ(search.bisectionLines, std::vector<std::string>{"too many bisections"});
    EXPECT_GE(refits, 40);
    ASSERT_TRUE(b.limit);
    EXPECT_GE(*b.limit, 3.0);
    EXPECT_LE(*b.limit, 3.25);
}

TEST_F(ConfidenceTest, HaltEndsWithTheHaltBlockAndRestoresTheFit)
{
    // The refits of LnK1: the upper side's bracketing and bisection, then
    // the lower side's. The halt comes during refit haltAt. A limit whose
    // search the halt ended is never shown as a limit: the line, written
    // whenever the halt came, shows the outermost value known inside the
    // criterion on a side not finished (a trial of its bracketing or a
    // midpoint of its bisection), marked, or only the mark where the side
    // knew none beyond the best value or never started.
    const Stages st = StageSizes(5);
    const int lowerBisection = st.upBracket + st.upBisection + st.lowBracket;
    const std::vector<std::string> halt = {std::string("\r\n") + std::string(40, '='),
                                           "** User Terminated Calculation of CIs **",
                                           std::string(40, '=') + "\r\n"};
    const char* const halfway = "LnK1 = 3.0000 [at most #.#### (not finished),3.2500]";
    struct Case {
        const char* what;
        int haltAt;
        const char* line;  // shape of the report line
        bool upperUnfinished;
        bool lowerKnown;  // a value inside shown on the lower side
    };
    const Case cases[] = {
        {"first bracketing refit", 1, "LnK1 = 3.0000 [not finished,not finished]", true, false},
        // The upper bracketing's last trial inside.
        {"first upper bisection refit", st.upBracket + 1,
         "LnK1 = 3.0000 [not finished,at least #.#### (not finished)]", true, false},
        {"first lower bracketing refit", st.upBracket + st.upBisection + 1, "LnK1 = 3.0000 [not finished,3.2500]",
         false, false},
        // The lower bracketing's last trial inside.
        {"first lower bisection refit", lowerBisection + 1, halfway, false, true},
        {"last lower bisection refit", lowerBisection + st.lowBisection, halfway, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        status.clear();
        refits = 0;
        onRefit = [&](int n) {
            if (n == c.haltAt) kv::gFitRunning = false;
        };
        std::vector<kv::ConfidenceLimits> limits;
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), Refit(), &limits), ConfidenceEnd::Halted);
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_TRUE(limits[0].lowerUnfinished);
        EXPECT_EQ(limits[0].upperUnfinished, c.upperUnfinished);
        if (!c.upperUnfinished) {
            EXPECT_NEAR(limits[0].upper.value_or(0.0), 3.25, 1e-4);
        }
        std::vector<std::string> body = Body();
        ASSERT_GE(body.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(body.end() - 3, body.end()), halt);
        body.resize(body.size() - 3);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_TRUE(kvtest::MatchesShape(body[0], c.line)) << body[0];
        // A value shown inside lies between the limit and the best value, as
        // the limits of the calculation show it.
        const std::size_t upperAt = body[0].find("at least ");
        if (upperAt != std::string::npos) {
            const double upperSoFar = std::stod(body[0].substr(upperAt + 9, 6));
            EXPECT_GE(upperSoFar, 3.0);
            EXPECT_LE(upperSoFar, 3.2501);
            ASSERT_TRUE(limits[0].upper);
            EXPECT_NEAR(*limits[0].upper, upperSoFar, 5e-5);
        }
        if (c.lowerKnown) {
            const double lowerSoFar = std::stod(body[0].substr(std::string("LnK1 = 3.0000 [at most ").size(), 6));
            EXPECT_GE(lowerSoFar, 2.7499);
            EXPECT_LE(lowerSoFar, 3.0);
            ASSERT_TRUE(limits[0].lower);
            EXPECT_NEAR(*limits[0].lower, lowerSoFar, 5e-5);
        } else {
            EXPECT_FALSE(limits[0].lower);
        }
        ExpectFitStateRestored();
    }
}

// Halted at the first refit of the first of two parameters: the line of each
// is written, with what its sides reached (nothing beyond the best value),
// before the halt block; the second's searches never started.
TEST_F(ConfidenceTest, AHaltWritesTheLineOfEveryParameterTicked)
{
    onRefit = [&](int n) {
        if (n == 1) kv::gFitRunning = false;
    };
    std::vector<kv::ConfidenceLimits> limits;
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1, 3}), Refit(), &limits), ConfidenceEnd::Halted);
    EXPECT_EQ(refits, 1);
    const std::vector<std::string> body = Body();
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(body[0], "Buoyant MW = 1.200E+4 [not finished,not finished]");
    EXPECT_EQ(body[1], "LnK1 = 3.0000 [not finished,not finished]");
    EXPECT_EQ(body[3], "** User Terminated Calculation of CIs **");
    ASSERT_EQ(limits.size(), 2u);
    for (const kv::ConfidenceLimits& l : limits) {
        EXPECT_TRUE(l.lowerUnfinished && l.upperUnfinished) << l.name;
        EXPECT_FALSE(l.lower || l.upper) << l.name;
    }
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, ErrorInOneParameterLeavesTheOthersComputed)
{
    // Every refit of the first parameter fails: where its model values cannot
    // be computed, each side bisects back from its first trial towards the
    // best value, finds no value inside, and says where the refits still
    // fail; an error of another kind ends each side with its line. The second parameter is
    // still computed from the fitted values.
    struct Case {
        int error;
        std::vector<std::string> lines;  // before the second parameter's line
    };
    const Case cases[] = {
        {kv::err::Overflow,
         {"The refits at 1.200E+4 cannot be computed (Overflow) from any start: the upper limit is not found.",
          "The refits at 1.200E+4 cannot be computed (Overflow) from any start: the lower limit is not found.",
          "Buoyant MW = 1.200E+4 [not found,not found]"}},
        {kv::err::Subscript,
         {"!Error# 9 :: Subscript out of range", "!Error# 9 :: Subscript out of range",
          "Buoyant MW = 1.200E+4 [not found,not found]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        log.clear();
        onRefit = [&](int) {
            if (HeldParameter() == 3) kv::Raise(c.error);
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1, 3}), Refit()), ConfidenceEnd::Done);
        const std::vector<std::string> body = Body();
        ASSERT_EQ(body.size(), c.lines.size() + 2);
        EXPECT_EQ(std::vector<std::string>(body.begin(), body.end() - 2), c.lines);
        EXPECT_EQ(body[body.size() - 2], "LnK1 = 3.0000 [2.7500,3.2500]");
        EXPECT_TRUE(IsTimeLine(body.back()));
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, ErrorInTheLowerBisectionKeepsTheUpperLimit)
{
    const Stages st = StageSizes(5);
    onRefit = [&](int n) {
        if (n == st.upBracket + st.upBisection + st.lowBracket + 2) kv::Raise(kv::err::Subscript);
    };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), Refit()), ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "!Error# 9 :: Subscript out of range");
    EXPECT_EQ(log[3], "LnK1 = 3.0000 [not found,3.2500]");
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, RunErrorWritesTheErrorBlock)
{
    // As many free parameters as points: NDF = 0 divides by zero before any
    // refit.
    kv::gNumPoints = 3;
    kv::KeepSharedFitAsLast();
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1}), Refit()), ConfidenceEnd::Error);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "\r\n" + std::string(42, '=') + "\r\n!Error in Calculating Confidence Interval!\r\n" +
                          "!Error# 11 :: Division by zero\r\n" + std::string(42, '=') + "\r\n");
    EXPECT_EQ(refits, 0);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, HeldOrUntickedParametersAreSkipped)
{
    // Global 2 (element 4) was held in the fit: ticked, it is still skipped.
    std::set<int> held;
    onRefit = [&](int) { held.insert(HeldParameter()); };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({2, 3}), Refit()), ConfidenceEnd::Done);
    EXPECT_EQ(held, std::set<int>{5});
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "LnK1 = 3.0000 [2.7500,3.2500]");
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, RefusesWithoutAUsableFit)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        std::vector<int> ticked = {1};
    };
    const char* const nothingChosen =
        "No parameter is ticked: tick the parameters whose confidence limits are to be calculated.";
    const Case cases[] = {
        {"halted or failed fit", [] { kv::WithdrawLastFit(); },
         "There is no completed fit to calculate confidence intervals for: run the fit to its end first."},
        {"singular covariance", [] { kv::gCovarSingular = true; kv::KeepSharedFitAsLast(); },
         "The covariance matrix of the last fit is singular: its confidence intervals cannot be calculated. "
         "Change the parameters held and fit again."},
        {"calculation running", [] { kv::gFitRunning = true; },
         "A calculation is running: halt it or wait until it ends."},
        {"vector too short", [] { kv::gA.ReDim(1, 5); kv::gIA.ReDim(1, 5); kv::KeepSharedFitAsLast(); },
         "The parameter vector does not match the last fit: run the fit again."},
        // Nothing to calculate: not even the variance ratio is written.
        {"nothing ticked", [] {}, nothingChosen, {}},
        {"only a held parameter ticked", [] {}, nothingChosen, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::gCovarSingular = false;
        kv::gFitRunning = false;
        kv::gA = savedA;
        kv::gIA = savedIA;
        kv::KeepSharedFitAsLast();
        c.arrange();
        const kv::Array<double> a = kv::gA;
        const bool singular = kv::gCovarSingular;
        dialogs.answerMsgBox(kv::mb::OK);
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices(c.ticked), Refit()), ConfidenceEnd::Refused);
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.shown().back().text, c.message);
        EXPECT_EQ(dialogs.shown().back().title, "Confidence Intervals");
        EXPECT_EQ(dialogs.shown().back().style, kv::mb::OKOnly | kv::mb::Exclamation);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(refits, 0);
        EXPECT_EQ(kv::gA, a);
        EXPECT_EQ(kv::gCovarSingular, singular);
    }
    // A fit run in progress (its busy scope) refuses the same way.
    kv::gA = savedA;
    kv::gIA = savedIA;
    kv::gFitRunning = false;
    kv::FitBusyScope fitRunning;
    dialogs.answerMsgBox(kv::mb::OK);
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({1}), Refit()), ConfidenceEnd::Refused);
    EXPECT_EQ(dialogs.shown().back().text, "A calculation is running: halt it or wait until it ends.");
    EXPECT_EQ(refits, 0);
}

}  // namespace
