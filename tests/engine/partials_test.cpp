// The derivative step rule, observed through the central difference it
// yields. For model 0 at one point with eA = c0 = 1 and s·ξ = q,
//   y(Mb) = exp(Mb·q) + d,
// so a central difference with step h is exactly
//   D(h) = exp(Mb·q)·sinh(h·q)/h,
// which tells the step apart: the cases are chosen so that the steps of the
// different branches change D by far more than the 1e-9 tolerance (the
// rounding of the difference is below 1e-13 here).
#include <cmath>

#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "engine/partials.h"
#include "engine/step_rule.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array;

class PartialsTest : public kvtest::KvTest {
protected:
    // Two sets of model 0; the one point belongs to set 1. Parameters:
    // a(1), a(2) baselines, a(3), a(4) ln c0, a(5) = Mb.
    void SetUpPoint(double q, double eA = 1.0)
    {
        kv::gFitModel = 0;
        kv::gNumSets = 2;
        kv::gParPerSet = 2;
        for (Array<double>* arr : {&kv::gOmegaFactor, &kv::gSetExtA}) arr->ReDim(1, 2);
        kv::gOmegaFactor(1) = kv::gOmegaFactor(2) = 1.0;
        kv::gSetExtA(1) = kv::gSetExtA(2) = eA;
        for (Array<double>* arr : {&kv::gX, &kv::gY, &kv::gXi}) arr->ReDim(1, 1);
        kv::gPointSet.ReDim(1, 1);
        kv::gPointSet(1) = 1;
        kv::gXi(1) = q;
        kv::gX(1) = 7.0;
    }
    Array<double> Params(double d, double mb)
    {
        Array<double> a(1, 5);
        a(1) = d;
        a(2) = 0.5;
        a(3) = 0.0;
        a(4) = -1.0;
        a(5) = mb;
        return a;
    }
    std::vector<double> Derivatives(const Array<double>& a)
    {
        Array<double> dyda(1, 5);
        kv::PARTIALS0(kv::FitProblemFromSharedState(0), kv::gX(1), a, 0.0, dyda, 5, 1);
        return dyda.vec();
    }
    // With the settled step scaled (the fit loop's shorter steps).
    std::vector<double> Derivatives(const Array<double>& a, double stepScale)
    {
        Array<double> dyda(1, 5);
        kv::ModelPartials(kv::FitProblemFromSharedState(0), kv::gX(1), a, 0.0, dyda, 5, 1, stepScale);
        return dyda.vec();
    }
};

const double e = std::exp(1.0), e101 = std::exp(1.01);

struct StepCase {
    const char* branch;
    double mb, q, d;
    double h;  // the step the rule must end with
};

TEST_F(PartialsTest, StepRuleBranches)
{
    const double r1 = std::exp(0.01);  // y1/y0 after the first step 0.01·aj at q = 1e-3
    const StepCase cases[] = {
        // r = exp(0.01): re-scaled to 10·0.01/r = 0.1/r, a ten-thousandth of aj.
        {"usual, ends at aj/10000", 1000, 1e-3, 0.0, 0.1 / r1},
        // r = exp(-0.01): the same size, the sign of aj.
        {"negative parameter, negative step", -1000, 1e-3, 0.0, -0.1 * r1},
        // First step hz = 0.001, r = exp(0.1), re-scaled to 1e-5/r, unclamped.
        {"zero parameter, absolute step", 0, 100, 0.0, 0.001 * 0.01 / std::exp(0.1)},
        // r = exp(−4) = 0.018 lies in the window: the first step 0.01·aj stays.
        {"inside the window", 1000, -0.4, 0.0, 10.0},
        // y1 = exp(1.01) + d vanishes: r <= 1e-5, so h = 0.1·aj.
        {"small ratio", 1000, 1e-3, -e101, 100.0},
        // r = 1e-4: 0.1/r = 1000 is clamped to 0.1·aj.
        {"clamped to 0.1·aj", 1000, 1e-3, (1e-4 * e - e101) / (1 - 1e-4), 100.0},
        // r = 0.05: re-scaled to 0.1/r = 2, inside both clamps.
        {"re-scaled, unclamped", 1000, 1e-3, (0.05 * e - e101) / 0.95, 2.0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.branch);
        SetUpPoint(c.q);
        const std::vector<double> dyda = Derivatives(Params(c.d, c.mb));
        const double expected = std::exp(c.mb * c.q) * std::sinh(c.h * c.q) / c.h;
        EXPECT_NEAR(dyda[4], expected, 1e-9 * std::fabs(expected));
        // A step scale multiplies the step each branch ends with (the
        // window's kept step too, whose trial value is taken again).
        for (const double scale : {0.1, 0.01}) {
            const double h = c.h * scale;
            const double shorter = std::exp(c.mb * c.q) * std::sinh(h * c.q) / h;
            EXPECT_NEAR(Derivatives(Params(c.d, c.mb), scale)[4], shorter, 1e-9 * std::fabs(shorter)) << scale;
        }
    }
}

// The re-scaled step's size lies between a millionth and a tenth of |aj|,
// its sign that of aj; at aj = 0, between a millionth of the model's first
// step hz and hz. (So small a step is below what D above can tell
// apart: its bound is checked on the rule itself.)
TEST(StepRuleTest, TheRescaledStepIsClampedInSizeWithTheSignOfTheParameter)
{
    struct Case {
        double h, aj, clamped;
    };
    const Case cases[] = {
        {0.1, 1000.0, 0.1},      {-0.1, -1000.0, -0.1},   {1e-4, 1000.0, 1e-3},  {-1e-4, -1000.0, -1e-3},
        {1000.0, 1000.0, 100.0}, {-500.0, -1000.0, -100.0}, {1e-3, 1000.0, 1e-3}, {100.0, 1000.0, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(kv::ClampedStep(kv::CDbl(c.h), kv::CDbl(c.aj)).v, c.clamped) << c.h << " " << c.aj;
    // A parameter at 0: between a millionth of hz and hz (0.001 here).
    const Case zero[] = {{1e15, 0.0, 0.001}, {-1e15, 0.0, -0.001}, {1e-5, 0.0, 1e-5}, {1e-12, 0.0, 1e-9}};
    for (const Case& c : zero) EXPECT_DOUBLE_EQ(kv::ClampedZeroStep(kv::CDbl(c.h), 0.001).v, c.clamped) << c.h;
}

TEST_F(PartialsTest, BaselineIsOneAndOtherSetsParametersExactlyZero)
{
    SetUpPoint(0.3);
    const std::vector<double> dyda = Derivatives(Params(0.02, 5.0));
    EXPECT_NEAR(dyda[0], 1.0, 1e-10);  // own baseline; step 2e-5 on y ≈ 4.5: rounding ≈ 2e-11
    EXPECT_EQ(dyda[1], 0.0);                            // set 2's baseline
    EXPECT_NEAR(dyda[2], std::exp(1.5), 1e-6);          // own ln c0: dy/dln c0 = y − d
    EXPECT_EQ(dyda[3], 0.0);                            // set 2's ln c0
    EXPECT_EQ(kv::gCurProc, "FUNCS0");                  // the last model call's label
}

TEST_F(PartialsTest, ARuleThatDividesByZeroTakesTheSettledStep)
{
    // eA = −0.001 at ξ = 0: y0 = −0.001 and the trial d = 0.001 gives exactly
    // 0, so the rule's re-scaling h·0.01/r divides by zero; the point itself
    // can be computed, and so can its derivative with the step the rule
    // settles on where the model is smooth.
    SetUpPoint(0.0, -0.001);
    const Array<double> a = Params(0.0, 1000);
    const std::vector<double> dyda = Derivatives(a);
    EXPECT_NEAR(dyda[0], 1.0, 1e-9);     // dy/dd
    EXPECT_NEAR(dyda[2], -0.001, 1e-12);  // dy/dln c0 = y − d
    EXPECT_EQ(kv::gCurProc, "FUNCS0");
}

struct WallCase {
    const char* what;
    double mb, q;
};

// A point just short of a value the model cannot compute (here exp's
// overflow at Mb·q = 709.78): the rule's first step, 0.01·Mb, crosses it.
// The derivative is taken beside it, on whichever side can be computed, and
// agrees with the exact q·y to the three-point difference's h².
TEST_F(PartialsTest, ADerivativeBesideAWallIsTakenOnTheSideThatCanBeComputed)
{
    const WallCase cases[] = {
        {"both settled steps short of the wall: central", 709.5, 1.0},
        {"the step above crosses: the side below", 709.75, 1.0},
        {"a negative parameter, its step below crosses: the side above", -709.75, -1.0},
        {"far from the wall the rule as ever", 300.0, 1.0},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpPoint(c.q, 1e-300);  // y ≈ 1e8: the differences stay finite
        const Array<double> a = Params(0.0, c.mb);
        const double exact = c.q * 1e-300 * std::exp(c.mb * c.q);
        const std::vector<double> dyda = Derivatives(a);
        EXPECT_NEAR(dyda[4] / exact, 1.0, 3e-3);
        EXPECT_EQ(kv::gCurProc, "FUNCS0");
        // With steps a tenth as long, closer still (h² a hundredth).
        EXPECT_NEAR(Derivatives(a, 0.1)[4] / exact, 1.0, 3e-5);
    }
}

TEST_F(PartialsTest, TwoComponentModelsStartZeroParametersWithTheirOwnStep)
{
    // Model 6 with eB = 0 and cB negligible is y = cA·exp(MbA·q): at MbA = 0
    // the first step is hz = 0.003, r = exp(0.3), and the final step
    // 0.003·0.01/r shows in D as for model 0.
    kv::gNumSets = 1;
    kv::gParPerSet = 3;
    for (Array<double>* arr : {&kv::gOmegaFactor, &kv::gSetExtA, &kv::gSetExtB}) arr->ReDim(1, 1);
    kv::gOmegaFactor(1) = 1.0;
    kv::gSetExtA(1) = 1.0;
    kv::gSetExtB(1) = 0.0;  // only A is seen
    kv::gLinkTo.ReDim(0, 0);
    for (Array<double>* arr : {&kv::gX, &kv::gY, &kv::gXi}) arr->ReDim(1, 1);
    kv::gPointSet.ReDim(1, 1);
    kv::gNoPlot.ReDim(1, 1);
    kv::gPointSet(1) = 1;
    kv::gXi(1) = 100.0;
    Array<double> a(1, 6);  // d, ln cA, ln cB, MbA, MbB, ln K1
    a(2) = 0.0;
    a(3) = -800.0;  // cB·cA·K negligible: exp(−800) underflows to 0
    Array<double> dyda(1, 6);
    kv::PARTIALS7(kv::FitProblemFromSharedState(6), 0.0, a, 0.0, dyda, 6, 1);
    const double h = 0.003 * 0.01 / std::exp(0.3);
    EXPECT_NEAR(dyda(4), std::sinh(h * 100.0) / h, 1e-9 * 100.0);
}

}  // namespace
