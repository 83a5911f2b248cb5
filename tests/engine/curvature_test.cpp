// The fast curvature sums against the literal loop, bit for bit.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "core/checked.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array2;

class CurvatureTest : public kvtest::KvTest {};

struct Sums {
    Array2<double> alpha, beta;
    double chisq = 0.0;
};

using CurvatureFn = void (*)(const kv::FitProblem&, kv::Array<double>&, int, Array2<double>&, Array2<double>&, int,
                             double&);

kv::FitProblem SharedProblem() { return kv::FitProblemFromSharedState(kv::ActiveFitModel()); }

Sums SumsOf(CurvatureFn fn, const kv::FitProblem& pr, kv::Array<double>& a, int ma)
{
    Sums s;
    // Filled with a marker: elements beyond the free block must stay untouched.
    s.alpha.ReDim(1, ma, 1, ma);
    s.beta.ReDim(1, ma, 1, 1);
    for (long j = 1; j <= ma; ++j) {
        s.beta(j, 1) = -7.0;
        for (long k = 1; k <= ma; ++k) s.alpha(j, k) = -7.0;
    }
    fn(pr, a, ma, s.alpha, s.beta, ma, s.chisq);
    return s;
}

Sums RunSums(CurvatureFn fn) { return SumsOf(fn, SharedProblem(), kv::gA, kv::gMA); }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// alpha, beta and chi-square identical bit for bit, over the whole 1..ma
// block (beyond the free parameters both must have left the marker).
void ExpectSameSums(const Sums& fast, const Sums& literal, int ma)
{
    EXPECT_TRUE(SameBits(fast.chisq, literal.chisq));
    for (long j = 1; j <= ma; ++j) {
        EXPECT_TRUE(SameBits(fast.beta(j, 1), literal.beta(j, 1))) << j;
        for (long k = 1; k <= ma; ++k)
            EXPECT_TRUE(SameBits(fast.alpha(j, k), literal.alpha(j, k))) << j << "," << k;
    }
}

struct EquivalenceCase {
    const char* what;
    kv::SyntheticFitPlan plan;
    std::vector<long> held;  // parameters to hold besides the builder's
    bool constrainKRatios = false;
    long negativeZero = 0;  // a parameter set to −0 (a baseline added last)
};

// The shared state of case c (false, with a failure, when it cannot be built).
bool BuildCase(const EquivalenceCase& c, kv::SyntheticFitPlan plan)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::gConstrainKRatios = c.constrainKRatios;
    try {
        kv::BuildSyntheticFit(plan);
    } catch (const kv::RuntimeError& e) {
        ADD_FAILURE() << e.what() << " in " << kv::gCurProc;
        return false;
    }
    for (long l : c.held) kv::gIA(l) = 0;
    if (c.negativeZero != 0) kv::gA(c.negativeZero) = -0.0;
    return true;
}

const EquivalenceCase kEquivalenceCases[] = {
    {"model 0, held baseline", {.model = 0, .numSets = 3, .pointsPerSet = 12, .noise = 0.01}, {2}},
    {"model 1", {.model = 1, .numSets = 2, .pointsPerSet = 12, .noise = 0.01}, {}},
    {"model 2, held N", {.model = 2, .numSets = 3, .pointsPerSet = 12, .noise = 0.01}, {8}},
    {"model 3, held concentration", {.model = 3, .numSets = 3, .pointsPerSet = 12, .noise = 0.01}, {5}},
    {"model 4", {.model = 4, .numSets = 2, .pointsPerSet = 12, .noise = 0.01}, {}},
    {"model 5, held Mb", {.model = 5, .numSets = 2, .pointsPerSet = 12, .noise = 0.01}, {5}},
    {"model 6, mass conservation, linked",
     {.model = 6, .numSets = 4, .pointsPerSet = 12, .massConservation = true, .linkPairs = true, .noise = 0.01},
     {1}},
    {"model 7, linked, no mass conservation",
     {.model = 7, .numSets = 3, .pointsPerSet = 12, .linkPairs = true, .noise = 0.01},
     {}},
    {"model 7, mass conservation, held ln K2",
     {.model = 7, .numSets = 3, .pointsPerSet = 12, .massConservation = true, .noise = 0.01},
     {13}},
    {"model 8, K ratios, mass conservation",
     {.model = 8, .numSets = 2, .pointsPerSet = 12, .massConservation = true, .noise = 0.01},
     {},
     true},
    {"model 9", {.model = 9, .numSets = 3, .pointsPerSet = 12, .noise = 0.01}, {}},
    {"model 2, a baseline of -0", {.model = 2, .numSets = 2, .pointsPerSet = 12, .noise = 0.01}, {}, false, 2},
    {"model 10, mass conservation, linked",
     {.model = 10, .numSets = 4, .pointsPerSet = 12, .massConservation = true, .linkPairs = true, .noise = 0.01},
     {3}},
    // alpha starts at 0.995 (1.04 times the truth): its first derivative
    // step crosses its pole at 1 at every point. Held, its derivative is
    // taken beside the pole (and not summed).
    {"model 4, alpha held next to 1",
     {.model = 4, .numSets = 2, .pointsPerSet = 12, .noise = 0.01, .globals = {{4, 0.995 / 1.04}}},
     {8}},
};

TEST_F(CurvatureTest, FastSumsEqualTheLiteralLoopBitForBit)
{
    for (const EquivalenceCase& c : kEquivalenceCases) {
        SCOPED_TRACE(c.what);
        if (!BuildCase(c, c.plan)) continue;
        const Sums literal = RunSums(&kv::MRQCOF_Reference);
        const std::string literalProc = kv::gCurProc;
        const Sums fast = RunSums(&kv::MRQCOF);
        ExpectSameSums(fast, literal, kv::gMA);
        EXPECT_EQ(kv::gCurProc, literalProc);
        EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.plan.model).funcName);
    }
}

// The sums with derivative steps Scale times the rule's (a fit whose
// derivatives do not describe chi-square goes on with them, fit/fit_loop.h).
template <double Scale>
void LiteralWithScale(const kv::FitProblem& pr, kv::Array<double>& a, int ma, Array2<double>& alpha,
                      Array2<double>& beta, int nca, double& chisq)
{
    kv::MRQCOF_Reference(pr, a, ma, alpha, beta, nca, chisq, Scale);
}
template <double Scale>
void FastWithScale(const kv::FitProblem& pr, kv::Array<double>& a, int ma, Array2<double>& alpha,
                   Array2<double>& beta, int nca, double& chisq)
{
    kv::MRQCOF(pr, a, ma, alpha, beta, nca, chisq, 1, Scale);
}

// With shorter derivative steps the fast sums still equal the literal
// loop's bit for bit (the unchecked rules, those beside a wall and the
// checked ones all take the scale), and they are other sums than the rule's
// own steps give: the same chi-square, another curvature.
TEST_F(CurvatureTest, SumsWithShorterStepsEqualTheLiteralLoopBitForBit)
{
    const std::pair<CurvatureFn, CurvatureFn> scaled[] = {{&LiteralWithScale<0.1>, &FastWithScale<0.1>},
                                                          {&LiteralWithScale<0.01>, &FastWithScale<0.01>}};
    for (const EquivalenceCase& c : kEquivalenceCases) {
        SCOPED_TRACE(c.what);
        if (!BuildCase(c, c.plan)) continue;
        const Sums rule = RunSums(&kv::MRQCOF);
        for (const auto& [literalFn, fastFn] : scaled) {
            const Sums literal = RunSums(literalFn);
            const Sums fast = RunSums(fastFn);
            ExpectSameSums(fast, literal, kv::gMA);
            EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.plan.model).funcName);
            EXPECT_TRUE(SameBits(fast.chisq, rule.chisq));
            bool differs = false;
            for (long j = 1; j <= kv::gMA; ++j) differs = differs || !SameBits(fast.alpha(j, j), rule.alpha(j, j));
            EXPECT_TRUE(differs);
        }
    }
}

// Model 9 squares 1 − K·c1 with a constant exponent, where a compiler may
// put t·t for the library's pow(t, 2) if it sees the constant; about one t
// in a thousand gives another last bit. A state with a few hundred points
// has such values: the fast sums (unchecked evaluations) must still equal
// the literal loop's (checked ones).
TEST_F(CurvatureTest, FastSumsEqualTheLiteralLoopWhereASquareIsNotAProduct)
{
    kv::ResetSharedState();
    kv::InitConstants();
    // K·c1 up to 0.9: among the values of 1 - K·c1, one whose square the
    // library's pow rounds otherwise than the product.
    kv::BuildSyntheticFit({.model = 9, .numSets = 3, .pointsPerSet = 400, .noise = 0.01, .globals = {{2, -2.0}}});
    double (*volatile libraryPow)(double, double) = &std::pow;
    int differing = 0;
    const long S = kv::gNumSets, G = 2 * S;
    for (long i = 1; i <= kv::gNumPoints; ++i) {
        const long ds = kv::gPointSet(i);
        const double c1 = std::exp(kv::gA(S + ds)) * std::exp(kv::gA(G + 1) * kv::gOmegaFactor(ds) * kv::gXi(i));
        volatile double t = 1.0 - std::exp(kv::gA(G + 2)) * c1;
        differing += !SameBits(t * t, libraryPow(t, 2.0));
    }
    ASSERT_GT(differing, 0) << "the state has no value whose square is not the product";
    const Sums literal = RunSums(&kv::MRQCOF_Reference);
    const Sums fast = RunSums(&kv::MRQCOF);
    ExpectSameSums(fast, literal, kv::gMA);
}

// What a curvature call leaves when it raises: the error, the label and the
// partly summed sums.
struct Failure {
    int number = 0;
    std::string proc;
    Sums sums;
};

Failure RunFailing(CurvatureFn fn)
{
    Failure f;
    f.sums.alpha.ReDim(1, kv::gMA, 1, kv::gMA);
    f.sums.beta.ReDim(1, kv::gMA, 1, 1);
    try {
        fn(SharedProblem(), kv::gA, kv::gMA, f.sums.alpha, f.sums.beta, kv::gMA, f.sums.chisq);
    } catch (const kv::RuntimeError& e) {
        f.number = e.number();
    }
    f.proc = kv::gCurProc;
    return f;
}

// Both loops on the shared state: the literal loop raises `expected`, and the
// fast loop raises the same under the same label, leaving the same partial
// sums.
void ExpectTheLiteralLoopsFailure(int expected, CurvatureFn fastFn = &kv::MRQCOF)
{
    const Failure literal = RunFailing(&kv::MRQCOF_Reference);
    const Failure fast = RunFailing(fastFn);
    EXPECT_EQ(literal.number, expected);
    EXPECT_EQ(fast.number, literal.number);
    EXPECT_EQ(fast.proc, literal.proc);
    ExpectSameSums(fast.sums, literal.sums, kv::gMA);
}

// The fast sums with their points computed on `Threads` threads.
template <int Threads>
void OnThreads(const kv::FitProblem& pr, kv::Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
               int nca, double& chisq)
{
    kv::MRQCOF(pr, a, ma, alpha, beta, nca, chisq, Threads);
}

const CurvatureFn kThreaded[] = {&OnThreads<2>, &OnThreads<3>, &OnThreads<8>};

// Points computed on several threads, the products added in point order:
// the sums are the literal loop's bit for bit on every model, whatever the
// thread count: the cases above with enough points for the threads to be
// used.
TEST_F(CurvatureTest, SumsOnSeveralThreadsEqualTheLiteralLoopBitForBit)
{
    for (const EquivalenceCase& c : kEquivalenceCases) {
        SCOPED_TRACE(c.what);
        kv::SyntheticFitPlan plan = c.plan;
        plan.pointsPerSet = static_cast<int>((kv::kMinPointsPerThreadedCall + 100) / plan.numSets);
        if (!BuildCase(c, plan)) continue;
        ASSERT_GE(kv::gNumPoints, kv::kMinPointsPerThreadedCall);
        const Sums literal = RunSums(&kv::MRQCOF_Reference);
        for (CurvatureFn fn : kThreaded) {
            const Sums threaded = RunSums(fn);
            ExpectSameSums(threaded, literal, kv::gMA);
            EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.plan.model).funcName);
        }
    }
}

// The chi-square of the model values alone is the sums' chi-square bit for
// bit, on every model, at the built state and away from it, on one thread
// and on several (with points enough for them to be used).
TEST_F(CurvatureTest, ChiSquareAloneIsTheSumsChiSquareBitForBit)
{
    for (const bool many : {false, true}) {
        for (const EquivalenceCase& c : kEquivalenceCases) {
            SCOPED_TRACE(std::string(c.what) + (many ? ", enough points for threads" : ""));
            kv::SyntheticFitPlan plan = c.plan;
            if (many) plan.pointsPerSet = static_cast<int>((kv::kMinPointsPerThreadedCall + 100) / plan.numSets);
            if (!BuildCase(c, plan)) continue;
            const kv::FitProblem pr = SharedProblem();
            for (const double scale : {1.0, 1.01, 0.97}) {
                kv::Array<double> a = kv::gA;
                for (long l = 1; l <= kv::gMA; ++l)
                    if (kv::gIA(l) != 0) a(l) *= scale;
                const Sums literal = SumsOf(&kv::MRQCOF_Reference, pr, a, kv::gMA);
                for (const int threads : {1, 3, 8}) {
                    const double chisq = kv::ChiSquare(pr, a, kv::gMA, threads);
                    EXPECT_TRUE(SameBits(chisq, literal.chisq)) << scale << " on " << threads << ": " << chisq
                                                                << " against " << literal.chisq;
                    EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.plan.model).funcName);
                }
            }
        }
    }
}

// Where a point's value cannot be computed, the chi-square alone raises an
// arithmetic error too, on one thread and on several.
TEST_F(CurvatureTest, ChiSquareAloneRaisesWhereAValueCannotBeComputed)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 0, .numSets = 4, .pointsPerSet = 700, .noise = 0.01});
    kv::gA(4 + 3) = 800.0;  // exp(ln c) of set 3 overflows
    const kv::FitProblem pr = SharedProblem();
    for (const int threads : {1, 3}) {
        try {
            kv::ChiSquare(pr, kv::gA, kv::gMA, threads);
            ADD_FAILURE() << "no error on " << threads;
        } catch (const kv::RuntimeError& e) {
            EXPECT_TRUE(kv::IsArithmeticError(e)) << e.what();
        }
    }
}

// A long sum on the user-interface thread lets the events run whenever they
// are due (the windows repaint, a halt click is seen), on one thread and
// while other threads compute, and the sums stay the literal loop's bit for
// bit. Each pump here takes longer than the interval, so the next check
// finds the events due again.
TEST_F(CurvatureTest, LongSumsLetTheEventsRunAndKeepTheirBits)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 0, .numSets = 3, .pointsPerSet = 800, .noise = 0.01});
    ASSERT_GE(kv::gNumPoints, kv::kMinPointsPerThreadedCall);
    const Sums literal = RunSums(&kv::MRQCOF_Reference);
    int pumped = 0;
    kv::hooks().doEvents = [&pumped] {
        ++pumped;
        std::this_thread::sleep_for(std::chrono::milliseconds(kv::kEventsDueMs + 2));
    };
    for (CurvatureFn fn : {&OnThreads<1>, &OnThreads<3>}) {
        pumped = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kv::kEventsDueMs + 2));  // due from the start
        const Sums pumping = RunSums(fn);
        EXPECT_GE(pumped, 3);
        ExpectSameSums(pumping, literal, kv::gMA);
    }
}

// With the points on several threads, the error the user sees is the one
// the literal loop meets first, with the sums it leaves, also where a later
// point's error is found first by another thread, or where the first error
// is met in adding the products (a square that overflows).
TEST_F(CurvatureTest, SumsOnSeveralThreadsRaiseTheLiteralLoopsFirstError)
{
    struct ErrorCase {
        const char* what;
        std::vector<std::pair<long, double>> params;  // gA(first) = second
        int expected;
    };
    // Model 0, 4 sets x 700 points: a(S + k) is ln c of set k, a(k) its baseline.
    const ErrorCase cases[] = {
        {"exp(ln c) overflows in set 3", {{4 + 3, 800.0}}, kv::err::Overflow},
        {"set 4 fails too, later", {{4 + 3, 800.0}, {4 + 4, 900.0}}, kv::err::Overflow},
        {"a baseline whose square overflows in set 2, before set 3's overflow", {{2, 1e200}, {4 + 3, 800.0}},
         kv::err::Overflow},
        // Every point computed; the sums overflow as the products are added.
        {"a baseline whose square overflows in set 2, no point failing", {{2, 1e200}}, kv::err::Overflow},
        // Set 4's values are exactly 0 (c = exp(-800) = 0, baseline 0) and
        // set 1's baseline is 0: its step rule divides by zero there, and the
        // derivative is taken with the step the rule settles on instead: no
        // error, the same sums.
        {"a zero value in set 4 and a zero parameter of set 1", {{4 + 4, -800.0}, {4, 0.0}, {1, 0.0}}, 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit({.model = 0, .numSets = 4, .pointsPerSet = 700, .noise = 0.01});
        for (const auto& [l, v] : c.params) kv::gA(l) = v;
        for (CurvatureFn fn : kThreaded) ExpectTheLiteralLoopsFailure(c.expected, fn);
    }
}

// The fast loop evaluates the models unchecked and computes a point again
// through the checked path when a step might have raised. Each case makes a
// step raise that an unchecked evaluation could hide or carry on from.
TEST_F(CurvatureTest, FastSumsRaiseWhatTheLiteralLoopRaises)
{
    struct ErrorCase {
        const char* what;
        kv::SyntheticFitPlan plan;
        long param;    // set gA(param) = value before the sums (0: none)
        double value;
        int expected;  // error number
        bool constrainKRatios = false;
        double vbarDensity = 0.73;
        int fewerParams = 0;  // calls with ma this much short of what the model reads
        bool zeroLoadOfSet2 = false;  // set 2's loading concentration of A is 0
    };
    const ErrorCase cases[] = {
        // exp(ln c) overflows at the second set's points: the first set's
        // sums stay partly summed.
        {"exp overflow in set 2", {.model = 0, .numSets = 3, .pointsPerSet = 8}, 5, 800.0, 6},
        // aj + 0.01·aj overflows inside the step rule, and its clamps would
        // bring the step back to a finite one.
        {"step overflow", {.model = 0, .numSets = 2, .pointsPerSet = 8}, 1, 1.79e308, 6},
        // ln(K2/K1) of 0 is -inf, and exp(... + -inf) = 0 would hide it.
        {"log of a zero K ratio", {.model = 7, .numSets = 2, .pointsPerSet = 8}, 10, 0.0, 5, true},
        // M = Mb/(1 - vbar·rho) with vbar·rho = 1.
        {"division by zero", {.model = 1, .numSets = 2, .pointsPerSet = 8}, 0, 0.0, 11, false, 1.0},
        // ln K is a(ma + 1): the derivatives' trial vector (1..ma) has no room.
        {"too few parameters", {.model = 2, .numSets = 2, .pointsPerSet = 8}, 0, 0.0, 9, false, 0.73, 1},
        // The mass-conservation point of A divides by the loading concentration.
        {"zero load at a mass-conservation point",
         {.model = 6, .numSets = 3, .pointsPerSet = 8, .massConservation = true}, 0, 0.0, 11, false, 0.73, 0, true},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::gConstrainKRatios = c.constrainKRatios;
        kv::BuildSyntheticFit(c.plan);
        kv::gVbar = c.vbarDensity;
        kv::gDensity = 1.0;
        if (c.param != 0) kv::gA(c.param) = c.value;
        if (c.zeroLoadOfSet2) kv::gDataSets(kv::gFitSetIndex(1)).ALoad = 0.0;
        kv::gMA -= c.fewerParams;
        ExpectTheLiteralLoopsFailure(c.expected);
    }
}

// The literal loop derives every parameter at every point, those of other
// sets too. Their rules raise where the point's value is exactly 0 and the
// parameter 0 (r = 0), or where the parameter is so small that the step
// vanishes: the fast loop must raise there too, at the same point.
TEST_F(CurvatureTest, ParametersAPointDoesNotReadRaiseWhereTheLiteralLoopRaises)
{
    struct UnreadCase {
        const char* what;
        double extA1, baseline1, baseline2, lnConc2;
        int expected;
    };
    const UnreadCase cases[] = {
        // Set 1 has extinction coefficient 0 and baseline 0: its values are
        // 0; set 2's baseline is 0. The rule divides by zero, the settled
        // step does not: no error, in both loops.
        {"a value of 0 and a parameter of 0", 0.0, 0.0, 0.0, 0.1, 0},
        // ln c of set 2 is the least subnormal number: its step vanishes.
        {"a parameter whose step vanishes", 1.0, 0.01, 0.02, 5e-324, 6},
    };
    for (const UnreadCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit({.model = 0, .numSets = 2, .pointsPerSet = 8, .noise = 0.01});
        kv::gSetExtA(1) = c.extA1;
        kv::gA(1) = c.baseline1;
        kv::gA(2) = c.baseline2;
        kv::gA(4) = c.lnConc2;
        ExpectTheLiteralLoopsFailure(c.expected);
    }
}

// A held parameter's derivative is not summed, but the literal loop takes it
// and raises where it cannot be computed, by the rule or beside a wall. Model
// 0 with ln c and Mb held, the data at the model's values, and the largest
// value y0 = 1.75e308, just short of overflow: Mb's steps up overflow, and
// so does the difference on the side below (3·y0); the baseline's
// derivative can be computed. The fast loop raises at the same point. Where
// the largest value is 1e308, Mb's derivative is taken beside the wall
// (the central difference, 3·y0 finite) and neither loop raises.
TEST_F(CurvatureTest, AHeldParameterRaisesWhereItsDerivativeCannotBeTakenBesideAWall)
{
    for (const double largest : {1.75e308, 1e308}) {
        SCOPED_TRACE(largest);
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit({.model = 0, .numSets = 1, .pointsPerSet = 8, .noise = 0.01});
        const kv::FitProblem pr = SharedProblem();
        const long lnc = 2, mb = 3;  // after the baseline
        kv::gA(1) = 0.0;
        kv::gA(lnc) = 0.0;  // y = exp(Mb·s·ξ): the exponential itself just short of overflow
        // y = y(Mb = 0)·exp(Mb·q) at each point: q from the values at Mb 0 and 1000.
        double q = 0.0, y00 = 0.0;
        for (long i = 1; i <= kv::gNumPoints; ++i) {
            kv::gA(mb) = 0.0;
            const double at0 = kv::ModelValue(pr, i, kv::gA);
            kv::gA(mb) = 1000.0;
            const double qi = std::log(kv::ModelValue(pr, i, kv::gA) / at0) / 1000.0;
            if (qi > q) {
                q = qi;
                y00 = at0;
            }
        }
        kv::gA(mb) = (std::log(largest) - std::log(y00)) / q;
        for (long i = 1; i <= kv::gNumPoints; ++i) kv::gY(i) = kv::ModelValue(pr, i, kv::gA);
        kv::gIA(lnc) = kv::gIA(mb) = 0;
        ExpectTheLiteralLoopsFailure(largest > 1.7e308 ? 6 : 0);
    }
}

// An isodesmic fit whose largest K·c1 lies just short of the pole: the first
// derivative steps of ln c, Mb and ln K cross it at the points near the
// cell's bottom, where the derivatives are taken beside it; and the
// incompetent models' alpha next to 1. The sums are the literal loop's bit
// for bit, with the rule's steps and shorter ones.
TEST_F(CurvatureTest, FastSumsEqualTheLiteralLoopNextToAPole)
{
    const std::pair<CurvatureFn, CurvatureFn> steps[] = {{&kv::MRQCOF_Reference, &kv::MRQCOF},
                                                         {&LiteralWithScale<0.1>, &FastWithScale<0.1>},
                                                         {&LiteralWithScale<0.01>, &FastWithScale<0.01>}};
    for (const auto& [literalSums, fastSums] : steps) {
        for (const double kc : {0.97, 0.995, 0.99995}) {
            SCOPED_TRACE(kc);
            kv::ResetSharedState();
            kv::InitConstants();
            kv::BuildSyntheticFit({.model = 9, .numSets = 3, .pointsPerSet = 12, .noise = 0.01});
            const kv::FitProblem pr = SharedProblem();
            const long lnK = 8;  // 3 baselines, 3 ln c, Mb
            // c1 at each point: (y − d)/eA with K negligible.
            kv::gA(lnK) = -50.0;
            double c1 = 0.0;
            for (long i = 1; i <= kv::gNumPoints; ++i) {
                const long ds = kv::gPointSet(i);
                c1 = std::max(c1, (kv::ModelValue(pr, i, kv::gA) - kv::gA(ds)) / kv::gSetExtA(ds));
            }
            kv::gA(lnK) = std::log(kc / c1);
            const Sums literal = RunSums(literalSums);
            const Sums fast = RunSums(fastSums);
            ExpectSameSums(fast, literal, kv::gMA);
            EXPECT_EQ(kv::gCurProc, "FUNCS10");
        }
        // alpha free next to its pole at 1: its first derivative step
        // crosses it at every point, and its derivative beside the pole is
        // summed.
        const EquivalenceCase alphaFree[] = {
            {"model 4, alpha free next to 1",
             {.model = 4, .numSets = 2, .pointsPerSet = 12, .noise = 0.01, .globals = {{4, 0.995 / 1.04}}},
             {}},
            {"model 5, alpha free next to 1",
             {.model = 5, .numSets = 2, .pointsPerSet = 12, .noise = 0.01, .globals = {{4, 0.9995 / 1.04}}},
             {}},
        };
        for (const EquivalenceCase& c : alphaFree) {
            SCOPED_TRACE(c.what);
            if (!BuildCase(c, c.plan)) continue;
            const Sums literal = RunSums(literalSums);
            const Sums fast = RunSums(fastSums);
            ExpectSameSums(fast, literal, kv::gMA);
            EXPECT_EQ(kv::gCurProc, kv::ModelEntry(c.plan.model).funcName);
        }
    }
}

// The unchecked evaluations keep what they read of a set's points between
// evaluations; a curvature call must not take it over from the call before,
// whose point arrays may have been different.
TEST_F(CurvatureTest, FastSumsReadThePointArraysOfTheirOwnCall)
{
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 6, .numSets = 1, .pointsPerSet = 12, .massConservation = true, .noise = 0.01});
    RunSums(&kv::MRQCOF);
    kv::gCellFactor(3) = 1.5;
    kv::gX(7) += 0.01;
    kv::gXi(7) += 0.01;
    const Sums literal = RunSums(&kv::MRQCOF_Reference);
    const Sums fast = RunSums(&kv::MRQCOF);
    ExpectSameSums(fast, literal, kv::gMA);
}

TEST_F(CurvatureTest, MassConservationSumsRunPastPoint32767)
{
    // 17 sets of 2000 points: set 17's A point is point 34,033. Sets 5 and 17
    // have the same speed and concentrations, so their mass-conservation
    // points must agree exactly.
    kv::InitConstants();
    const kv::SyntheticFit fit = kv::BuildSyntheticFit(
        {.model = 6, .numSets = 17, .pointsPerSet = 2000, .massConservation = true});
    const long perSet = 2002, a5 = 4 * perSet + 2001, a17 = 16 * perSet + 2001;
    ASSERT_GT(a17, 32767);
    EXPECT_EQ(kv::gNoPlot(a17), 1);
    const kv::FitProblem problem = kv::FitProblemFromSharedState(6);
    EXPECT_EQ(kv::ModelValue(problem, a17, fit.truth), kv::ModelValue(problem, a5, fit.truth));
    EXPECT_EQ(kv::ModelValue(problem, a17 + 1, fit.truth), kv::ModelValue(problem, a5 + 1, fit.truth));
    // Mass is conserved at the true parameters: zero residual.
    EXPECT_NEAR(kv::ModelValue(problem, a17, fit.truth), kv::gY(a17), 1e-12 * std::fabs(kv::gY(a17)));
}

TEST_F(CurvatureTest, SumsDependOnTheirProblemAloneNotOnTheSharedState)
{
    // A problem built from one fit state gives the same sums bit for bit
    // after the shared state holds another fit, also when a second problem
    // was summed in between (the unchecked evaluations' memos are forgotten
    // at the start of each call).
    kv::InitConstants();
    const kv::SyntheticFit first =
        kv::BuildSyntheticFit({.model = 6, .numSets = 3, .pointsPerSet = 12, .massConservation = true, .noise = 0.01});
    const kv::FitProblem problem = SharedProblem();
    kv::Array<double> a = first.start;
    const Sums before = RunSums(&kv::MRQCOF);

    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit({.model = 6, .numSets = 2, .pointsPerSet = 20, .massConservation = true, .noise = 0.02});
    const Sums other = RunSums(&kv::MRQCOF);

    const Sums after = SumsOf(&kv::MRQCOF, problem, a, problem.ma);
    EXPECT_FALSE(SameBits(other.chisq, before.chisq));
    ExpectSameSums(after, before, problem.ma);
}

}  // namespace
