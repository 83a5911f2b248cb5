// Confidence limits on a real fit: a simulated one-component scan fitted by
// FitData, its limits checked against a direct scan of chi-square along the
// parameter (a refit from the best fit at each held value).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "engine/models.h"
#include "fit/confidence.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "tests/fit/text_shape.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

class ConfidenceFitTest : public kvtest::KvTest {
protected:
    // An ideal one-component scan (model 0), 80 points with noise 0.005,
    // fitted to convergence: offset, ln c and the buoyant molar mass free.
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::ResetFitState();
        kv::BuildSyntheticFit({.model = 0, .numSets = 1, .pointsPerSet = 80, .noise = 0.005});
        ASSERT_GT(Fit(), 0);
        ASSERT_FALSE(kv::gCovarSingular);
        kv::KeepSharedFitAsLast();
        fittedA = kv::gA;
        fittedIA = kv::gIA;
        fittedCovar = kv::gCovar;
        chisqMin = kv::gChiSq;
        int nparm = 0;
        for (int i = 1; i <= kv::gMA; ++i) nparm += kv::gIA(i) != 0;
        const int ndf = kv::gNumPoints - nparm;
        ratio = kv::FSTAT(ndf, ndf, 0.9546);
    }

    // A monomer-N-mer fit (model 2) in place of the ideal one, kept as the
    // last fit: the element of ln K1 (free), or 0 where it is not.
    int FitMonomerNmer()
    {
        kv::ResetFitState();
        kv::BuildSyntheticFit({.model = 2, .numSets = 1, .pointsPerSet = 80, .noise = 0.005});
        if (Fit() <= 0) return 0;
        kv::KeepSharedFitAsLast();
        const std::vector<std::string> names = kv::GlobalParamNames(2);
        const int p = kv::gNumSets * kv::gParPerSet + 1 +
                      static_cast<int>(std::find(names.begin(), names.end(), "LnK1") - names.begin());
        return p <= kv::gMA && kv::gIA(p) != 0 ? p : 0;
    }

    static int Fit()
    {
        int iterations = 0;
        kv::gFitRunning = true;
        kv::FitData(iterations);
        kv::gFitRunning = false;
        return iterations;
    }

    // g(x) = chi2(x) / chisqMin - ratio, with parameter p held at x and the
    // others refitted from the best fit (not from a neighbouring trial).
    double Criterion(int p, double x)
    {
        kv::gA = fittedA;
        kv::gIA = fittedIA;
        kv::gA(p) = x;
        kv::gIA(p) = 0;
        EXPECT_GT(Fit(), 0);
        const double g = kv::gChiSq / chisqMin - ratio;
        kv::gA = fittedA;
        kv::gIA = fittedIA;
        return g;
    }

    kv::Array<double> fittedA;
    kv::Array<int> fittedIA;
    kv::Array2<double> fittedCovar;
    double chisqMin = 0.0;
    double ratio = 0.0;
};

TEST_F(ConfidenceFitTest, LimitsAgreeWithADirectScanOfChiSquare)
{
    const int p = kv::gNumSets * kv::gParPerSet + 1;  // the buoyant molar mass
    const double best = fittedA(p);
    const kv::RefitFn refit = [](kv::SearchFit& fit, int& iterations) {
        kv::FitData(fit.problem, fit.a, fit.chiSq, fit.covar, fit.lm, iterations);
    };
    kv::gFitRunning = true;
    const kv::LimitResult up = kv::SearchLimit(kv::SearchFitFromSharedState(), chisqMin, ratio, p, +1, refit);
    const kv::LimitResult low = kv::SearchLimit(kv::SearchFitFromSharedState(), chisqMin, ratio, p, -1, refit);
    kv::gFitRunning = false;
    ASSERT_TRUE(up.limit && low.limit);
    const double upper = *up.limit, lower = *low.limit;
    ASSERT_LT(lower, best);
    ASSERT_GT(upper, best);

    // A grid of held values across both limits: inside the interval the
    // criterion is not passed, beyond it it is.
    const double width = upper - lower;
    for (int i = 0; i <= 20; ++i) {
        const double x = lower - 0.25 * width + i * (1.5 * width / 20);
        const double g = Criterion(p, x);
        if (x > lower && x < upper) {
            EXPECT_LE(g, 0.0) << "x = " << x;
        } else {
            EXPECT_GT(g, 0.0) << "x = " << x;
        }
    }
    // At the bisection tolerance: each limit is inside (g <= 0, up to the
    // refit's own convergence of some 1e-6 of chi-square), and one step of
    // twice the tolerance (2 * 3e-5 of the value) further out is outside.
    constexpr double kRefitSlack = 1e-5;
    EXPECT_LE(Criterion(p, upper), kRefitSlack);
    EXPECT_GT(Criterion(p, upper + 6e-5 * std::fabs(upper)), 0.0);
    EXPECT_LE(Criterion(p, lower), kRefitSlack);
    EXPECT_GT(Criterion(p, lower - 6e-5 * std::fabs(lower)), 0.0);
    // Near the minimum the surface is the quadratic of the linearised fit,
    // chi2(x) = chisqMin + (x - best)^2 / C_pp (C the fit's covariance), so
    // each half-width is close to sqrt(chisqMin * (ratio - 1) * C_pp); the
    // model's curvature in M keeps them within a few per cent of it.
    const double halfWidth = std::sqrt(chisqMin * (ratio - 1.0) * fittedCovar(p, p));
    EXPECT_NEAR(upper - best, halfWidth, 0.05 * halfWidth);
    EXPECT_NEAR(best - lower, halfWidth, 0.05 * halfWidth);
}

TEST_F(ConfidenceFitTest, CalculationLeavesTheFitAsItWas)
{
    // The model list shows model 8 by now: the refits still use the fit's model.
    kv::hooks().modelIndex = [] { return 8; };
    kv::ConfidenceChoices c;
    c.ticked[0] = true;
    c.names[0] = "Buoyant MW";
    EXPECT_EQ(kv::CalcConfidenceIntervals(c), kv::ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].find("Buoyant MW = "), 0u) << log[2];
    EXPECT_EQ(kv::gA, fittedA);
    EXPECT_EQ(kv::gIA, fittedIA);
    EXPECT_EQ(kv::gChiSq, chisqMin);
    EXPECT_EQ(kv::gCovar, fittedCovar);
    EXPECT_FALSE(kv::gCovarSingular);
    EXPECT_TRUE(kv::FitResultAvailable());
    EXPECT_FALSE(kv::FitBusy());
}

TEST_F(ConfidenceFitTest, HaltClickDuringARefit)
{
    // The log click clears the flag while events run inside a refit; FitData
    // returns 0 iterations and the calculation ends with the halt block.
    int pumps = 0;
    kv::hooks().doEvents = [&pumps] {
        if (++pumps == 12) kv::gFitRunning = false;
    };
    kv::ConfidenceChoices c;
    c.ticked[0] = true;
    c.names[0] = "Buoyant MW";
    EXPECT_EQ(kv::CalcConfidenceIntervals(c), kv::ConfidenceEnd::Halted);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "** User Terminated Calculation of CIs **");
    EXPECT_EQ(kv::gA, fittedA);
    EXPECT_EQ(kv::gIA, fittedIA);
    EXPECT_EQ(kv::gChiSq, chisqMin);
    EXPECT_EQ(kv::gCovar, fittedCovar);
    EXPECT_FALSE(kv::gFitRunning);
}

TEST_F(ConfidenceFitTest, SingleFreeParameter)
{
    // Offset and ln c held: the molar mass alone is free. Every refit has
    // nothing left to fit, and F(1, NDF) of the second criterion is the exact
    // quantile (no division by zero): both limits are found.
    kv::gIA(1) = 0;
    kv::gIA(2) = 0;
    ASSERT_GT(Fit(), 0);
    ASSERT_FALSE(kv::gCovarSingular);
    kv::KeepSharedFitAsLast();
    kv::ConfidenceChoices c;
    c.ticked[0] = true;
    c.names[0] = "Buoyant MW";
    c.sameDegreesRatio = false;
    EXPECT_EQ(kv::CalcConfidenceIntervals(c), kv::ConfidenceEnd::Done);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(kvtest::MatchesShape(log[1], "1 + (Nparm/NDF)*F(Nparm,NDF,1-P) = 1.0###"))
        << log[1];
    EXPECT_TRUE(kvtest::MatchesShape(log[2], "Buoyant MW = 1.###E+4 [1.###E+4,1.###E+4]"))
        << log[2];
}

TEST_F(ConfidenceFitTest, AConstantWhoseTermsFallBelowRoundingEndsItsSideWhereTheHeldValueNoLongerMovesTheModel)
{
    // A monomer-N-mer fit (model 2). Below its best value ln K's profile is
    // made to rise by 0.002 margins a unit, never levelling off and never
    // reaching the criterion before the range of numbers ends (near -354).
    // Some 40 units down the N-mer's term lies below the rounding of every
    // point's value: the held value no longer moves the model, and the side
    // ends there, not found, long before the end of the range.
    const int p = FitMonomerNmer();
    ASSERT_NE(p, 0);
    const double best = kv::gA(p), chi = kv::gChiSq, margin = ratio - 1.0;
    double lowest = best;
    const kv::RefitFn rising = [&](kv::SearchFit& fit, int& iterations) {
        const double x = fit.a(p);
        lowest = std::min(lowest, x);
        fit.chiSq = chi * (1.0 + 0.002 * std::fabs(x - best) * margin);
        iterations = 3;
    };
    kv::gFitRunning = true;
    const kv::LimitResult r = kv::SearchLimit(kv::SearchFitFromSharedState(), chi, ratio, p, -1, rising);
    kv::gFitRunning = false;
    EXPECT_FALSE(r.limit);
    EXPECT_TRUE(r.notBracketed);
    ASSERT_EQ(r.bracketLines.size(), 1u);
    EXPECT_TRUE(kvtest::MatchesShape(r.bracketLines[0], "The refits at * end where the held value no longer moves "
                                                        "the model: the lower limit is not searched further."))
        << r.bracketLines[0];
    EXPECT_GT(lowest, best - 200.0);
}

TEST_F(ConfidenceFitTest, ARiseThroughTheCriterionThatOnlyRoundingMakesIsNoLimit)
{
    // A monomer-N-mer fit (model 2). Above its best value ln K's profile is
    // made a parabola through the criterion at best + 1. Where the refits
    // beyond best + 0.9 end with the molar mass 0, c0 = 1e16 and the offset
    // taking back the terms' sum to the first point's signal, every point's
    // value is a difference of numbers some 1e32 large, and the chi-square
    // moves by a good share of itself as the parameters move in their 13th
    // digit: the rise through the criterion is rounding's, no limit. Where
    // they end at the fit's own values, best + 1 is the limit.
    const int p = FitMonomerNmer();
    ASSERT_NE(p, 0);
    const int first = kv::gNumSets * kv::gParPerSet + 1;  // the buoyant molar mass
    ASSERT_EQ(kv::GlobalParamNames(2)[0], "MW");
    const double best = kv::gA(p), chi = kv::gChiSq, margin = ratio - 1.0;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "terms that cancel" : "the fit's own terms");
        const kv::RefitFn parabola = [&](kv::SearchFit& fit, int& iterations) {
            const double x = fit.a(p);
            if (cancel && x > best + 0.9) {
                fit.a(first) = 0.0;
                fit.a(2) = std::log(1e16);
                fit.a(1) = 0.0;
                fit.a(1) = fit.problem.y(1) - kv::ModelValue(fit.problem, 1, fit.a);
            }
            fit.chiSq = chi * (1.0 + (x - best) * (x - best) * margin);
            iterations = 3;
        };
        kv::gFitRunning = true;
        const kv::LimitResult r = kv::SearchLimit(kv::SearchFitFromSharedState(), chi, ratio, p, +1, parabola);
        kv::gFitRunning = false;
        if (!cancel) {
            ASSERT_TRUE(r.limit);
            EXPECT_NEAR(*r.limit, best + 1.0, 1e-3);
            continue;
        }
        EXPECT_FALSE(r.limit);
        EXPECT_TRUE(r.notBracketed);
        ASSERT_EQ(r.bracketLines.size(), 1u);
        EXPECT_TRUE(kvtest::MatchesShape(r.bracketLines[0],
                                         "The refits at * lose the precision of double arithmetic (their chi-square "
                                         "moves by * of itself as the parameters move by * of theirs): the upper limit "
                                         "is not searched further."))
            << r.bracketLines[0];
    }
}

}  // namespace
