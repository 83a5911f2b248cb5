// What the fit loop says of a fit holds both ways, over many starts of every
// model, small fits and fits of many scans:
// - a fit it ends as converged is a minimum: the independent minimiser
//   (tests/support/reference_minimum.h) started from its end lowers
//   chi-square by at most 1e-6 of itself, and the loop started again from
//   it converges at once;
// - a fit it stops without converging is not at a minimum: the independent
//   minimiser from its end lowers chi-square by more than 1e-6 of itself, or
//   does not converge either (a parameter running off without end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "fit/fit_loop.h"
#include "fit/fit_run.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"
#include "tests/support/reference_minimum.h"
#include "tests/support/shared_fit.h"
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
        case ModelGlobal::MWB2: a(m) = fit.truth(m) * s.massFactor; break;
        case ModelGlobal::LnK1:
        case ModelGlobal::LnK2:
        case ModelGlobal::LnK3: a(m) = fit.truth(m) + s.lnKShift; break;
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

// The fit loop as the fit command runs it: its iteration limit, which it
// goes on past while chi-square still falls and no parameter runs away.
LoopRun Fit(const FitProblem& pr, Array<double> a)
{
    LoopRun r;
    Array2<double> covar;
    MrqState lm;
    FitTrail trail = FitCommandTrail(pr);
    gFitRunning = true;
    r.end = FitData(pr, a, r.chiSq, covar, lm, r.iterations, kMaxFitIterations, AtLimit::Finish, &trail);
    gFitRunning = false;
    r.a = a;
    return r;
}

// How the fit from one start ended, checked both ways as the top of this
// file says.
enum class Outcome { Converged, NotConverged, Unstartable };

struct Tally {
    std::map<Outcome, int> outcomes;
    std::vector<int> iterations;  // of the converged fits
};

// The fit of problem pr from `start`, checked both ways.
Outcome CheckBothWays(const FitProblem& pr, const Array<double>& start, const std::string& what, Tally& tally)
{
    LoopRun first;
    try {
        first = Fit(pr, start);
    } catch (const RuntimeError&) {
        // The model cannot be computed at this start: the fit command reports
        // that error, nothing is shown as fitted.
        gFitRunning = false;
        ++tally.outcomes[Outcome::Unstartable];
        return Outcome::Unstartable;
    }
    EXPECT_EQ(first.chiSq, ReferenceChiSquare(pr, first.a)) << what;
    const ReferenceEnd reference = ReferenceMinimum(pr, first.a, 300);
    const double gain = (first.chiSq - reference.chiSq) / first.chiSq;
    if (first.end == FitLoopEnd::Converged) {
        EXPECT_LE(gain, 1e-6) << what << ": converged at " << first.chiSq << " after " << first.iterations
                              << " iterations, the independent minimiser reached " << reference.chiSq;
        const LoopRun again = Fit(pr, first.a);
        EXPECT_EQ(again.end, FitLoopEnd::Converged) << what;
        EXPECT_LE(first.chiSq - again.chiSq, 1e-6 * first.chiSq) << what;
        ++tally.outcomes[Outcome::Converged];
        tally.iterations.push_back(first.iterations);
        return Outcome::Converged;
    }
    std::printf("%s: %s after %d iterations at %.8g, reference %s %.3g lower\n", what.c_str(),
                first.end == FitLoopEnd::Stuck ? "stuck" : "at the limit", first.iterations, first.chiSq,
                reference.converged ? "converged" : "not converged", gain);
    // Stopped at the limit or stuck: not at a minimum.
    EXPECT_TRUE(gain > 1e-6 || !reference.converged)
        << what << ": refused after " << first.iterations << " iterations at " << first.chiSq
        << ", where the independent minimiser converges " << gain << " lower";
    ++tally.outcomes[Outcome::NotConverged];
    return Outcome::NotConverged;
}

Outcome FitFromStart(const SyntheticFitPlan& plan, const Start& s, Tally& tally)
{
    const SyntheticFit fit = BuildSyntheticFit(plan);
    const FitProblem pr = FitProblemFromSharedState(plan.model);
    const std::string what = "model " + std::to_string(plan.model) + ", " + std::to_string(plan.numSets) +
                             " sets of " + std::to_string(plan.pointsPerSet) + (plan.linkPairs ? " linked" : "") +
                             (plan.massConservation ? " with mass conservation" : "") + ", start " +
                             std::to_string(s.seed);
    return CheckBothWays(pr, StartVector(plan.model, fit, s), what, tally);
}

void Print(const char* what, const Tally& t)
{
    std::vector<int> its = t.iterations;
    std::sort(its.begin(), its.end());
    const auto count = [&](Outcome o) { return t.outcomes.count(o) ? t.outcomes.at(o) : 0; };
    std::printf("%s: %d converged (iterations median %d, max %d), %d not converged, %d could not start\n", what,
                count(Outcome::Converged), its.empty() ? 0 : its[its.size() / 2], its.empty() ? 0 : its.back(),
                count(Outcome::NotConverged), count(Outcome::Unstartable));
}

class ConvergenceTest : public kvtest::KvTest {};

TEST_F(ConvergenceTest, EveryModelFromManyStartsBothWays)
{
    InitConstants();
    Tally all;
    for (int model = 0; model < kModelCount; ++model) {
        Tally here;
        for (const Start& s : kStarts) {
            const SyntheticFitPlan plan{
                .model = model, .numSets = 3, .pointsPerSet = 40, .noise = s.noise, .seed = 1000u * model + s.seed};
            const Outcome o = FitFromStart(plan, s, here);
            ++all.outcomes[o];
        }
        all.iterations.insert(all.iterations.end(), here.iterations.begin(), here.iterations.end());
        EXPECT_GE(here.outcomes[Outcome::Converged], 3) << "model " << model;
    }
    Print("three scans, every model", all);
    // Far starts may end at the iteration limit and say so; most converge.
    EXPECT_GE(all.outcomes[Outcome::Converged], 120);
}

// Fits of 12 to 25 scans of hundreds of points with strong constants, the
// two-component ones with linked pairs of sets or soft mass conservation,
// from three rough starts each; one test each fit and start. A fit of 16
// scans of nA <> An, An + B <> AnB with strong constants once crept for 5000
// iterations and stopped 4.6e-8 above its minimum, refused; before that, the
// stop rule had ended such fits 1.6e-4 above it, their ln K half a standard
// error off.
const Start kRoughStarts[] = {{0.5, 2.0, 0.002, 101}, {2.0, -1.0, 0.005, 102}, {1.3, 0.5, 0.002, 103}};

struct ManyScans {
    const char* name;
    int model, sets, points;
    bool linked, massConservation;
    std::vector<std::pair<int, double>> globals;  // the strong constants
    // The rough starts (by seed) that the fit loop need not bring to a
    // minimum: it stops where the independent minimiser finds none either,
    // or cannot start. Every other start converges: one that no longer does
    // is a loop that has grown worse (with the classic damping, divided by 10
    // on every accepted step and multiplied by 10 on every rejected one, two
    // of the incompetent N-mer fits stop at the iteration limit instead).
    std::vector<std::uint64_t> mayNotConverge;
};

const std::vector<ManyScans> kManyScans = {
    {"monomer_dimer", 2, 16, 150, false, false, {{3, 4.0}}, {}},
    {"monomer_dimer_tetramer", 3, 12, 200, false, false, {{3, 3.0}, {5, 2.0}}, {}},
    {"incompetent_monomer", 4, 16, 100, false, false, {{3, 3.0}}, {}},
    {"incompetent_n_mer", 5, 12, 150, false, false, {{3, 3.0}}, {}},
    {"AB_linked", 6, 16, 121, true, false, {{3, 5.0}}, {}},
    {"AB_mass_conservation", 6, 12, 150, false, true, {{3, 4.0}}, {}},
    {"AB2_linked", 7, 16, 121, true, false, {{3, 4.0}, {4, 3.0}}, {}},
    {"AB2", 7, 20, 100, false, false, {{3, 4.0}, {4, 3.0}}, {}},
    {"AB3", 8, 16, 121, false, false, {{3, 4.0}, {4, 3.0}, {5, 2.0}}, {102}},
    {"AB3_linked", 8, 12, 200, true, false, {{3, 4.0}, {4, 3.0}, {5, 2.0}}, {}},
    {"n_mer_AnB", 10, 16, 121, false, false, {{4, 4.0}, {5, 4.0}}, {}},
    {"n_mer_AnB_linked", 10, 25, 100, true, false, {{4, 5.0}, {5, 3.0}}, {}},
    {"n_mer_AnB_300_points", 10, 20, 300, false, false, {{4, 4.0}, {5, 4.0}}, {}},
    {"ideal", 0, 25, 200, false, false, {}, {}},
    {"nonideal", 1, 16, 150, false, false, {}, {}},
    {"isodesmic", 9, 12, 150, false, false, {{2, -3.0}}, {102, 103}},
};

void PrintTo(const ManyScans& f, std::ostream* out) { *out << f.name; }
void PrintTo(const Start& s, std::ostream* out) { *out << "start " << s.seed; }

using ManyScansCase = std::tuple<ManyScans, Start>;

class ManyScansTest : public kvtest::KvTest, public ::testing::WithParamInterface<ManyScansCase> {};

TEST_P(ManyScansTest, BothWaysFromARoughStart)
{
    InitConstants();
    const auto& [f, s] = GetParam();
    Tally tally;
    const SyntheticFitPlan plan{.model = f.model, .numSets = f.sets, .pointsPerSet = f.points,
                                .massConservation = f.massConservation, .linkPairs = f.linked,
                                .noise = s.noise, .seed = 77u * f.model + s.seed, .globals = f.globals};
    const Outcome o = FitFromStart(plan, s, tally);
    Print(f.name, tally);
    // Every fit reported converged is a minimum (FitFromStart); and every
    // start that gets there now still does.
    if (std::find(f.mayNotConverge.begin(), f.mayNotConverge.end(), s.seed) == f.mayNotConverge.end()) {
        const char* now = o == Outcome::NotConverged ? "stops short of a minimum" : "cannot start";
        EXPECT_TRUE(o == Outcome::Converged) << f.name << ", start " << s.seed << ": converged before, " << now;
    }
}

INSTANTIATE_TEST_SUITE_P(StrongConstants, ManyScansTest,
                         ::testing::Combine(::testing::ValuesIn(kManyScans), ::testing::ValuesIn(kRoughStarts)),
                         [](const ::testing::TestParamInfo<ManyScansCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_start_" +
                                    std::to_string(std::get<1>(info.param).seed);
                         });

// The fit the issue was about: 16 scans of 121 points of nA <> An, An + B <>
// AnB (n = 2 held) with strong constants, from a rough start, converges well
// within 1000 iterations and at most 1e-6 above the minimum the independent
// minimiser reaches from there.
TEST_F(ConvergenceTest, SixteenScansOfAHeterogeneousNMerFromARoughStart)
{
    InitConstants();
    const SyntheticFitPlan plan{
        .model = 10, .numSets = 16, .pointsPerSet = 121, .noise = 0.002, .seed = 1, .globals = {{4, 4.0}, {5, 4.0}}};
    const SyntheticFit fit = BuildSyntheticFit(plan);
    const FitProblem pr = FitProblemFromSharedState(10);
    const LoopRun run = Fit(pr, StartVector(10, fit, {0.5, 2.0, 0.002, 1}));
    ASSERT_EQ(run.end, FitLoopEnd::Converged);
    EXPECT_LE(run.iterations, 1000);
    const ReferenceEnd reference = ReferenceMinimum(pr, run.a);
    ASSERT_TRUE(reference.converged);
    EXPECT_LE(run.chiSq - reference.chiSq, 1e-6 * reference.chiSq);
}

}  // namespace

// Isodesmic fits whose largest K·c1 lies near the pole (0.9 to 0.99): the
// derivative steps of the reference concentrations and the molar mass cross
// it where the points themselves can be computed. Every start that can be
// computed starts (the derivatives are taken beside the pole), every fit
// reported converged is a minimum, and none is refused where it is one.
// Before, three of these starts could not start and six stuck at once, at
// chi-squares up to 1e9 times the minimum's.
// The largest monomer concentration of the isodesmic scans of plan, from
// scans with K negligible (y − d = eA·c1).
double LargestMonomerConcentration(SyntheticFitPlan plan)
{
    plan.globals = {{2, -50.0}};
    const SyntheticFit probe = BuildSyntheticFit(plan);
    double c1 = 0.0;
    for (long i = 1; i <= gNumPoints; ++i) c1 = std::max(c1, (gY(i) - probe.truth(gPointSet(i))) / gSetExtA(gPointSet(i)));
    return c1;
}

TEST_F(ConvergenceTest, IsodesmicFitsNearThePoleBothWays)
{
    InitConstants();
    SyntheticFitPlan plan{.model = 9, .numSets = 3, .pointsPerSet = 60, .seed = 9001};
    const double c1 = LargestMonomerConcentration(plan);
    ASSERT_GT(c1, 0.0);
    Tally tally;
    std::uint64_t seed = 9100;
    for (const double kc : {0.9, 0.97, 0.98, 0.99})
        for (const Start& s : {Start{1.0, 0.0, 0.002, ++seed}, Start{0.7, -0.5, 0.005, ++seed},
                               Start{0.9, -1.0, 0.002, ++seed}}) {
            plan.globals = {{2, std::log(kc / c1)}};
            plan.noise = s.noise;
            plan.seed = s.seed;
            FitFromStart(plan, s, tally);
        }
    Print("isodesmic near the pole", tally);
    EXPECT_EQ(tally.outcomes[Outcome::Unstartable], 0);
    EXPECT_GE(tally.outcomes[Outcome::Converged], 5);
}

// Fits held next to the isodesmic pole: a held molar mass that the other
// parameters can only make up for by taking K·c1 towards 1, where the step
// rule's error grows like (1 - K·c1)^-3 and outweighs the gradient. Such
// fits ran their damping up to its ceiling short of the minimum with a
// Gauss-Newton gain from the wrong derivatives below the stuck gain, or met
// the gain test there (at MWA 300 in the noise-0.012 fit, 28 times above
// the minimum), and were reported converged. Each held value from three
// starts: the best fit, the truth and the best fit with ln K lowered by
// 0.5, each with the held value set; every fit reported converged is a
// minimum.
void HoldNearThePole(const std::string& what, const Array<double>& best, const Array<double>& truth,
                     const std::vector<double>& values, Tally& tally)
{
    FitProblem pr = FitProblemFromSharedState(ActiveFitModel());
    const int mw = gNumSets * gParPerSet + 1, lnK = mw + 1;
    pr.ia(mw) = 0;
    for (const double x : values) {
        Array<double> moved = best;
        moved(lnK) -= 0.5;
        int k = 0;
        for (Array<double> start : {best, truth, moved}) {
            start(mw) = x;
            CheckBothWays(pr, start, what + ", MWA held at " + std::to_string(x) + ", start " + std::to_string(++k),
                          tally);
        }
    }
}

// A fit continued in rounds (the confidence search's refits) goes on with
// the derivative steps and the damping its last round reached: cut after any
// accepted step where it had shortened its steps, it ends where the fit
// made in one piece ends, bit for bit. Each round began again with the
// rule's steps before, and near the pole spent its iterations finding out
// again that they do not describe chi-square there.
TEST_F(ConvergenceTest, AFitContinuedInRoundsKeepsTheShorterDerivativeStepsItReached)
{
    const auto f = std::find_if(HardFits().begin(), HardFits().end(),
                                [](const HardFit& h) { return std::string(h.what) == "isodesmic, flat valley"; });
    ASSERT_NE(f, HardFits().end());
    FitHardFit(*f);
    FitProblem pr = FitProblemFromSharedState(ActiveFitModel());
    const int mw = gNumSets * gParPerSet + 1;
    pr.ia(mw) = 0;
    int cuts = 0;
    for (const double held : {200.0, 250.0, 300.0, 400.0}) {
        SCOPED_TRACE("MWA held at " + std::to_string(held));
        Array<double> start = gA;
        start(mw) = held;
        gFitRunning = true;
        Array<double> whole = start;
        Array2<double> covar;
        MrqState lm;
        double chi = 0.0;
        int iterations = 0;
        ASSERT_EQ(FitData(pr, whole, chi, covar, lm, iterations, 5000), FitLoopEnd::Converged);
        for (int cut = 2; cut < iterations; ++cut) {
            Array<double> a = start;
            MrqState round;
            double c = 0.0;
            int it = 0;
            try {
                FitData(pr, a, c, covar, round, it, cut);
                continue;  // no later cut either: converged within it
            } catch (const FitNotConverged&) {
            }
            if (!round.accepted || round.stepScale == 1.0 || round.damping < kMinDamping || round.damping > kStartDamping)
                continue;
            ++cuts;
            round.startDamping = round.damping;
            round.startStepScale = round.stepScale;
            ASSERT_EQ(FitData(pr, a, c, covar, round, it, 5000), FitLoopEnd::Converged) << "cut after " << cut;
            EXPECT_EQ(a, whole) << "cut after " << cut;
            EXPECT_EQ(c, chi) << "cut after " << cut;
        }
        gFitRunning = false;
    }
    // The fits shorten their steps early and go on long after.
    EXPECT_GE(cuts, 10);
}

TEST_F(ConvergenceTest, FitsHeldNextToTheIsodesmicPoleEndAtTheirMinimum)
{
    const std::pair<const char*, std::vector<double>> hardFits[] = {
        {"isodesmic, flat valley", {200.0, 250.0, 300.0, 339.6, 400.0, 450.0}},
        {"isodesmic, flat valley, noise 0.012", {200.0, 300.0, 400.0}},
    };
    Tally tally;
    for (const auto& [name, values] : hardFits) {
        const auto f = std::find_if(HardFits().begin(), HardFits().end(),
                                    [&](const HardFit& h) { return std::string(h.what) == name; });
        ASSERT_NE(f, HardFits().end()) << name;
        const Array<double> truth = FitHardFit(*f);
        HoldNearThePole(name, gA, truth, values, tally);
    }
    // Many scans: 12 of 150 points, the largest K·c1 0.9, fitted from the
    // truth; the molar mass held at fractions of the true one.
    InitConstants();
    SyntheticFitPlan plan{.model = 9, .numSets = 12, .pointsPerSet = 150, .noise = 0.005, .seed = 9301};
    const double c1 = LargestMonomerConcentration(plan);
    ASSERT_GT(c1, 0.0);
    plan.globals = {{2, std::log(0.9 / c1)}};
    const SyntheticFit fit = BuildSyntheticFit(plan);
    const LoopRun best = Fit(FitProblemFromSharedState(9), fit.truth);
    ASSERT_EQ(best.end, FitLoopEnd::Converged);
    const double m = fit.truth(gNumSets * gParPerSet + 1);
    HoldNearThePole("12 scans", best.a, fit.truth, {0.3 * m, 0.5 * m, 0.7 * m, 0.85 * m}, tally);
    Print("held next to the isodesmic pole", tally);
    // And each reaches it (before, 17 of these 39 ended stuck, up to 400
    // times above it).
    EXPECT_EQ(tally.outcomes[Outcome::NotConverged], 0);
    EXPECT_EQ(tally.outcomes[Outcome::Unstartable], 0);
}
