#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/checked.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/fit_loop.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::StopRule;

// Each case: chi-square before and after each accepted step; the step after
// which two small changes have been counted (1-based), 0 when none.
struct StopCase {
    const char* what;
    std::vector<std::pair<double, double>> steps;
    int endsAfter;
};

TEST(StopRuleTest, Cases)
{
    const std::vector<StopCase> cases = {
        {"two small changes", {{1.0, 0.5}, {0.5, 0.4999999}, {0.4999999, 0.4999998}}, 3},
        {"a larger decrease between them does not reset", {{1.0, 0.9999999}, {0.9999999, 0.5}, {0.5, 0.49999999}}, 3},
        {"the rule is relative: absorbance chi-square of 0.016",
         {{0.0161, 0.01609}, {0.01609, 0.016089}, {0.016089, 0.0160889999}, {0.0160889999, 0.0160889998}}, 4},
        {"large chi-squares step by more than 0.001 and still stop", {{5000.0, 4999.999}, {4999.999, 4999.998}}, 2},
        {"an exact fit stops on the absolute floor", {{1e-31, 0.0}, {0.0, 0.0}}, 2},
        {"large decreases never", {{1.0, 0.5}, {0.5, 0.25}, {0.25, 0.125}}, 0},
    };
    for (const StopCase& c : cases) {
        StopRule rule;
        int ended = 0;
        for (std::size_t s = 0; s < c.steps.size() && !ended; ++s) {
            rule.Accepted(c.steps[s].first, c.steps[s].second);
            if (rule.SmallEnough()) ended = static_cast<int>(s) + 1;
        }
        EXPECT_EQ(ended, c.endsAfter) << c.what;
    }
}

TEST(StopRuleTest, ThresholdIsOneMillionthOfTheChiSquareBefore)
{
    EXPECT_TRUE(StopRule::IsSmallChange(0.016, 0.016 - 0.9e-8));
    EXPECT_FALSE(StopRule::IsSmallChange(0.016, 0.016 - 2e-8));
    // The old absolute rule would have called this small.
    EXPECT_FALSE(StopRule::IsSmallChange(0.016, 0.0155));
    // The predicted gain of a Gauss-Newton step, on the same scale.
    EXPECT_TRUE(StopRule::IsSmallGain(0.016, 0.9e-11));
    EXPECT_FALSE(StopRule::IsSmallGain(0.016, 2e-11));
    EXPECT_TRUE(StopRule::IsSmallGain(0.016, 0.9e-8, StopRule::kStuckGain));
    EXPECT_TRUE(StopRule::IsSmallGain(0.0, 0.0));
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
