#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/checked.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "fit/fit_loop.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::StopRule;

class StopRuleTest : public kvtest::KvTest {};

// The predicted gain of a Gauss-Newton step is measured against chi-square:
// below 1e-12 of it the fit is at its minimum; at the damping ceiling, where
// no step moves the fit, below 1e-6.
TEST_F(StopRuleTest, ThePredictedGainIsMeasuredAgainstChiSquare)
{
    struct Case {
        const char* what;
        double chiSq, gain;
        bool atMinimum, atCeiling;
    };
    const Case cases[] = {
        {"just below", 0.0025, 2.4e-15, true, true},
        {"just above", 0.0025, 2.6e-15, false, true},
        {"large chi-squares scale alike", 2500.0, 2.4e-9, true, true},
        {"at the ceiling, a gain the classic small change would show", 0.016, 2e-8, false, false},
        {"at the ceiling, a gain below a millionth", 0.016, 0.9e-8, false, true},
        {"an exact fit on the absolute floor", 0.0, 0.0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StopRule::AtMinimum(c.chiSq, c.gain), c.atMinimum) << c.what;
        EXPECT_EQ(StopRule::AtMinimumWhenStuck(c.chiSq, c.gain), c.atCeiling) << c.what;
    }
}

// The free parameters' standard errors of a fit ended at a (parameter
// order, 0 for a held one), from the final call's covariance, and the
// Gauss-Newton step left from a, from the curvature sums there.
struct LeftToGo {
    kv::Array<double> se, step;
};

LeftToGo WhatIsLeft(const kv::FitProblem& pr, kv::Array<double> a, double chiSq, const kv::Array2<double>& covar)
{
    int free = 0;
    for (int m = 1; m <= pr.ma; ++m) free += pr.ia(m) != 0;
    LeftToGo left;
    left.se.ReDim(1, pr.ma);
    left.step.ReDim(1, pr.ma);
    const double s2 = chiSq / (pr.numPoints - free);
    for (int m = 1; m <= pr.ma; ++m) left.se(m) = std::sqrt(s2 * covar(m, m));
    kv::Array2<double> alpha(1, pr.ma, 1, pr.ma), beta(1, pr.ma, 1, 1);
    double chi = 0.0;
    kv::MRQCOF(pr, a, pr.ma, alpha, beta, pr.ma, chi);
    const std::vector<double> compact = kv::GaussNewtonStep(alpha, beta, free);
    std::size_t j = 0;
    for (int m = 1; m <= pr.ma; ++m) left.step(m) = pr.ia(m) != 0 ? compact.at(j++) : 0.0;
    return left;
}

// What the stop rule promises, whatever its constants: a fit it ends as
// converged has less than a thousandth of a standard error left to go in
// every parameter (the Gauss-Newton step from where it stopped); and a fit
// standing a thousandth of a standard error off its minimum is not stopped
// there. That start lies along the direction in which its parameter moves
// at the least cost of chi-square, the others refitted: covariance column m
// scaled to se(m) / 1000 in parameter m, a rise of chi-square of s² / 10^6
// = chi-square / (10^6 ν). The fits have thousands of points, where a rule
// ending at a gain of 1e-9 of chi-square would stop there. Its start call
// is damped so that its step goes a thousandth of the way: the rule judges
// the fit nearly where it stands. (Damped harder, its steps do not lower
// chi-square, and the damping ceiling ends it.)
TEST_F(StopRuleTest, AConvergedFitHasAThousandthOfAStandardErrorLeftAndOneStepAwayDoesNotStop)
{
    const kv::SyntheticFitPlan plans[] = {
        {.model = 0, .numSets = 3, .pointsPerSet = 1000, .noise = 0.005},
        {.model = 2, .numSets = 3, .pointsPerSet = 1000, .noise = 0.002},
        {.model = 9, .numSets = 2, .pointsPerSet = 1500, .noise = 0.005},
        {.model = 6, .numSets = 2, .pointsPerSet = 1000, .massConservation = true, .noise = 0.002},
    };
    constexpr double kHeldStart = 1e3;
    for (const kv::SyntheticFitPlan& plan : plans) {
        SCOPED_TRACE("model " + std::to_string(plan.model));
        kv::ResetSharedState();
        kv::InitConstants();
        const kv::SyntheticFit synthetic = kv::BuildSyntheticFit(plan);
        const kv::FitProblem pr = kv::FitProblemFromSharedState(plan.model);
        const auto fit = [&](kv::Array<double>& a, double startDamping, double& chiSq, kv::Array2<double>& covar) {
            kv::MrqState lm;
            lm.startDamping = startDamping;
            int iterations = 0;
            kv::gFitRunning = true;
            const kv::FitLoopEnd end = kv::FitData(pr, a, chiSq, covar, lm, iterations);
            kv::gFitRunning = false;
            EXPECT_EQ(end, kv::FitLoopEnd::Converged);
            return iterations;
        };
        kv::Array<double> best = synthetic.start;
        double chiSq = 0.0;
        kv::Array2<double> covar;
        fit(best, kv::kStartDamping, chiSq, covar);
        const LeftToGo left = WhatIsLeft(pr, best, chiSq, covar);
        for (int m = 1; m <= pr.ma; ++m) {
            if (pr.ia(m) == 0) continue;
            EXPECT_LT(std::fabs(left.step(m)), 1e-3 * left.se(m)) << "parameter " << m << " " << best(m) << " +- "
                                                                  << left.se(m);
        }
        for (int m = 1; m <= pr.ma; ++m) {
            if (pr.ia(m) == 0) continue;
            SCOPED_TRACE("a thousandth of a standard error off in parameter " + std::to_string(m));
            kv::Array<double> a = best;
            for (int l = 1; l <= pr.ma; ++l) a(l) += 1e-3 * left.se(m) * covar(l, m) / covar(m, m);
            double chiOff = 0.0;
            kv::Array2<double> covarOff;
            EXPECT_GT(fit(a, kHeldStart, chiOff, covarOff), 1);
        }
    }
}

}  // namespace

namespace {

class FitLoopTest : public kvtest::KvTest {};

TEST_F(FitLoopTest, AnIterationLimitEndsAnUnconvergedFitAndChangesNothingElse)
{
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 2, .numSets = 3, .pointsPerSet = 40, .noise = 0.002});
    const kv::Array<double> start = kv::gA;
    const auto fit = [&start](int limit) {
        kv::gA = start;
        kv::gFitRunning = true;
        int iterations = 0;
        if (limit > 0)
            kv::FitData(iterations, limit);
        else
            kv::FitData(iterations);
        kv::gFitRunning = false;
        return iterations;
    };
    const int needed = fit(0);
    ASSERT_GT(needed, 3);
    const kv::Array<double> fitted = kv::gA;
    const double chisq = kv::gChiSq;
    // Enough iterations: the same fit, bit for bit.
    EXPECT_EQ(fit(needed), needed);
    EXPECT_EQ(kv::gA, fitted);
    EXPECT_EQ(kv::gChiSq, chisq);
    // One too few: given up after exactly that many.
    try {
        fit(needed - 1);
        FAIL() << "no FitNotConverged";
    } catch (const kv::FitNotConverged& e) {
        EXPECT_EQ(e.iterations(), needed - 1);
        const std::string text = "the fit did not converge within " + std::to_string(needed - 1) + " iterations";
        EXPECT_EQ(e.what(), text);
        // It carries the chi-square of the parameters it leaves: their
        // residual sum of squares, summed in point order.
        const kv::FitProblem pr = kv::FitProblemFromSharedState(2);
        double sum = 0.0;
        for (int i = 1; i <= kv::gNumPoints; ++i) {
            const double dy = pr.y(i) - kv::ModelValue(pr, i, kv::gA);
            sum += dy * dy;
        }
        ASSERT_TRUE(e.chiSq());
        EXPECT_EQ(*e.chiSq(), sum);
    }
}

// A fit that goes on past its iteration limit L to L + M, L + 2M ... has the
// marks of its trail at half and three quarters of the limit it stands at,
// each time it is asked whether to go on and where it stops: so the third
// quarter and the last, which the running-away test compares, are spans of
// equal length. The parameters at each mark are those the same fit reaches
// when given that many iterations (the fit is the same bit for bit).
TEST_F(FitLoopTest, TheTrailsMarksAreHalfwayAndThreeQuartersOfEachLimit)
{
    kv::InitConstants();
    const kv::SyntheticFit synthetic =
        kv::BuildSyntheticFit({.model = 2, .numSets = 3, .pointsPerSet = 40, .noise = 0.002});
    const kv::FitProblem pr = kv::FitProblemFromSharedState(2);
    kv::Array<double> start = synthetic.start;
    start(7) *= 3.0;  // Mb and ln K far off: 36 iterations
    start(9) += 8.0;
    struct Stand {
        kv::Array<double> a;
        double chiSq = 0.0;
    };
    // Where the fit stands after `iterations`.
    const auto after = [&](int iterations) {
        Stand s{start};
        kv::Array2<double> covar;
        kv::MrqState lm;
        int done = 0;
        kv::gFitRunning = true;
        try {
            kv::FitData(pr, s.a, s.chiSq, covar, lm, done, iterations);
            ADD_FAILURE() << "converged within " << iterations << " iterations";
        } catch (const kv::FitNotConverged& e) {
            s.chiSq = e.chiSq().value();
        }
        kv::gFitRunning = false;
        return s;
    };
    constexpr int kStep = 6;
    struct Mark {
        int limit, half, threeQuarters;  // iterations
    };
    const Mark table[] = {{6, 3, 5}, {12, 6, 9}, {18, 9, 14}, {24, 12, 18}};
    std::vector<kv::FitTrail> asked;
    kv::FitTrail trail;
    trail.goOn = [&](const kv::FitTrail& t, const kv::Array<double>&, double) {
        asked.push_back(t);
        return t.limit < 4 * kStep;
    };
    kv::Array<double> a = start;
    double chiSq = 0.0;
    kv::Array2<double> covar;
    kv::MrqState lm;
    int iterations = 0;
    kv::gFitRunning = true;
    const kv::FitLoopEnd end =
        kv::FitData(pr, a, chiSq, covar, lm, iterations, kStep, kv::AtLimit::Finish, &trail);
    kv::gFitRunning = false;
    ASSERT_EQ(end, kv::FitLoopEnd::NotConverged) << iterations;
    ASSERT_EQ(iterations, 4 * kStep);
    ASSERT_EQ(asked.size(), std::size(table));
    for (std::size_t k = 0; k < std::size(table); ++k) {
        const Mark& m = table[k];
        SCOPED_TRACE("limit " + std::to_string(m.limit));
        // What the fit was asked with, and, at the last limit, what it kept.
        for (const kv::FitTrail* t : {&asked[k], k + 1 == std::size(table) ? &trail : nullptr}) {
            if (!t) continue;
            EXPECT_EQ(t->limit, m.limit);
            const Stand half = after(m.half), threeQuarters = after(m.threeQuarters);
            EXPECT_EQ(t->half, half.a);
            EXPECT_EQ(t->chiHalf, half.chiSq);
            EXPECT_EQ(t->threeQuarters, threeQuarters.a);
            EXPECT_EQ(t->chiThreeQuarters, threeQuarters.chiSq);
        }
    }
}

// A refit made ahead that is no longer wanted stops at its next step, as a
// halted fit does; only on the thread whose scope holds the flag, and only
// while the flag is set and the scope lasts.
TEST_F(FitLoopTest, ADroppedFitStopsAsAHaltedOneOnItsOwnThreadOnly)
{
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 2, .numSets = 3, .pointsPerSet = 40, .noise = 0.002});
    const kv::Array<double> start = kv::gA;
    const auto fit = [&start] {
        kv::gA = start;
        kv::gFitRunning = true;
        int iterations = 0;
        kv::FitData(iterations);
        kv::gFitRunning = false;
        return iterations;
    };
    const int needed = fit();
    ASSERT_GT(needed, 3);
    std::atomic<bool> dropped{true};
    {
        kv::DropWhen stop(dropped);
        EXPECT_EQ(fit(), 0);
        int elsewhere = 0;
        std::thread([&] { elsewhere = fit(); }).join();
        EXPECT_EQ(elsewhere, needed);
        dropped = false;
        EXPECT_EQ(fit(), needed);
        dropped = true;
    }
    EXPECT_EQ(fit(), needed);
}

// The fit reports the chi-square of the parameters it leaves, bit for bit
// the residual sum of squares of their model values summed in point order,
// and leaves the label that evaluating them leaves.
TEST_F(FitLoopTest, TheReportedChiSquareIsThatOfTheReportedParameters)
{
    const kv::SyntheticFitPlan plans[] = {
        {.model = 0, .numSets = 2, .pointsPerSet = 30, .noise = 0.01},
        {.model = 2, .numSets = 3, .pointsPerSet = 40, .noise = 0.002},
        {.model = 6, .numSets = 2, .pointsPerSet = 30, .massConservation = true, .noise = 0.005},
        {.model = 9, .numSets = 2, .pointsPerSet = 30, .noise = 0.01},
        {.model = 0, .numSets = 2, .pointsPerSet = 30},
        {.model = 2, .numSets = 2, .pointsPerSet = 30},
        {.model = 9, .numSets = 1, .pointsPerSet = 30},
    };
    for (const kv::SyntheticFitPlan& plan : plans) {
        SCOPED_TRACE(plan.model);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit(plan);
        kv::gFitRunning = true;
        int iterations = 0;
        kv::FitData(iterations);
        kv::gFitRunning = false;
        ASSERT_GT(iterations, 1);
        const std::string label = kv::gCurProc;
        const kv::FitProblem pr = kv::FitProblemFromSharedState(plan.model);
        double chisq = 0.0;
        for (long i = 1; i <= pr.numPoints; ++i) {
            const double dy = pr.y(i) - kv::ModelValue(pr, i, kv::gA);
            chisq = kv::Chk(chisq + dy * dy);
        }
        EXPECT_EQ(std::memcmp(&chisq, &kv::gChiSq, sizeof chisq), 0) << chisq << " " << kv::gChiSq;
        EXPECT_EQ(label, kv::gCurProc);
    }
}

}  // namespace
