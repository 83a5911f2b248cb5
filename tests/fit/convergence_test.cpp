// A fit the loop ends as converged is a minimum: a restart from its result
// gains nothing. Checked over many starts of every model, near and far from
// the truth, with little and much noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "fit/copy_back.h"
#include "tests/support/shared_fit.h"
#include "fit/fit_loop.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"

namespace {

using namespace kv;

// One start: the true molar masses times massFactor, the true ln K's plus
// lnKShift, scans with normal noise of this standard deviation.
struct Start {
    double massFactor;
    double lnKShift;
    double noise;
    std::uint64_t seed;
};

const std::vector<Start> kStarts = {
    {1.04, 0.0, 0.002, 1}, {0.5, 0.0, 0.002, 2},  {2.0, 0.0, 0.01, 3},   {3.0, 2.0, 0.01, 4},
    {0.7, -1.0, 0.002, 5}, {1.5, 1.0, 0.03, 6},   {0.3, 3.0, 0.01, 7},   {5.0, -2.0, 0.002, 8},
    {1.2, 4.0, 0.01, 9},   {0.8, -3.0, 0.03, 10}, {4.0, 6.0, 0.002, 11}, {0.4, -4.0, 0.01, 12},
    {1.0, 8.0, 0.01, 13},  {2.5, -6.0, 0.002, 14},
};

// A start: the synthetic fit's baselines, its true reference
// concentrations (a start beyond the isodesmic pole, K·c >= 1, cannot
// reach the data), and its global parameters moved as the start says.
Array<double> StartVector(int model, const SyntheticFit& fit, const Start& s)
{
    Array<double> a = fit.start;
    const int first = gParPerSet * gNumSets + 1;
    for (int m = gNumSets + 1; m < first; ++m) a(m) = fit.truth(m);
    const ModelRow& row = ModelRowOf(model);
    for (std::size_t g = 0; g < row.paramCount; ++g) {
        const int m = first + static_cast<int>(g);
        if (gIA(m) == 0) continue;
        switch (row.params[g].global) {
        case ModelGlobal::MWB:
        case ModelGlobal::MWB2: a(m) *= s.massFactor; break;
        case ModelGlobal::LnK1:
        case ModelGlobal::LnK2:
        case ModelGlobal::LnK3: a(m) += s.lnKShift; break;
        default: break;
        }
    }
    return a;
}

struct LoopRun {
    FitLoopEnd end = FitLoopEnd::Halted;
    double chiSq = 0.0;
    int iterations = 0;
    Array<double> a;
};

LoopRun Fit(const FitProblem& pr, Array<double> a)
{
    LoopRun r;
    Array2<double> covar;
    MrqState lm;
    gFitRunning = true;
    r.end = FitData(pr, a, r.chiSq, covar, lm, r.iterations, kMaxFitIterations, AtLimit::Finish);
    gFitRunning = false;
    r.a = a;
    return r;
}

// How the fit from one start ended. A converged end is checked at once: a
// restart from it gains at most 1e-5 of chi-square.
enum class Outcome { Converged, AtLimit, Stuck, Unstartable };

Outcome FitFromStart(int model, int numSets, const Start& s)
{
    const SyntheticFit fit = BuildSyntheticFit(
        {.model = model, .numSets = numSets, .pointsPerSet = 40, .noise = s.noise, .seed = 1000 * model + s.seed});
    const FitProblem pr = FitProblemFromSharedState(model);
    const std::string what = "model " + std::to_string(model) + ", " + std::to_string(numSets) + " sets, start " +
                             std::to_string(s.seed);
    LoopRun first;
    try {
        first = Fit(pr, StartVector(model, fit, s));
    } catch (const RuntimeError&) {
        // The model cannot be computed at this start: the fit command reports
        // that error, nothing is shown as fitted.
        gFitRunning = false;
        return Outcome::Unstartable;
    }
    if (first.end == FitLoopEnd::Stuck) return Outcome::Stuck;
    if (first.end == FitLoopEnd::NotConverged) {
        EXPECT_EQ(first.iterations, kMaxFitIterations) << what;
        return Outcome::AtLimit;
    }
    const LoopRun again = Fit(pr, first.a);
    EXPECT_LE(first.chiSq - again.chiSq, 1e-5 * first.chiSq)
        << what << ": converged at " << first.chiSq << " after " << first.iterations
        << " iterations, a restart reached " << again.chiSq;
    return Outcome::Converged;
}

class ConvergenceTest : public kvtest::KvTest {};

TEST_F(ConvergenceTest, AFitEndedAsConvergedIsAMinimumFromEveryStartOfEveryModel)
{
    InitConstants();
    std::map<Outcome, int> count;
    int starts = 0;
    for (int model = 0; model < kModelCount; ++model) {
        int convergedHere = 0;
        for (const Start& s : kStarts) {
            ++starts;
            const Outcome o = FitFromStart(model, 3, s);
            ++count[o];
            convergedHere += o == Outcome::Converged;
        }
        EXPECT_GE(convergedHere, 3) << "model " << model;
    }
    std::printf("%d converged, %d stopped at the iteration limit, %d stuck, %d could not start\n",
                count[Outcome::Converged], count[Outcome::AtLimit], count[Outcome::Stuck], count[Outcome::Unstartable]);
    EXPECT_GE(starts, 150);
    // Far starts may end at the iteration limit or stuck, and say so; most
    // must converge.
    EXPECT_GE(count[Outcome::Converged], 110);
}

// Sixteen scans of the models with several constants: a fit creeping along a
// valley of many reference concentrations once stopped 1.6e-4 above its
// minimum, its ln K half a standard error off, and a restart stopped again.
TEST_F(ConvergenceTest, SixteenScansOfTheModelsWithSeveralConstants)
{
    InitConstants();
    for (const int model : {3, 7, 8, 10}) {
        int converged = 0;
        for (std::size_t k = 0; k < 4; ++k) converged += FitFromStart(model, 16, kStarts[k]) == Outcome::Converged;
        EXPECT_GE(converged, 2) << "model " << model;
    }
}

}  // namespace
