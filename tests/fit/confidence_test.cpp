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
#include <limits>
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

    // LnK1's upper side not found, the report's first line (the side's) matching the regular expression `said`.
    void ExpectUpperNotFound(const kv::RefitFn& refit, const std::string& said)
    {
        EXPECT_FALSE(LnK1Upper(refit));
        const std::vector<std::string> body = Body();
        ASSERT_FALSE(body.empty());
        EXPECT_TRUE(std::regex_match(body[0], std::regex(said))) << body[0];
    }

    // LnK1's limits calculated with `refit`: the lower one checked, the
    // parabola's 2.75; the upper one returned (none: not found).
    std::optional<double> LnK1Upper(const kv::RefitFn& refit)
    {
        std::vector<kv::ConfidenceLimits> limits;
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit, &limits), ConfidenceEnd::Done);
        if (limits.size() != 1u) {
            ADD_FAILURE() << limits.size() << " parameters calculated";
            return std::nullopt;
        }
        EXPECT_TRUE(limits[0].lower);
        if (limits[0].lower) {
            EXPECT_NEAR(*limits[0].lower, 2.75, 1e-3);
        }
        return limits[0].upper;
    }

    // LnK1's limits calculated with `refit`: the lower one the parabola's,
    // 2.75, and the upper one `upper` within `tolerance`.
    void ExpectLnK1Limits(const kv::RefitFn& refit, double upper, double tolerance)
    {
        const std::optional<double> found = LnK1Upper(refit);
        ASSERT_TRUE(found);
        EXPECT_NEAR(*found, upper, tolerance);
        ExpectFitStateRestored();
    }

    // Refits of each stage of parameter p's search in the order the
    // calculation makes them (the upper side's walk and bisection, then the
    // lower side's), counted on a trial run; the fit state is put back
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
            const int bracket = static_cast<int>(Side(p, dir, Refit()).bracketRefits);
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
    kv::LimitResult Side(int p, int dir, const kv::RefitFn& refit)
    {
        return kv::SearchLimit(kv::SearchFitFromSharedState(), kChisqMin, ratio, p, dir, refit);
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

// The line of a side of LnK1 that was not bracketed.
std::string NotBracketed(const char* side, const std::string& name = "LnK1")
{
    return "Root must be bracketed for bisection. " + name + ", " + side +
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

TEST_F(ConfidenceTest, LimitsAgreeWithTheSurfaceToTheNarrowingTolerance)
{
    Running();
    for (const double r : {kRatioSame, kRatioParm}) {
        ratio = r;
        const kv::LimitResult up = Side(3, +1, Refit()), low = Side(3, -1, Refit());
        ASSERT_TRUE(up.limit && low.limit);
        EXPECT_FALSE(up.notBracketed || low.notBracketed);
        // The limit is the last value found inside the criterion, and the
        // narrowing stops once the two ends lie less than 3e-5 of the value
        // apart: it lies inside, within 3e-5 * |limit| of the exact root.
        EXPECT_LE(*up.limit, 13000.0);
        EXPECT_GE(*up.limit, 13000.0 * (1 - 3e-5));
        EXPECT_GE(*low.limit, 11000.0);
        EXPECT_LE(*low.limit, 11000.0 * (1 + 3e-5));
        kv::gA = savedA;
        kv::gIA = savedIA;
    }
}

TEST_F(ConfidenceTest, TheFirstStepIsAQuarterOfTheCovariancesReachAtMostAHundredthOfTheValue)
{
    Running();
    // LnK1's covariance 2.5 and margin 0.41 * 2.5 put the criterion some
    // 1.6 away on the parabola of the fit: the first step is a quarter of
    // that, at most 0.01 of the value (of 1 at least): 0.03 from 3, 0.04
    // from -4, 0.401 from 100. Each next step moves the profile by about
    // 0.15 of the margin, half to twice the last.
    struct Case {
        double best, first;
    };
    const double quarter = std::sqrt(kChisqMin * (ratio - 1.0) * 2.5) / 4.0;
    ASSERT_NEAR(quarter, 0.401, 1e-3);
    for (const Case c : {Case{3.0, 0.03}, Case{-4.0, 0.04}, Case{100.0, quarter}}) {
        SCOPED_TRACE(c.best);
        trials.clear();
        kv::gA(5) = c.best;
        surfaces[5] = {c.best, std::fabs(c.best) * 0.1};
        savedA(5) = c.best;
        kv::KeepSharedFitAsLast();
        for (const int dir : {+1, -1}) {
            trials.clear();
            const kv::LimitResult r = Side(5, dir, Refit());
            ASSERT_TRUE(r.limit);
            EXPECT_NEAR(*r.limit, c.best + dir * std::fabs(c.best) * 0.1, 3e-5 * std::fabs(*r.limit));
            // The distinct values of the walk in their order.
            std::vector<double> values;
            for (const double x : trials)
                if (values.empty() || x != values.back()) values.push_back(x);
            ASSERT_GE(values.size(), 3u);
            EXPECT_DOUBLE_EQ(values[0], c.best + dir * c.first);
            const double second = std::fabs(values[1] - values[0]);
            EXPECT_GE(second, 0.5 * c.first * (1 - 1e-12));
            EXPECT_LE(second, 2.0 * c.first * (1 + 1e-12));
        }
    }
}

TEST_F(ConfidenceTest, AStepThatRisesThroughTheCriterionByMoreThanHalfTheMarginIsHalved)
{
    Running();
    // A surface 0.001 wide: the first step, 0.03, rises 900 margins; it is
    // halved until a step rises by at most half the margin through the
    // criterion, and the crossing lies between that step's ends.
    surfaces[5] = {3.0, 0.001};
    const kv::LimitResult r = Side(5, +1, Refit());
    ASSERT_TRUE(r.limit);
    EXPECT_NEAR(*r.limit, 3.001, 3e-5 * 3.001);
    std::vector<double> values;
    for (const double x : trials)
        if (values.empty() || x != values.back()) values.push_back(x);
    ASSERT_GE(values.size(), 4u);
    EXPECT_DOUBLE_EQ(values[0], 3.03);
    EXPECT_DOUBLE_EQ(values[1], 3.015);
    EXPECT_DOUBLE_EQ(values[2], 3.0075);
}

TEST_F(ConfidenceTest, AStepShortenedWhereTheRefitsLoseTheProfileDoesNotGrowBackAtOnce)
{
    Running();
    // LnK1's profile upward rises slowly (0.01 margins a unit) up to a wall
    // at 23; a refit that starts more than 1.5 from the value it is held at
    // ends 3 margins up, on the far side of the criterion. Each step that
    // long is halved; the step after it holds its length, so the walk
    // refits each such long step once in every few steps, not in every
    // other one.
    int lost = 0;
    std::set<double> values;
    const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
        const double x = fit.a(5);
        if (x >= 23.0) kv::Raise(kv::err::Overflow);
        values.insert(x);
        const bool far = std::fabs(x - fit.a(1)) > 1.5;  // a(1): where the start was refitted
        lost += far ? 1 : 0;
        fit.chiSq = kChisqMin * (1.0 + (far ? 3.0 : 0.01 * (x - 3.0)) * (ratio - 1.0));
        fit.a(1) = x;
        iterations = 4;
    };
    kv::gA(1) = 3.0;
    const kv::LimitResult r = Side(5, +1, refit);
    EXPECT_FALSE(r.limit);
    // 20 units at steps of 0.75 to 1.5: the walk's values and the long
    // steps it halved. Refits from a start more than 1.5 away (the long
    // steps, each from every start, and the other starts far out): 54,
    // where a step grown back at once after each halving makes 102.
    EXPECT_LE(values.size(), 40u);
    EXPECT_LE(lost, 70);
}

TEST_F(ConfidenceTest, TheCrossingIsNarrowedDownFromBothEndsAloneAndTheFarStartsOnlyWhereTheProfileCouldPass)
{
    // On the parabola the regula falsi, each point placed just past its
    // estimate, closes in on the crossing from both ends within a few
    // points, each refitted from the two ends' solutions alone. The far
    // starts (the other molar mass four times and a quarter as large) are
    // refitted at the first step and at the steps that pass the criterion;
    // at a step that has only risen well above the last point refitted from
    // them, the best fit alone.
    std::vector<double> massStarts, bestStarts;
    const kv::RefitFn counted = [&](kv::SearchFit& fit, int& iterations) {
        // The other starts are the best fit's parameters but one (a
        // solution's first parameter has moved).
        if (fit.a(1) == savedA(1)) {
            if (fit.a(3) == 4.0 * 12000.0 || fit.a(3) == 12000.0 / 4.0)
                massStarts.push_back(fit.a(5));
            else if (fit.a(3) == savedA(3))
                bestStarts.push_back(fit.a(5));
        }
        Refit()(fit, iterations);
    };
    const Stages st = StageSizes(5);
    EXPECT_GT(st.upBisection, 0);
    EXPECT_LE(st.upBisection, 2 * 4);  // two ends' refits a point
    Running();
    trials.clear();
    const kv::LimitResult r = Side(5, +1, counted);
    ASSERT_TRUE(r.limit);
    EXPECT_NEAR(*r.limit, 3.25, 3e-5 * 3.25);
    const std::set<double> walked(trials.begin(), trials.end());
    const std::set<double> far(massStarts.begin(), massStarts.end());
    EXPECT_TRUE(far.count(3.03));
    for (const double x : far) EXPECT_TRUE(x == 3.03 || x > 3.25) << x;
    EXPECT_LT(far.size(), walked.size());
    bool bestAlone = false;
    for (const double x : bestStarts) bestAlone = bestAlone || (x > 3.03 && x < 3.25 && !far.count(x));
    EXPECT_TRUE(bestAlone);
}

TEST_F(ConfidenceTest, AProfileThatNeverPassesTheCriterionEndsItsSideAfterBoundedWork)
{
    // A surface that rises too slowly ever to pass the criterion (by the
    // same small amount at each new value, so it never looks level): each
    // side says where it stopped and why. A molar mass from 0, 1e-200 and
    // 3 walks its most values; a constant's logarithm walks, in few
    // values, to the end of its range, where the constant's square is
    // still a normal number (ln K from -354.2 to 354.9).
    struct Case {
        int p, global;  // the element of gA and the global ticked
        const char* name;
        double best;
        const char* shown;
        std::size_t minTrials, maxTrials;
        const char* why[2];  // the start of each side's line, upper and lower
    };
    const char* const stays = "The profile stays under the criterion up to ";
    constexpr std::size_t most = 2 * kv::WalkRules::kMaxWalkPoints;
    const Case cases[] = {
        {3, 1, "Buoyant MW", 0.0, "0", most, most, {stays, stays}},
        {3, 1, "Buoyant MW", 1e-200, "1E-200", most, most, {stays, stays}},
        {3, 1, "Buoyant MW", 3.0, "3", most, most, {stays, stays}},
        {5, 3, "LnK1", 3.0, "3.0000", 10, 60,
         {"The value after 3.549E+2 leaves the range of numbers", "The value after -3.542E+2 leaves the range of numbers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.shown);
        log.clear();
        refits = 0;
        kv::gA = savedA;
        kv::gA(c.p) = c.best;
        kv::KeepSharedFitAsLast();
        const kv::Array<double> fitted = kv::gA;
        onRefit = [](int) {};
        std::set<double> values;
        const kv::RefitFn flat = [&](kv::SearchFit& fit, int& iterations) {
            ++refits;
            values.insert(fit.a(c.p));
            fit.chiSq = kChisqMin * (1.0 + 1e-4 * static_cast<double>(values.size()));
            iterations = 3;
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({c.global}), flat), ConfidenceEnd::Done);
        // Each side named, and what it means.
        ASSERT_EQ(log.size(), 8u);
        for (int k = 0; k < 2; ++k) {
            const std::string& line = log[static_cast<std::size_t>(2 + k)];
            EXPECT_EQ(line.rfind(c.why[k], 0), 0u) << line;
            const std::string end = std::string(": the ") + (k == 0 ? "upper" : "lower") + " limit is not searched further.";
            EXPECT_EQ(line.substr(line.size() - end.size()), end);
        }
        EXPECT_EQ(log[4], NotBracketed("upper", c.name));
        EXPECT_EQ(log[5], NotBracketed("lower", c.name));
        EXPECT_EQ(log[6].rfind(std::string(c.name) + " = ", 0), 0u) << log[6];
        EXPECT_NE(log[6].find("[not found,not found]"), std::string::npos) << log[6];
        EXPECT_GE(values.size(), c.minTrials);
        EXPECT_LE(values.size(), c.maxTrials);
        // Each value from four starts: the walk's last point, the best fit
        // and the other free global moved either way.
        EXPECT_LE(refits, 4 * static_cast<int>(values.size()));
        EXPECT_EQ(kv::gA, fitted);
        savedA = fitted;
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, AProfileThatLevelsOffEndsItsSideNotFound)
{
    // The chi-square rises towards a level below the criterion and stays
    // there: once it has moved by next to nothing over the last half of the
    // way walked, further values would only show rounding. So too where the
    // model overflows beyond the level, or where the refits from the best
    // fit end far above those that follow the profile: the walk never gets
    // that far.
    struct Case {
        const char* what;
        double failFrom;   // held values this far from 3 cannot be computed
        double apartFrom;  // refits this far from 3 end apart: high from the best fit, above the criterion from a trial
        double riseFrom;   // refits this far from 3 pass the criterion from every start
        std::vector<std::string> lines;  // before the report line
        std::optional<double> lower, upper;
    };
    const std::string upper = NotBracketed("upper"), lower = NotBracketed("lower");
    const std::vector<std::string> levelled = {
        "The profile levels off below the criterion at 3.1667: the upper limit is not searched further.",
        "The profile levels off below the criterion at 2.8333: the lower limit is not searched further.", upper, lower};
    const Case cases[] = {
        {"level", 1e300, 1e300, 1e300, levelled, {}, {}},
        {"level, then the model overflows", 1.0, 1e300, 1e300, levelled, {}, {}},
        {"level, then the refits end apart",
         1e300,
         0.15,
         1e300,
         {"The profile levels off below the criterion at 3.1276: the upper limit is not searched further.",
          "The profile levels off below the criterion at 2.8724: the lower limit is not searched further.", upper,
          lower},
         {},
         {}},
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

TEST_F(ConfidenceTest, AConstantWhoseProfileApproachesALevelGeometricallyEndsAtThePaceOfItsRises)
{
    // Above its best value LnK1's profile rises towards a level as the
    // constant's terms fade, its distance to the level shrinking as
    // exp(-(x - 3)): once its rises have shrunk so step by step and the rest
    // at their pace is a hundredth of the way left to the criterion, the
    // side ends not found, in few values, where the profile is not yet level
    // over the last half of the way walked. A level above the criterion is
    // crossed (at 3 + ln 2 for twice the margin). A profile that approaches
    // its level twice as fast is no constant's fading share: it is walked
    // on until level behind, and a second rise far out (from 6 on) is
    // crossed. A second rise beyond where the side ends (from 20 on) is not
    // walked to, but the refits at the end of the range lie above the
    // criterion: no forecast, the line says that the profile may cross
    // further out.
    const std::string pace = "The profile's last rises fade as the constant's terms do";
    const std::string approaching = "approaching 1\\.20\\d\\d times the best fit's chi-square";
    const std::string notFurther = ": the upper limit is not searched further\\.";
    struct Case {
        const char* what;
        double level;   // of the first rise, in margins
        double width;   // of its approach: distance to the level exp(-(x - 3) / width)
        double second;  // where a second rise of two margins a unit begins (0: none)
        std::optional<double> upper;
        std::size_t mostValues;  // of the upper side
        std::string said;  // the line of a side not found
    };
    const Case cases[] = {
        {"level below the criterion", 0.5, 1.0, 0.0, std::nullopt, 12,
         pace + ": at their pace it would stay under the criterion beyond \\d+\\.\\d{4}, " + approaching + notFurther},
        {"level above the criterion", 2.0, 1.0, 0.0, 3.0 + std::log(2.0), 15, ""},
        {"a faster approach, then a second rise", 0.5, 0.5, 6.0, 6.25, 20, ""},
        {"level below the criterion, then a second rise beyond the side's end", 0.5, 1.0, 20.0, std::nullopt, 13,
         pace + " beyond \\d+\\.\\d{4}, " + approaching +
             ", but the refits at the end of the range, 3\\.549E\\+2, reach no lower than 2\\.\\d{3}E\\+2 times the "
             "best fit's chi-square, above the criterion, so the profile may cross it further out" + notFurther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::set<double> upperValues;
        const kv::RefitFn refit = LnK1Surface([&](kv::SearchFit& fit) {
            const double x = fit.a(5);
            upperValues.insert(x);
            return c.level * (1.0 - std::exp(-(x - 3.0) / c.width)) +
                   (c.second > 0.0 && x > c.second ? 2.0 * (x - c.second) : 0.0);
        });
        const std::optional<double> upper = LnK1Upper(refit);
        ASSERT_EQ(upper.has_value(), c.upper.has_value());
        if (c.upper) {
            EXPECT_NEAR(*upper, *c.upper, 1e-3);
        } else {
            const std::vector<std::string> body = Body();
            ASSERT_FALSE(body.empty());
            // The level it approaches, 1 + (ratio - 1) / 2 times the best fit's chi-square, from its rises.
            EXPECT_TRUE(std::regex_match(body[0], std::regex(c.said))) << body[0];
        }
        EXPECT_LE(upperValues.size(), c.mostValues);
        ExpectFitStateRestored();
    }
}

TEST_F(ConfidenceTest, AtTheEndOfTheRangeAnotherConstantMayMakeUpForTheHeldOne)
{
    // LnK1's profile approaches a level below the criterion as its terms
    // fade; beyond 20 the refits pass the criterion, unless LnK2 (free here)
    // makes up for LnK1, their sum kept (a complex whose constant is their
    // product): then the profile stays level out to the end of the range.
    // The refit there from the last value with LnK2 moved so finds it, and
    // the side ends with the forecast; without that start it would say that
    // the profile may cross further out.
    kv::gIA(7) = 1;
    kv::KeepSharedFitAsLast();
    savedIA = kv::gIA;
    const kv::RefitFn refit = LnK1Surface([&](kv::SearchFit& fit) {
        const double x = fit.a(5);
        const bool madeUp = std::fabs(x + fit.a(7) - (3.0 + savedA(7))) < 20.0;
        return 0.5 * (1.0 - std::exp(-(x - 3.0))) + (x > 20.0 && !madeUp ? 2.0 * (x - 20.0) : 0.0);
    });
    ExpectUpperNotFound(refit, "The profile's last rises fade as the constant's terms do: at their pace it would "
                               "stay under the criterion beyond .*");
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, AProfileThatWigglesUnderTheCriterionEndsAfterTheMostValuesASideWalks)
{
    // Above its best value LnK1's profile rises to 0.3 of the margin and
    // wiggles there by up to 0.4 of it, a wiggle every 0.06 of ln K: never
    // level, its rises never fading as a constant's terms do, and each step
    // over a wiggle's flank too long. The walk's steps stay short and the
    // side ends after its most values, not found, with a line that says so.
    std::set<double> upperValues;
    const kv::RefitFn refit = LnK1Surface([&](kv::SearchFit& fit) {
        const double d = fit.a(5) - 3.0, w = std::sin(50.0 * d);
        upperValues.insert(fit.a(5));
        return 0.3 * (1.0 - std::exp(-d)) + 0.4 * w * w;
    });
    constexpr std::size_t kMost = kv::WalkRules::kMaxWalkPoints;
    ExpectUpperNotFound(refit, "The profile stays under the criterion up to \\d+\\.\\d{4} after " + std::to_string(kMost) +
                                   " refitted values: the upper limit is not searched further\\.");
    EXPECT_LE(upperValues.size(), kMost + 1);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, ASecondBasinFoundOnlyFromAnotherConstantMovedFarSetsTheLimits)
{
    // Two basins over the molar mass: the best fit's (LnK1 at 3, limits
    // 12000 +- 1000) and a wider one (limits 12000 +- 1500), as low as the
    // first at the best value and lower everywhere else. A refit stays in the
    // basin its start lies in; only a start with LnK1 moved far from the best
    // fit's enters the second. Refits from the best fit or along the profile
    // alone give 11000 and 13000; the limits are the second basin's.
    // - moved: entered with LnK1 moved by 2 or more either way (kSpreadLnK),
    //   its solutions at LnK1 6;
    // - gone: entered only with LnK1 at -5 or below, 8 under the best fit's
    //   (kRemoveLnK down), where the complex is all but gone: LnK1 at -6.
    const auto chiAt = [&](double x, double width) {
        const double u = (x - 12000.0) / (width / std::sqrt(ratio - 1.0));
        return kChisqMin * (1.0 + u * u);
    };
    struct Case {
        const char* what;
        bool (*enters)(double lnK);
        double lnKThere;
        std::vector<double> startsAt;  // LnK1 of the far starts that reach the second basin
    };
    const Case cases[] = {
        {"moved", [](double lnK) { return std::fabs(lnK - 3.0) >= 2.0; }, 6.0,
         {3.0 + kv::WalkRules::kSpreadLnK, 3.0 - kv::WalkRules::kSpreadLnK}},
        {"gone", [](double lnK) { return lnK <= -5.0; }, -6.0, {3.0 - kv::WalkRules::kRemoveLnK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int farStarts = 0;
        const kv::RefitFn twoBasins = [&](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ASSERT_EQ(HeldParameter(), 3);
            const double lnK = fit.a(5);
            const bool second = c.enters(lnK);
            farStarts += std::find(c.startsAt.begin(), c.startsAt.end(), lnK) != c.startsAt.end();
            fit.a(5) = second ? c.lnKThere : 3.0;
            fit.chiSq = chiAt(fit.a(3), second ? 1500.0 : 1000.0);
            iterations = 4;
        };
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({1}), twoBasins, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_TRUE(limits[0].lower && limits[0].upper);
        EXPECT_NEAR(*limits[0].lower, 10500.0, 1.0);
        EXPECT_NEAR(*limits[0].upper, 13500.0, 1.0);
        EXPECT_GE(farStarts, 2);
        ExpectFitStateRestored();
    }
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
            spreadStarts += mw == 12000.0 * kv::WalkRules::kSpreadMass || mw == 12000.0 / kv::WalkRules::kSpreadMass;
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

TEST_F(ConfidenceTest, WhereTheContinuationJumpsTheOtherStartsLookOnceTheStepIsShort)
{
    // Over the molar mass, upward: the best fit's basin (LnK1 at 3) rises as
    // the parabola of limit 13000 up to 12600, where its refits jump 5
    // margins up. The walk halves the step that jumps through the criterion
    // down to its shortest, and the far starts (LnK1 moved by kSpreadLnK)
    // are made there, not on every halving.
    // - alone: nothing lies beyond; the side ends on the jump, not found.
    // - taken over: a second basin (LnK1 at 6), entered only from a start
    //   with LnK1 moved by 2 or more, lies 0.2 margins above the first at
    //   the best value and crosses at 13500; the far starts find it inside
    //   at the shortest step, and the limit is its crossing.
    const double margin = ratio - 1.0;
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "taken over" : "alone");
        log.clear();
        std::set<double> spreadAt;
        const kv::RefitFn jumps = [&](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            ASSERT_EQ(HeldParameter(), 3);
            const double x = fit.a(3), lnK = fit.a(5);
            if (lnK == 3.0 + kv::WalkRules::kSpreadLnK || lnK == 3.0 - kv::WalkRules::kSpreadLnK) spreadAt.insert(x);
            const bool entered = second && std::fabs(lnK - 3.0) >= 2.0;
            fit.a(5) = entered ? 6.0 : 3.0;
            const double u = (x - 12000.0) / 1000.0, v = (x - 12000.0) / 1500.0;
            const double rise = entered ? 0.2 + 0.8 * v * v : x < 12600.0 ? u * u : 5.0;
            fit.chiSq = kChisqMin * (1.0 + rise * margin);
            iterations = 4;
        };
        std::vector<kv::ConfidenceLimits> limits;
        ASSERT_EQ(kv::CalcConfidenceIntervals(Choices({1}), jumps, &limits), ConfidenceEnd::Done);
        ASSERT_EQ(limits.size(), 1u);
        ASSERT_EQ(limits[0].upper.has_value(), second);
        if (second) {
            EXPECT_NEAR(*limits[0].upper, 13500.0, 1.0);
        } else {
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return kvtest::MatchesShape(l, "The profile jumps from * at 1.260E+4 to * at 1.260E+4, where the "
                                               "refits cannot follow it: the upper limit is not searched further.");
            })) << (log.size() > 2 ? log[2] : std::string());
        }
        std::size_t pastTheJump = 0;
        for (const double x : spreadAt) pastTheJump += x >= 12600.0 && x < 13500.0;
        EXPECT_LE(pastTheJump, 2u);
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

TEST_F(ConfidenceTest, TheLimitIsTheFirstCrossingTheWalkSeesTheProfileRiseThrough)
{
    // LnK1's profile upward, in margins of the criterion (1 passes it),
    // refitted alike from every start; downward the parabola of limit 2.75.
    // The walk's steps shorten as the profile rises, so a crossing is one it
    // saw the profile rise through from inside.
    // - level: it levels off at half the margin; the side is not found, in
    //   few refits, and its line says where.
    // - island: it crosses at 3.25 and dips back inside between 3.4 and 3.6:
    //   the first crossing is the limit.
    // - jump: level at 0.1 up to 3.5, then 5 margins up at once (the refits
    //   lose the profile there): however short the step, it never rises
    //   through the criterion, so there is no limit, and the line says so.
    // - wall: inside up to 3.5, where every start fails: not found, and the
    //   line says where.
    struct Case {
        const char* what;
        std::function<double(double)> rise;  // for x > 3; NaN: every start fails
        std::optional<double> upper;
        const char* line;  // shape of the upper side's line, where not found
        int mostRefits;    // of the upper side
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"level", [](double x) { return 0.5 * (1.0 - std::exp(-(x - 3.0) / 0.2)); }, std::nullopt,
         "The profile levels off below the criterion at *: the upper limit is not searched further.", 60},
        {"island",
         [](double x) { return x >= 3.4 && x < 3.6 ? 0.3 : std::pow((x - 3.0) / 0.25, 2); }, 3.25, nullptr, 80},
        {"jump", [](double x) { return x < 3.5 ? 0.2 * (x - 3.0) : 5.0; }, std::nullopt,
         "The profile jumps from 1.#### times the best fit's chi-square at 3.5000 to #.#### at 3.5000, where the "
         "refits cannot follow it: the upper limit is not searched further.",
         160},
        {"wall", [&](double x) { return x < 3.5 ? 0.5 * (x - 3.0) : nan; }, std::nullopt,
         "The refits at 3.5### cannot be computed (*) from any start: the upper limit is not found.", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        int upperRefits = 0;
        const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
            current = &fit;
            const double x = fit.a(5);
            double r = std::pow((x - 3.0) / 0.25, 2);
            if (x > 3.0) {
                ++upperRefits;
                r = c.rise(x);
                if (std::isnan(r)) kv::Raise(kv::err::Overflow);
            }
            fit.chiSq = kChisqMin * (1.0 + r * (ratio - 1.0));
            iterations = 4;
        };
        const std::optional<double> upper = LnK1Upper(refit);
        ASSERT_EQ(upper.has_value(), c.upper.has_value());
        if (c.upper) {
            EXPECT_NEAR(*upper, *c.upper, 1e-3);
        } else {
            const auto said = std::find_if(log.begin(), log.end(),
                                           [&](const std::string& l) { return kvtest::MatchesShape(l, c.line); });
            EXPECT_NE(said, log.end()) << (log.size() > 2 ? log[2] : std::string());
        }
        EXPECT_LE(upperRefits, c.mostRefits);
        ExpectFitStateRestored();
    }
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


TEST_F(ConfidenceTest, TrialsWhoseRefitsWanderOffOrFail)
{
    // The profile is the surface; but a refit started from the fitted values
    // more than 0.05 away wanders into another valley, gives up or cannot be
    // computed, as a real refit far out may. Started from a neighbouring
    // trial's solution it follows the surface. Where even that fails (beyond
    // `failFrom`, every start), the trial is neither inside nor outside: the
    // search narrows the interval up to it and reports where the refits fail.
    // With a pole, the solution's ln c falls as LnK1 rises (K c stays put)
    // and a start whose LnK1 + ln c lies more than `pole` above the
    // solutions' cannot be computed, as the isodesmic K c = 1: only a start
    // on the line through the last two solutions passes a step longer than
    // that. Where beyond `failFrom` every refit still goes down as it reaches
    // its iteration limit, by `crawl` of the best fit's chi-square per round,
    // one whose pace cannot bring it inside the criterion counts outside: a
    // limit, as the surface has it; else the trial is one whose refits fail.
    enum class FarStart { HighValley, GivesUp, GivesUpInside, Overflow };
    struct Case {
        const char* what;
        FarStart far;
        double failFrom;   // held values of LnK1 from here up fail from every start
        const char* line;  // the report line
        const char* failure;  // the line before it, or nullptr
        double pole = 0.0;
        double crawl = 0.0;
        int farGivenUp = 2000;  // beyond failFrom, the iterations after which a start from the best fit fails
    };
    const Case cases[] = {
        {"another valley", FarStart::HighValley, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"gives up", FarStart::GivesUp, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"gives up inside the criterion", FarStart::GivesUpInside, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"overflow", FarStart::Overflow, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"every start fails inside the limit", FarStart::GivesUp, 3.1, "LnK1 = 3.0000 [2.7500,not found]",
         "The refits at 3.1### did not converge within 2000 iterations from any start: the upper limit is not found."},
        {"every start fails beyond the limit", FarStart::Overflow, 3.4, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr},
        {"a pole that moves with the solution", FarStart::Overflow, 1e9, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr,
         0.004},
        {"every start crawls outside", FarStart::GivesUp, 3.1, "LnK1 = 3.0000 [2.7500,3.2500]", nullptr, 0.0, 1e-9},
        {"every start crawls, fast enough to come inside", FarStart::GivesUp, 3.1, "LnK1 = 3.0000 [2.7500,not found]",
         "The search of the upper limit stops before 3.2###: its * refits took * iterations, its most; the profile "
         "stays under the criterion up to 3.2###. The upper limit is not found.",
         0.0, 0.01},
        // The line names the most iterations any start ran, not the last start's.
        {"every start fails inside the limit, those from the best fit sooner", FarStart::GivesUp, 3.1,
         "LnK1 = 3.0000 [2.7500,not found]",
         "The refits at 3.1### did not converge within 2000 iterations from any start: the upper limit is not found.",
         0.0, 0.0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        refits = 0;
        const kv::RefitFn surface = Refit();
        const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
            const double x = fit.a(5);
            const bool fromBest = fit.a(1) == savedA(1);
            if (x >= c.failFrom && c.crawl > 0.0) {
                surface(fit, iterations);
                const double pace = kv::kGiveUpPace * c.crawl * kChisqMin;
                throw kv::RefitCapped(2000, fit.chiSq, fit.chiSq - pace * kv::kMaxRefitIterations / kv::kRefitRound);
            }
            if (x >= c.failFrom) throw kv::FitNotConverged(fromBest ? c.farGivenUp : 2000);
            if (c.pole > 0.0) {
                const double kc = savedA(2) + 3.0;
                if (x + fit.a(2) > kc + c.pole) kv::Raise(kv::err::Overflow);
                surface(fit, iterations);
                fit.a(2) = kc - x;
                return;
            }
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

TEST_F(ConfidenceTest, RefitsThatStopShortOfTheirMinimumWalkAsThoseThatReachIt)
{
    // The profile is the surface, but every refit ends at its iteration limit
    // still going down, its other molar mass wherever its valley took it:
    // three times as large as it started, as far as from another basin. The
    // chi-square it reached counts (the profile lies at most there), and the
    // walk takes the steps it takes where the refits converge, to the same
    // limits: a refit that stopped short is no sign of another basin.
    std::map<bool, std::vector<double>> heldValues;
    for (const bool crawl : {false, true}) {
        SCOPED_TRACE(crawl ? "crawling" : "converging");
        log.clear();
        trials.clear();
        const kv::RefitFn surface = Refit();
        const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
            surface(fit, iterations);
            if (!crawl || HeldParameter() != 5 || !kv::gFitRunning) return;
            fit.a(3) *= 3.0;
            throw kv::RefitCapped(iterations, fit.chiSq, fit.chiSq);  // as slowly as it may
        };
        EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), refit), ConfidenceEnd::Done);
        const std::vector<std::string> body = Body();
        ASSERT_EQ(body.size(), 2u) << body[0];
        EXPECT_EQ(body[0], "LnK1 = 3.0000 [2.7500,3.2500]");
        heldValues[crawl] = trials;
        ExpectFitStateRestored();
    }
    EXPECT_EQ(heldValues[true], heldValues[false]);
}

TEST_F(ConfidenceTest, AProfileThatJumpsAtTheBestValueHasNoLimits)
{
    // Every refit away from the best value lies far beyond the criterion:
    // however short the walk's first step, the profile never rises through
    // the criterion, so neither side has a limit (never the best value
    // itself, a zero-width interval), and each line says where it jumps.
    const kv::RefitFn steep = [this](kv::SearchFit& fit, int& iterations) {
        ++refits;
        fit.chiSq = kChisqMin * 2.0;
        iterations = 3;
    };
    EXPECT_EQ(kv::CalcConfidenceIntervals(Choices({3}), steep), ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 8u);
    for (const std::size_t k : {2u, 3u}) {
        EXPECT_TRUE(kvtest::MatchesShape(log[k], "The profile jumps from 1.0000 times the best fit's chi-square at "
                                                 "3.0000 to 2.0000 at #.####, where the refits cannot follow it: *"))
            << log[k];
    }
    EXPECT_EQ(log[6], "LnK1 = 3.0000 [not found,not found]");
    EXPECT_GT(refits, 2);
    ExpectFitStateRestored();
}

TEST_F(ConfidenceTest, ASearchWhoseRefitsIterateWithoutEndStopsAndSaysWhere)
{
    // Refits that each take many iterations, as those of a fit all but
    // degenerate do: a search ends once its refits have iterated
    // kMaxSideIterations times in all, wherever it is, its limit not found,
    // and says where it stopped and what it knew; the other side and the
    // other parameter are still searched.
    const Stages st = StageSizes(5);
    constexpr long most = kv::WalkRules::kMaxSideIterations;
    struct Case {
        const char* what;
        long cost;  // iterations of each refit of LnK1's upper side
        const char* known;
    };
    const Case cases[] = {
        {"in the walk", most / 2, "the profile stays under the criterion up to 3.0000"},
        // Where the bisection has got to when the budget runs out depends on
        // how many refits each of its trials took; its inside end does not.
        {"in the bisection", most / (st.upBracket + 2), "the limit lies between 3.2498 and "},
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
        // The budget is checked before each refit.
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

TEST_F(ConfidenceTest, RatioNotAboveOneFindsNoLimit)
{
    Running();
    // With no margin above the best fit's chi-square every step passes the
    // criterion by more than half the margin: halved to the shortest (3e-5
    // of the value, some 9 halvings of 0.03), each refitted from the
    // continuation, the other basins followed along and the other starts,
    // it is a jump, no limit.
    ratio = 1.0;
    const kv::LimitResult r = Side(5, +1, Refit());
    EXPECT_FALSE(r.limit);
    EXPECT_TRUE(r.notBracketed);
    EXPECT_LE(r.refits, 10 * 18);
    ASSERT_EQ(r.bracketLines.size(), 1u);
    EXPECT_NE(r.bracketLines[0].find("the upper limit is not searched further."), std::string::npos);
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
