// The Levenberg-Marquardt step on synthetic fit states.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array;
using kv::Array2;

class LevenbergMarquardtTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
    }

    // One MRQMIN1 call on the problem of the shared fit state, with the
    // fixture's Levenberg-Marquardt state; its singular flag to gCovarSingular.
    void Step(Array2<double>& alpha, double& alamda)
    {
        kv::MRQMIN1(kv::FitProblemFromSharedState(kv::ActiveFitModel()), kv::gA, kv::gMA, kv::gCovar, alpha, kv::gMA,
                    kv::gChiSq, alamda, lm);
        kv::gCovarSingular = lm.covarSingular;
    }

    // Curvature sums of the literal loop at a.
    double ReferenceChiSq(Array<double>& a, Array2<double>* alphaOut = nullptr)
    {
        Array2<double> alpha(1, kv::gMA, 1, kv::gMA), beta(1, kv::gMA, 1, 1);
        double chisq = 0.0;
        kv::MRQCOF_Reference(kv::FitProblemFromSharedState(kv::ActiveFitModel()), a, kv::gMA, alpha, beta, kv::gMA,
                             chisq);
        if (alphaOut) *alphaOut = alpha;
        return chisq;
    }

    kv::MrqState lm;
};

struct RecoveryCase {
    const char* what;
    kv::SyntheticFitPlan plan;
};

TEST_F(LevenbergMarquardtTest, NoiseFreeFitRecoversTheTrueParameters)
{
    const RecoveryCase cases[] = {
        {"model 0", {.model = 0, .numSets = 3, .pointsPerSet = 40}},
        {"model 2, N held", {.model = 2, .numSets = 3, .pointsPerSet = 40}},
        {"model 4", {.model = 4, .numSets = 3, .pointsPerSet = 40}},
        {"model 6, mass conservation, linked pairs",
         {.model = 6, .numSets = 4, .pointsPerSet = 40, .massConservation = true, .linkPairs = true}},
        {"model 10, mass conservation", {.model = 10, .numSets = 2, .pointsPerSet = 40, .massConservation = true}},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ResetSharedState();
        kv::InitConstants();
        const kv::SyntheticFit fit = kv::BuildSyntheticFit(c.plan);
        kv::RunSimpleFit(1e-12, 100);
        for (long l = 1; l <= kv::gMA; ++l) {
            if (kv::gIA(l) == 0) continue;  // a linked set's concentrations are not seen by any point
            // Noise-free scans: the fit converges to rounding, far below 1e-6.
            EXPECT_NEAR(kv::gA(l), fit.truth(l), 1e-6 * std::max(1.0, std::fabs(fit.truth(l)))) << l;
        }
        EXPECT_FALSE(kv::gCovarSingular);
        EXPECT_EQ(kv::gCurProc, "COVSRT");
    }
}

TEST_F(LevenbergMarquardtTest, RejectedFirstStepKeepsTheStartAndReportsTheTrialsChiSquare)
{
    // Monomer-dimer model with ln K two below the truth: the first
    // Gauss-Newton step overshoots.
    const kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 2, .numSets = 1, .pointsPerSet = 30});
    kv::gA(kv::gMA) = fit.truth(kv::gMA) - 2.0;
    Array<double> start = kv::gA;
    const double startChiSq = ReferenceChiSq(start);
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    EXPECT_EQ(alamda, 0.001 * 2.0);  // a first rejection doubles the damping
    EXPECT_EQ(kv::gA, start);
    EXPECT_EQ(lm.ochisq, startChiSq);
    EXPECT_GT(kv::gChiSq, startChiSq);
    EXPECT_EQ(kv::gChiSq, ReferenceChiSq(lm.atry));
}

TEST_F(LevenbergMarquardtTest, TrialThatCannotBeEvaluatedIsRejectedAndTheFitGoesOn)
{
    // Monomer-dimer with ln K eight below the truth: the first Gauss-Newton
    // step carries ln K so far up that the model's exponential overflows.
    const kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 2, .numSets = 1, .pointsPerSet = 30});
    kv::gA(kv::gMA) = fit.truth(kv::gMA) - 8.0;
    Array<double> start = kv::gA;
    const double startChiSq = ReferenceChiSq(start);
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    const kv::MrqState& st = lm;
    EXPECT_THROW(ReferenceChiSq(lm.atry), kv::RuntimeError);
    EXPECT_TRUE(st.trialUnevaluable);
    EXPECT_EQ(st.unevaluableTrials, 1);
    // Rejected as a rise would be, and the caller sees the chi-square of the
    // parameters it keeps.
    EXPECT_EQ(alamda, 0.001 * 2.0);  // a first rejection doubles the damping
    EXPECT_EQ(kv::gA, start);
    EXPECT_EQ(st.ochisq, startChiSq);
    EXPECT_EQ(kv::gChiSq, startChiSq);

    // The fit goes on from there to the truth (noise-free scans).
    for (int n = 0; n < 60 && kv::gChiSq > 1e-20; ++n) Step(alpha, alamda);
    EXPECT_FALSE(st.trialUnevaluable);
    for (long l = 1; l <= kv::gMA; ++l)
        EXPECT_NEAR(kv::gA(l), fit.truth(l), 1e-6 * std::max(1.0, std::fabs(fit.truth(l)))) << l;
    // The next fit counts afresh.
    alamda = -1.0;
    Step(alpha, alamda);
    EXPECT_EQ(st.unevaluableTrials, 0);
    // Starting parameters the model cannot be evaluated at are still an error.
    kv::gA(kv::gMA) = 800.0;
    alamda = -1.0;
    EXPECT_THROW(Step(alpha, alamda), kv::RuntimeError);
}

// A trial rejected on its chi-square alone, its sums never computed, leaves
// the fit exactly where computing them leaves it: every step's parameters,
// chi-square and damping, and the final covariance, bit for bit, on fits
// whose steps are often rejected (one of them at a trial that cannot be
// computed).
TEST_F(LevenbergMarquardtTest, TrialsRejectedOnTheirChiSquareAloneStepAsBefore)
{
    struct Case {
        const char* what;
        kv::SyntheticFitPlan plan;
        double lnKOff;  // added to the last parameter (a ln K) of the start
    };
    const Case cases[] = {
        {"model 0", {.model = 0, .numSets = 3, .pointsPerSet = 40, .noise = 0.01}, 0.0},
        {"model 2, ln K far below", {.model = 2, .numSets = 2, .pointsPerSet = 30, .noise = 0.01}, -8.0},
        {"model 6, mass conservation, linked",
         {.model = 6, .numSets = 4, .pointsPerSet = 40, .massConservation = true, .linkPairs = true, .noise = 0.01},
         0.0},
        {"model 8, ln K3 above", {.model = 8, .numSets = 3, .pointsPerSet = 40, .noise = 0.01}, 3.0},
        {"model 9, ln K below", {.model = 9, .numSets = 2, .pointsPerSet = 30, .noise = 0.01}, -1.0},
        {"model 10, mass conservation, enough points for threads",
         {.model = 10, .numSets = 2, .pointsPerSet = 1100, .massConservation = true, .noise = 0.01},
         2.0},
    };
    int rejected = 0, unevaluable = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit(c.plan);
        kv::gA(kv::gMA) += c.lnKOff;
        const kv::FitProblem pr = kv::FitProblemFromSharedState(kv::ActiveFitModel());
        struct Run {
            Array<double> a;
            Array2<double> covar, alpha;
            double chisq = 0.0, alamda = -1.0;
            kv::MrqState lm;
        };
        Run plain, lazy;
        for (Run* r : {&plain, &lazy}) {
            r->a = kv::gA;
            r->covar.ReDim(1, kv::gMA, 1, kv::gMA);
            r->alpha.ReDim(1, kv::gMA, 1, kv::gMA);
            r->lm.threads = 3;
        }
        lazy.lm.sumsOnlyWhereLower = true;
        for (int step = 0; step <= 40 && plain.alamda < kv::kMaxDamping; ++step) {
            for (Run* r : {&plain, &lazy})
                kv::MRQMIN1(pr, r->a, kv::gMA, r->covar, r->alpha, kv::gMA, r->chisq, r->alamda, r->lm);
            ASSERT_EQ(lazy.a, plain.a) << step;
            ASSERT_EQ(lazy.lm.ochisq, plain.lm.ochisq) << step;
            ASSERT_EQ(lazy.alamda, plain.alamda) << step;
            ASSERT_EQ(lazy.lm.accepted, plain.lm.accepted) << step;
            rejected += step > 0 && !plain.lm.accepted;
        }
        unevaluable += plain.lm.unevaluableTrials;
        for (Run* r : {&plain, &lazy}) {
            r->alamda = 0.0;
            kv::MRQMIN1(pr, r->a, kv::gMA, r->covar, r->alpha, kv::gMA, r->chisq, r->alamda, r->lm);
        }
        EXPECT_EQ(lazy.covar, plain.covar);
        EXPECT_EQ(lazy.alpha, plain.alpha);
    }
    EXPECT_GE(rejected, 10);
    EXPECT_GE(unevaluable, 1);
}

TEST_F(LevenbergMarquardtTest, EqualChiSquareIsRejected)
{
    // Starting at the exact parameters of noise-free scans: chi-square, the
    // gradient and the increments are all 0, so the trial equals the start.
    const kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 20});
    kv::gA = fit.truth;
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    EXPECT_EQ(kv::gChiSq, 0.0);
    EXPECT_EQ(lm.ochisq, 0.0);
    EXPECT_EQ(alamda, 0.001 * 2.0);  // a first rejection doubles the damping
}

// The damping after a step: rejections in a row multiply it by 2, 4, 8, ...;
// an acceptance sets the rise back to 2 and lowers the damping tenfold where
// the quadratic model foresaw the decrease exactly (a model linear in its
// free parameters), less where it foresaw it poorly.
TEST_F(LevenbergMarquardtTest, TheDampingFollowsHowWellTheStepWasForeseen)
{
    // Noise-free scans at the exact parameters: every trial equals the start,
    // and is rejected.
    const kv::SyntheticFit fit = kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 20});
    kv::gA = fit.truth;
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    std::vector<double> dampings;
    for (int k = 0; k < 4; ++k) {
        Step(alpha, alamda);
        dampings.push_back(alamda);
    }
    EXPECT_EQ(dampings, (std::vector<double>{0.002, 0.008, 0.064, 1.024}));

    // Only the baselines free: the model is linear in them, and the first
    // step lands where the quadratic model said it would.
    kv::gA = fit.start;
    for (long l = kv::gNumSets + 1; l <= kv::gMA; ++l) {
        kv::gIA(l) = 0;
        kv::gA(l) = fit.truth(l);
    }
    alamda = -1.0;
    Step(alpha, alamda);
    ASSERT_TRUE(lm.accepted);
    EXPECT_DOUBLE_EQ(alamda, 0.001 / 10.0);
    EXPECT_EQ(lm.rise, 2.0);

    // A ln K far off: the model foresees the first decrease poorly, and the
    // damping falls by less than tenfold, or rises.
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 2, .numSets = 2, .pointsPerSet = 30, .noise = 0.01});
    kv::gA(kv::gMA) += 3.0;
    lm = kv::MrqState{};
    alpha.ReDim(1, kv::gMA, 1, kv::gMA);
    kv::gCovar.ReDim(1, kv::gMA, 1, kv::gMA);
    alamda = -1.0;
    double before = lm.startDamping;
    for (int k = 0; k < 20; ++k) {
        if (k > 0) before = alamda;
        Step(alpha, alamda);
        if (lm.accepted) break;
    }
    ASSERT_TRUE(lm.accepted);
    EXPECT_GT(alamda, before / 10.0);
}

TEST_F(LevenbergMarquardtTest, HeldParametersKeepTheirValueAndHaveZeroCovariance)
{
    // Model 2 holds N (a free ln K follows it); also hold set 2's baseline.
    const kv::SyntheticFit fit =
        kv::BuildSyntheticFit({.model = 2, .numSets = 3, .pointsPerSet = 40, .noise = 0.002});
    kv::gIA(2) = 0;
    const long nIndex = 2 * 3 + 2;
    ASSERT_EQ(kv::gIA(nIndex), 0);
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    for (int k = 0; k < 15; ++k) Step(alpha, alamda);
    alamda = 0.0;
    Step(alpha, alamda);
    EXPECT_EQ(kv::gA(2), fit.start(2));
    EXPECT_EQ(kv::gA(nIndex), fit.start(nIndex));
    for (long held : {2L, nIndex}) {
        for (long l = 1; l <= kv::gMA; ++l) {
            EXPECT_EQ(kv::gCovar(held, l), 0.0);
            EXPECT_EQ(kv::gCovar(l, held), 0.0);
            EXPECT_EQ(alpha(held, l), 0.0);
            EXPECT_EQ(alpha(l, held), 0.0);
        }
    }
    // In parameter order, the covariance is the inverse of the curvature
    // over the free parameters: covar·alpha = I there.
    for (long p = 1; p <= kv::gMA; ++p) {
        if (kv::gIA(p) == 0) continue;
        for (long q = 1; q <= kv::gMA; ++q) {
            if (kv::gIA(q) == 0) continue;
            double sum = 0.0;
            for (long l = 1; l <= kv::gMA; ++l) sum += kv::gCovar(p, l) * alpha(l, q);
            EXPECT_NEAR(sum, p == q ? 1.0 : 0.0, 1e-6) << p << "," << q;
        }
    }
}

TEST_F(LevenbergMarquardtTest, DampingFactorStopsAt1e30AndStepsNeverSortTheMatrices)
{
    // With the single-precision test a damping factor below about 7e-46 would
    // make a step call sort alpha in place, scrambling it when a held
    // parameter (N of model 2) precedes a free one (ln K).
    kv::BuildSyntheticFit({.model = 2, .numSets = 2, .pointsPerSet = 40, .noise = 0.002});
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    alamda = kv::kMinDamping;
    for (int k = 0; k < 40; ++k) {
        const double before = lm.ochisq;
        Step(alpha, alamda);
        if (k == 0) {
            ASSERT_LT(kv::gChiSq, before);  // accepted
            EXPECT_EQ(alamda, kv::kMinDamping);
        }
        EXPECT_GE(alamda, kv::kMinDamping);
        // alpha is still the curvature at the accepted parameters, compact order.
        Array2<double> fresh;
        ReferenceChiSq(kv::gA, &fresh);
        const int mfit = lm.mfit;
        for (long j = 1; j <= mfit; ++j)
            for (long l = 1; l <= mfit; ++l) ASSERT_EQ(alpha(j, l), fresh(j, l)) << k << ": " << j << "," << l;
    }
}

TEST_F(LevenbergMarquardtTest, MoreThan256ParametersFailBeforeAnythingChanges)
{
    kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 10});
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    const int mfit = lm.mfit;
    kv::gMA = 257;
    kv::gA.ReDimPreserve(257);
    kv::gIA.ReDimPreserve(257);
    const Array<double> a = kv::gA;
    alamda = -1.0;
    try {
        Step(alpha, alamda);
        ADD_FAILURE() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), kv::err::Subscript);
        EXPECT_EQ(e.description(), "Subscript out of range: the fit has 257 parameters, at most 256 are allowed");
    }
    EXPECT_EQ(alamda, -1.0);
    EXPECT_EQ(kv::gA, a);
    EXPECT_EQ(lm.mfit, mfit);
}

TEST_F(LevenbergMarquardtTest, TwoHundredFiftySixParametersWork)
{
    // Model 7: 3 parameters per set for 84 sets and 4 globals.
    kv::BuildSyntheticFit({.model = 7, .numSets = 84, .pointsPerSet = 4});
    ASSERT_EQ(kv::gMA, 256);
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    EXPECT_EQ(lm.mfit, 256);
}

TEST_F(LevenbergMarquardtTest, SingularFinalSystemIsLoggedAndFlagged)
{
    // Every point moved to set 1: set 2's baseline and concentration have
    // zero derivatives, so rows and columns 2 and 4 of alpha are zero. Full
    // pivoting uses up 1, 3 and 5; the zero block is then met last at (4,4).
    kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 20, .noise = 0.001});
    for (long i = 1; i <= kv::gNumPoints; ++i) kv::gPointSet(i) = 1;
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    alamda = 0.0;
    Step(alpha, alamda);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "GAUSSJ - aa(4,4)=0 :: Singular matrix.");
    EXPECT_TRUE(kv::gCovarSingular);

    // A sound system clears the flag again.
    log.clear();
    kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 20, .noise = 0.001});
    kv::RunSimpleFit();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(kv::gCovarSingular);
}

TEST_F(LevenbergMarquardtTest, EventsArePumpedTwicePerStepAndOnceInTheFinalCall)
{
    kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 10, .noise = 0.001});
    int pumps = 0;
    kv::hooks().doEvents = [&pumps] { ++pumps; };
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    EXPECT_EQ(pumps, 2);
    EXPECT_EQ(kv::gCurProc, "FUNCS0");  // the derivative routines end with a model call
    Step(alpha, alamda);
    EXPECT_EQ(pumps, 4);
    alamda = 0.0;
    Step(alpha, alamda);
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(kv::gCurProc, "COVSRT");
}

TEST_F(LevenbergMarquardtTest, DampingFactorIsTestedInSinglePrecision)
{
    kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 10, .noise = 0.001});
    Array2<double> alpha(1, kv::gMA, 1, kv::gMA);
    double alamda = -1.0;
    Step(alpha, alamda);
    // Beyond the single-precision range the start test overflows.
    alamda = 1e39;
    try {
        Step(alpha, alamda);
        ADD_FAILURE() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), kv::err::Overflow);
    }
    // Below the smallest single-precision number a call is a final call:
    // no step, alamda and a unchanged, the matrices sorted.
    const Array<double> a = kv::gA;
    alamda = 1e-50;
    Step(alpha, alamda);
    EXPECT_EQ(alamda, 1e-50);
    EXPECT_EQ(kv::gA, a);
    EXPECT_EQ(kv::gCurProc, "COVSRT");
}

}  // namespace

namespace {

// The gain a Gauss-Newton step predicts, betaᵀ·alpha⁻¹·beta, against values
// worked by hand; a direction without information (a zero row and column,
// or a row that repeats another) adds nothing, and a non-finite matrix
// predicts an infinite gain.
TEST(GaussNewtonGainTest, GainAndStepAgainstWorkedValues)
{
    struct Case {
        const char* what;
        std::vector<std::vector<double>> alpha;
        std::vector<double> beta;
        double gain;
        std::vector<double> step;  // the Gauss-Newton step itself (empty: none)
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"diagonal", {{2, 0}, {0, 4}}, {2, 2}, 2.0 + 1.0, {1.0, 0.5}},
        {"coupled", {{2, 1}, {1, 2}}, {1, 0}, 2.0 / 3.0, {2.0 / 3.0, -1.0 / 3.0}},
        {"a parameter without information", {{2, 0}, {0, 0}}, {2, 0}, 2.0, {1.0, 0.0}},
        {"two parameters that are one: the step shared", {{1, 1}, {1, 1}}, {3, 3}, 9.0, {1.5, 1.5}},
        {"at the minimum", {{5, 2}, {2, 3}}, {0, 0}, 0.0, {0.0, 0.0}},
        {"not finite", {{inf, 0}, {0, 1}}, {1, 1}, inf, {}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.beta.size());
        kv::Array2<double> alpha(1, n, 1, n), beta(1, n, 1, 1);
        for (int i = 1; i <= n; ++i) {
            beta(i, 1) = c.beta[static_cast<std::size_t>(i - 1)];
            for (int j = 1; j <= n; ++j) alpha(i, j) = c.alpha[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        }
        const double gain = kv::GaussNewtonGain(alpha, beta, n);
        if (std::isinf(c.gain))
            EXPECT_TRUE(std::isinf(gain)) << c.what;
        else
            EXPECT_NEAR(gain, c.gain, 1e-9 * std::max(1.0, c.gain)) << c.what;
        const std::vector<double> step = kv::GaussNewtonStep(alpha, beta, n);
        ASSERT_EQ(step.size(), c.step.size()) << c.what;
        for (std::size_t k = 0; k < step.size(); ++k) EXPECT_NEAR(step[k], c.step[k], 1e-9) << c.what << " " << k;
    }
}

}  // namespace
