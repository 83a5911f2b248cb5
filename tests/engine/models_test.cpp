// The eleven model functions at hand-computed points.
//
// Fixture: two fit sets of three data points each, followed (for the
// two-component models) by their A and B mass-conservation points; set 2 is
// linked to set 1. The expected values were computed independently from the
// equations in double precision; the tolerance of 1e-13 (relative) allows
// for a different order of a few roundings.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/checked.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/cdouble.h"
#include "engine/model_point.h"
#include "engine/models.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array;

class ModelsTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::gVbar = 0.73;
        kv::gDensity = 1.0;
        kv::gNumSets = 2;
        kv::gFitSetIndex.ReDim(0, 100);
        kv::gFitSetIndex(1) = 1;
        kv::gLinkTo.ReDim(0, 1);  // both sets use set 1's reference concentrations
        kv::gDataSets.ReDim(0, 1);
        kv::gDataSets(1).ALoad = 0.5;
        kv::gDataSets(1).BLoad = 0.4;
        const double s[] = {1e-4, 2e-4}, eA[] = {1.0, 0.9}, eB[] = {0.7, 0.6};
        const double rmen[] = {6.8, 6.85}, rbase[] = {7.2, 7.15};
        for (Array<double>* arr : {&kv::gOmegaFactor, &kv::gSetExtA, &kv::gSetExtB, &kv::gRefRadius,
                                   &kv::gSetRMen, &kv::gSetRBase})
            arr->ReDim(1, 2);
        kv::gSetPoints.ReDim(1, 2);
        for (int k = 1; k <= 2; ++k) {
            kv::gOmegaFactor(k) = s[k - 1];
            kv::gSetExtA(k) = eA[k - 1];
            kv::gSetExtB(k) = eB[k - 1];
            kv::gRefRadius(k) = 7.0;
            kv::gSetRMen(k) = rmen[k - 1];
            kv::gSetRBase(k) = rbase[k - 1];
            kv::gSetPoints(k) = 5;
        }
        const double xi[] = {-0.5, 0.0, 0.3, 0.3, 0.3, -0.4, 0.1, 0.5, 0.5, 0.5};
        const double f[] = {1, 1, 1, 0, 0, 1.0, 1.2, 0.9, 0, 0};
        const double y[] = {0.2, 0.3, 0.4, 0.8, 0.8, 0.35, 0.55, 0.8, 1.8, 1.8};
        for (Array<double>* arr : {&kv::gX, &kv::gY, &kv::gXi, &kv::gCellFactor}) arr->ReDim(1, 10);
        kv::gPointSet.ReDim(1, 10);
        kv::gNoPlot.ReDim(1, 10);
        for (int i = 1; i <= 10; ++i) {
            kv::gXi(i) = xi[i - 1];
            kv::gX(i) = std::sqrt(49.0 + 2.0 * xi[i - 1]);
            kv::gY(i) = y[i - 1];
            kv::gCellFactor(i) = f[i - 1];
            kv::gPointSet(i) = i <= 5 ? 1 : 2;
            kv::gNoPlot(i) = (i % 5 == 4) ? 1 : (i % 5 == 0) ? 2 : 0;
        }
    }

    // Baselines 0.01 and −0.02, reference concentrations 0.4 and 0.3 (of B
    // 0.2 and 0.25), then the globals.
    Array<double> Params(int model, const std::vector<double>& globals)
    {
        kv::gParPerSet = kv::IsTwoComponentModel(model) ? 3 : 2;
        std::vector<double> v = {0.01, -0.02, std::log(0.4), std::log(0.3)};
        if (kv::gParPerSet == 3) v.insert(v.end(), {std::log(0.2), std::log(0.25)});
        v.insert(v.end(), globals.begin(), globals.end());
        Array<double> a(1, static_cast<long>(v.size()));
        for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<long>(k) + 1) = v[k];
        return a;
    }
};

// The value of model `model` at point i, on the problem built from the
// fixture's shared state (after a's Params has set the parameters per set).
double Value(int model, long i, const Array<double>& a)
{
    return kv::ModelValue(kv::FitProblemFromSharedState(model), i, a);
}

struct ModelCase {
    int model;
    long point;  // 8: last data point of set 2; 9: its A point; 10: its B point
    std::vector<double> globals;
    double expected;
};

const ModelCase kCases[] = {
    {0, 8, {10000}, 0.7139360936839422},
    {1, 8, {10000, 2e-6}, 0.6504083333964005},
    {2, 8, {10000, 2, 0.7}, 3.124452633113342},
    {3, 8, {10000, 2, 0.7, 3, -0.3}, 4.209185075856571},
    {4, 8, {10000, 2, 0.7, 0.15}, 3.9172740688269094},
    {5, 8, {10000, 2, 0.7, 0.15}, 3.632899615107982},
    {6, 8, {10000, 7000, 1.2}, 3.3811292274748816},
    {7, 8, {10000, 7000, 1.2, 0.4}, 5.21562706858853},
    {8, 8, {10000, 7000, 1.2, 0.4, -0.2}, 5.993375083025039},
    {9, 8, {10000, -0.8}, 1.8083378972407729},
    {10, 8, {10000, 7000, 2.5, 0.3, 0.9}, 9.642496185141937},
    {6, 9, {10000, 7000, 1.2}, 3.775445614851035},
    {6, 10, {10000, 7000, 1.2}, 3.3903296724852408},
    {7, 9, {10000, 7000, 1.2, 0.4}, 4.695189472338179},
    {7, 10, {10000, 7000, 1.2, 0.4}, 5.689689316203103},
    {8, 9, {10000, 7000, 1.2, 0.4, -0.2}, 4.963062881760624},
    {8, 10, {10000, 7000, 1.2, 0.4, -0.2}, 6.694214601537274},
    {10, 9, {10000, 7000, 2.5, 0.3, 0.9}, 9.974964911919901},
    {10, 10, {10000, 7000, 2.5, 0.3, 0.9}, 2.945285637067089},
};

TEST_F(ModelsTest, EachModelAtAHandComputedPoint)
{
    for (const ModelCase& c : kCases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + ", point " + std::to_string(c.point));
        const Array<double> a = Params(c.model, c.globals);
        const double v = Value(c.model, c.point, a);
        EXPECT_NEAR(v, c.expected, 1e-13 * std::fabs(c.expected));
        EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.model).funcName);
    }
}

TEST_F(ModelsTest, ConstrainedKRatiosUseLnOfTheRatioPlusLnK1)
{
    kv::gConstrainKRatios = true;
    EXPECT_NEAR(Value(7, 8, Params(7, {10000, 7000, 1.2, 1.5})), 9.505254270419123, 1e-13 * 9.5);
    EXPECT_NEAR(Value(8, 8, Params(8, {10000, 7000, 1.2, 1.5, 0.8})), 17.928277865756208, 1e-13 * 18);
    EXPECT_NEAR(Value(8, 10, Params(8, {10000, 7000, 1.2, 1.5, 0.8})), 21.94533327990872, 1e-13 * 22);
    // A ratio of 1 gives ln K2 = ln K1.
    const double ratioOne = Value(7, 8, Params(7, {10000, 7000, 1.2, 1.0}));
    kv::gConstrainKRatios = false;
    EXPECT_DOUBLE_EQ(ratioOne, Value(7, 8, Params(7, {10000, 7000, 1.2, 1.2})));
    // Model 10 ignores the option.
    const double m10 = Value(10, 8, Params(10, {10000, 7000, 2.5, 0.3, 0.9}));
    kv::gConstrainKRatios = true;
    EXPECT_EQ(m10, Value(10, 8, Params(10, {10000, 7000, 2.5, 0.3, 0.9})));
}

TEST_F(ModelsTest, ReducedCasesGiveTheSimplerModel)
{
    // At the reference radius model 0 is eA·c0 + d (point 2: ξ = 0, set 1).
    EXPECT_DOUBLE_EQ(Value(0, 2, Params(0, {10000})), 1.0 * 0.4 + 0.01);
    // Model 1 without nonideality is model 0.
    EXPECT_DOUBLE_EQ(Value(1, 8, Params(1, {10000, 0})), Value(0, 8, Params(0, {10000})));
    // Models 4 and 5 without incompetent material are model 2.
    const double m2 = Value(2, 8, Params(2, {10000, 2, 0.7}));
    EXPECT_DOUBLE_EQ(Value(4, 8, Params(4, {10000, 2, 0.7, 0})), m2);
    EXPECT_DOUBLE_EQ(Value(5, 8, Params(5, {10000, 2, 0.7, 0})), m2);
    // Model 9 just short of K·c1 = 1 is the sum of the isodesmic series, however large.
    const double c1 = 0.3 * std::exp(10000 * 2e-4 * 0.5), k = 0.999 / c1;
    const double v = Value(9, 8, Params(9, {10000, std::log(k)}));
    EXPECT_NEAR(v, 0.9 * c1 / ((1 - k * c1) * (1 - k * c1)) - 0.02, 1e-9 * v);
}

// Model 9's series ratio is the K·c1 that its equation needs below 1, on
// either side of the pole; no other model sums a series that a point's
// values can make diverge.
TEST_F(ModelsTest, TheIsodesmicSeriesRatioIsKTimesTheMonomerConcentration)
{
    const double c1 = 0.3 * std::exp(10000 * 2e-4 * 0.5);
    for (double kc : {0.999, 1.0, 2.5}) {
        const Array<double> a = Params(9, {10000, std::log(kc / c1)});
        EXPECT_NEAR(kv::ModelEntry(9).seriesRatio(kv::FitProblemFromSharedState(9), 8, a), kc, 1e-12 * kc);
    }
    for (int m = 0; m < kv::kModelCount; ++m)
        if (m != 9) {
            EXPECT_EQ(kv::ModelEntry(m).seriesRatio, nullptr) << m;
        }
}

TEST_F(ModelsTest, LinkedSetUsesTheTargetsConcentrationsAndItsOwnBaseline)
{
    Array<double> a = Params(6, {10000, 7000, 1.2});
    const double linked = Value(6, 8, a);
    // Changing set 2's own concentrations changes nothing; set 1's do.
    a(4) += 1.0;
    a(6) += 1.0;
    EXPECT_EQ(Value(6, 8, a), linked);
    a(3) += 0.1;
    EXPECT_NE(Value(6, 8, a), linked);
    a(3) -= 0.1;
    a(2) += 0.5;  // set 2's baseline
    EXPECT_NEAR(Value(6, 8, a), linked + 0.5, 1e-14);
}

TEST_F(ModelsTest, MassConservationPointIsZeroResidualAtTheLoadingConcentration)
{
    // With load 1 the A point gives mean·y; with load = mean the residual vanishes.
    const Array<double> a = Params(6, {10000, 7000, 1.2});
    kv::gDataSets(1).ALoad = 1.0;
    const double mean = Value(6, 9, a) / kv::gY(9);
    kv::gDataSets(1).ALoad = mean;
    EXPECT_NEAR(Value(6, 9, a), kv::gY(9), 1e-14);
}

struct ErrorCase {
    const char* what;
    int model;
    long point;
    std::vector<double> globals;
    int error;
    const char* label;
};

TEST_F(ModelsTest, NumericalFailuresRaiseAtOnceUnderTheFunctionsLabel)
{
    kv::gXi(2) = 0.0;
    const ErrorCase cases[] = {
        {"K·c1 = 1 divides by zero", 9, 2, {10000, -std::log(0.4)}, kv::err::DivisionByZero, "FUNCS10"},
        {"K·c1 beyond 1: the isodesmic series diverges", 9, 8, {10000, 2.0}, kv::err::Overflow, "FUNCS10"},
        {"v̄ρ = 1", 1, 8, {10000, 1e-6}, kv::err::DivisionByZero, "FUNCS1"},
        {"alpha = 1", 4, 8, {10000, 2, 0.7, 1.0}, kv::err::DivisionByZero, "FUNCS5"},
        {"alpha beyond 1: the incompetent share past its pole", 4, 8, {10000, 2, 0.7, 1.5}, kv::err::Overflow,
         "FUNCS5"},
        {"the same for an incompetent N-mer", 5, 8, {10000, 2, 0.7, 1.5}, kv::err::Overflow, "FUNCS6"},
        {"exponential overflows", 0, 8, {1e8}, kv::err::Overflow, "FUNCS0"},
        {"K ratio not positive", 7, 8, {10000, 7000, 1.2, 0.0}, kv::err::InvalidCall, "FUNCS8"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::gVbar = std::string(c.what) == "v̄ρ = 1" ? 1.0 : 0.73;
        kv::gConstrainKRatios = c.model == 7;
        double ymod = 123.0;
        try {
            const Array<double> a = Params(c.model, c.globals);
            const kv::FitProblem pr = kv::FitProblemFromSharedState(c.model);
            if (c.model == 9) kv::FUNCS10(pr, c.point, a, ymod);
            else if (c.model == 1) kv::FUNCS1(pr, c.point, a, ymod);
            else if (c.model == 4) kv::FUNCS5(pr, c.point, a, ymod);
            else if (c.model == 5) kv::FUNCS6(pr, c.point, a, ymod);
            else if (c.model == 0) kv::FUNCS0(pr, c.point, a, ymod);
            else kv::FUNCS8(pr, c.point, a, ymod);
            ADD_FAILURE() << "no error";
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), c.error);
        }
        EXPECT_EQ(kv::gCurProc, c.label);
        EXPECT_EQ(ymod, 123.0);  // left as it was
    }
}

TEST_F(ModelsTest, OnlyModelsZeroToTenHaveAFunction)
{
    const Array<double> a = Params(0, {10000});
    for (int m : {-1, 11}) {
        try {
            Value(m, 1, a);
            ADD_FAILURE() << m;
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), kv::err::InvalidCall);
        }
    }
    const char* names[] = {"FUNCS0", "FUNCS1", "FUNCS2", "FUNCS3", "FUNCS5", "FUNCS6",
                           "FUNCS7", "FUNCS8", "FUNCS9", "FUNCS10", "FUNCS11"};
    for (int m = 0; m < kv::kModelCount; ++m) EXPECT_STREQ(kv::ModelEntry(m).funcName, names[m]);
}

// The C library's pow, called where the compiler cannot replace it.
double (*volatile libraryPow)(double, double) = &std::pow;

// t·t computed at run time (no constant folding).
double Square(double t)
{
    volatile double v = t;
    return v * v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// With the exponent a constant where the call is inlined, a compiler may
// replace pow(t, 2) by t·t, which differs from the library's pow in the last
// bit for about one t in a thousand. Both number types must give the
// library's value there, as the checked Pow does, at any optimisation level.
TEST_F(ModelsTest, PowOfAConstantTwoIsTheLibrarysPowInBothNumberTypes)
{
    int differing = 0;
    for (double t = 0.25; t < 1.0 && differing < 40; t += 1.37e-5) {
        const double expected = libraryPow(t, 2.0);
        if (SameBits(Square(t), expected)) continue;
        ++differing;
        SCOPED_TRACE(t);
        EXPECT_TRUE(SameBits(kv::Pow(t, 2.0), expected));
        EXPECT_TRUE(SameBits(kv::Pow(kv::CDbl(t), 2).v, expected));
        EXPECT_TRUE(SameBits(kv::Pow(kv::FDbl(t), 2).v, expected));  // a miss of the remembered values
        EXPECT_TRUE(SameBits(kv::Pow(kv::FDbl(t), 2).v, expected));  // and a hit
    }
    EXPECT_GE(differing, 10) << "too few arguments where t·t is not the library's pow";
}

// The unchecked type's note of trouble, operation by operation at and next
// to each edge: noted without doubt, the checked type raises; not noted (and
// finite), it gives the same bits. The one note in doubt is SeriesRatio at 1
// exactly, which the checked type passes (the closed form divides by zero
// after it). The unchecked derivatives next to a wall rely on this.
TEST_F(ModelsTest, TroubleNotedWithoutDoubtIsAnErrorTheCheckedTypeRaises)
{
    using kv::CDbl;
    using kv::FDbl;
    const double inf = std::numeric_limits<double>::infinity(), big = std::numeric_limits<double>::max();
    const double above1 = std::nextafter(1.0, 2.0), below1 = std::nextafter(1.0, 0.0);
    struct Case {
        const char* what;
        double x, y;
        FDbl (*unchecked)(FDbl, FDbl);
        CDbl (*checked)(CDbl, CDbl);
        bool doubt;
    };
    const Case cases[] = {
        {"series ratio below 1", below1, 0, [](FDbl x, FDbl) { return SeriesRatio(x); },
         [](CDbl x, CDbl) { return SeriesRatio(x); }, false},
        {"series ratio at 1", 1.0, 0, [](FDbl x, FDbl) { return SeriesRatio(x); },
         [](CDbl x, CDbl) { return SeriesRatio(x); }, true},
        {"series ratio above 1", above1, 0, [](FDbl x, FDbl) { return SeriesRatio(x); },
         [](CDbl x, CDbl) { return SeriesRatio(x); }, false},
        {"1/0", 1.0, 0.0, [](FDbl x, FDbl y) { return x / y; }, [](CDbl x, CDbl y) { return x / y; }, false},
        {"0/0", 0.0, 0.0, [](FDbl x, FDbl y) { return x / y; }, [](CDbl x, CDbl y) { return x / y; }, false},
        {"max/0.5", big, 0.5, [](FDbl x, FDbl y) { return x / y; }, [](CDbl x, CDbl y) { return x / y; }, false},
        {"max·2", big, 2.0, [](FDbl x, FDbl y) { return x * y; }, [](CDbl x, CDbl y) { return x * y; }, false},
        {"log 0", 0.0, 0, [](FDbl x, FDbl) { return Log(x); }, [](CDbl x, CDbl) { return Log(x); }, false},
        {"log -1", -1.0, 0, [](FDbl x, FDbl) { return Log(x); }, [](CDbl x, CDbl) { return Log(x); }, false},
        {"exp 710", 710.0, 0, [](FDbl x, FDbl) { return Exp(x); }, [](CDbl x, CDbl) { return Exp(x); }, false},
        {"exp 709", 709.0, 0, [](FDbl x, FDbl) { return Exp(x); }, [](CDbl x, CDbl) { return Exp(x); }, false},
        {"sqrt -1", -1.0, 0, [](FDbl x, FDbl) { return Sqrt(x); }, [](CDbl x, CDbl) { return Sqrt(x); }, false},
        {"0^-1", 0.0, -1.0, [](FDbl x, FDbl y) { return Pow(x, y); }, [](CDbl x, CDbl y) { return Pow(x, y); },
         false},
        {"(-2)^0.5", -2.0, 0.5, [](FDbl x, FDbl y) { return Pow(x, y); },
         [](CDbl x, CDbl y) { return Pow(x, y); }, false},
        {"(-2)^3", -2.0, 3.0, [](FDbl x, FDbl y) { return Pow(x, y); }, [](CDbl x, CDbl y) { return Pow(x, y); },
         false},
        {"10^400", 10.0, 400.0, [](FDbl x, FDbl y) { return Pow(x, y); },
         [](CDbl x, CDbl y) { return Pow(x, y); }, false},
        // A value past an overflow: every later operation is past it too.
        {"exp of the overflow", inf, 0, [](FDbl x, FDbl) { return Exp(x); }, [](CDbl x, CDbl) { return Exp(x); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FDbl::trouble = FDbl::doubt = false;
        const double u = c.unchecked(FDbl(c.x), FDbl(c.y)).v;
        const bool trouble = FDbl::trouble || !std::isfinite(u), doubt = FDbl::doubt;
        FDbl::trouble = FDbl::doubt = false;
        std::optional<double> checked;
        try {
            if (std::isfinite(c.x)) checked = c.checked(CDbl(c.x), CDbl(c.y)).v;
        } catch (const kv::RuntimeError& e) {
            EXPECT_TRUE(kv::IsArithmeticError(e));
        }
        EXPECT_EQ(doubt, c.doubt);
        if (!trouble) {
            ASSERT_TRUE(checked);
            EXPECT_TRUE(SameBits(*checked, u));
        } else if (!doubt) {
            EXPECT_FALSE(checked);
        }
    }
    // In doubt at 1: the checked type passes, and the closed form after it raises.
    try {
        const double v = (CDbl(1.0) / (CDbl(1.0) - SeriesRatio(CDbl(1.0)))).v;
        ADD_FAILURE() << "1/(1 - 1) did not raise: " << v;
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), kv::err::DivisionByZero);
    }
}

// The unchecked equations (the curvature sums' hot loop) against the checked
// ones where a formula squares (or cubes) a value with a constant exponent:
// model 9's (1 − K·c1)², models 7 and 8's cB² and cB³ at a data point and at
// both mass-conservation points. Each parameter is stepped until the value
// squared is one where t·t is not the library's pow, then both evaluations
// must give the same bits.
TEST_F(ModelsTest, UncheckedEquationsGiveTheCheckedValuesWhereASquareIsNotAProduct)
{
    struct Case {
        int model;
        std::vector<double> globals;
        long param;  // the parameter stepped
        std::vector<long> points;
    };
    // Point 8 of set 2: ξ = 0.5, s = 2e-4, c0 = exp(a(4)); in models 7 and 8
    // a(5) is ln cB of set 1, to which both sets are linked.
    const Case cases[] = {
        {9, {10000, -0.8}, 6, {8}},
        {7, {10000, 7000, 1.2, 0.4}, 5, {8, 9, 10}},
        {8, {10000, 7000, 1.2, 0.4, -0.2}, 5, {8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        Array<double> a = Params(c.model, c.globals);
        const kv::FitProblem pr = kv::FitProblemFromSharedState(c.model);
        const kv::ModelInfo& entry = kv::ModelEntry(c.model);
        const auto squared = [&]() {
            if (c.model != 9) return std::exp(a(5));
            const double c1 = std::exp(a(4)) * std::exp(a(5) * 2e-4 * 0.5);  // as the equation computes it
            return 1.0 - std::exp(a(6)) * c1;
        };
        int found = 0;
        for (int step = 0; step < 200000 && found < 5; ++step) {
            a(c.param) += 1e-7;
            const double t = squared();
            if (SameBits(Square(t), libraryPow(t, 2.0))) continue;
            ++found;
            for (long i : c.points) {
                kv::model::ForgetPoint();
                EXPECT_TRUE(SameBits(entry.unchecked(pr, i, a), entry.equation(pr, i, a))) << i << " at " << t;
            }
        }
        EXPECT_EQ(found, 5);
    }
}

}  // namespace
