// The step calls' solve against GAUSSJ: the same increments bit for bit, the
// same fits, and GAUSSJ itself wherever the restricted elimination stops.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_state.h"
#include "engine/damped_step.h"
#include "engine/gauss_jordan.h"
#include "engine/levenberg_marquardt.h"
#include "fit/copy_back.h"
#include "fit/parameter_vector.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array2;

class DampedStepTest : public kvtest::KvTest {
protected:
    void TearDown() override
    {
        kv::DampedStepSolver() = kv::StepSolver::Structured;
        KvTest::TearDown();
    }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
    const char* what;
    kv::SyntheticFitPlan plan;
    std::vector<long> held;
    // Global parameters (by name) moved before the fit.
    std::vector<std::pair<std::string, double>> moved = {};
};

const Case kCases[] = {
    {"model 0, a held baseline", {.model = 0, .numSets = 5, .pointsPerSet = 30, .noise = 0.005}, {2}},
    {"model 2, ln K held", {.model = 2, .numSets = 9, .pointsPerSet = 40, .noise = 0.005}, {21}},
    {"model 6, mass conservation, linked",
     {.model = 6, .numSets = 6, .pointsPerSet = 30, .massConservation = true, .linkPairs = true, .noise = 0.005},
     {}},
    {"model 10, mass conservation", {.model = 10, .numSets = 3, .pointsPerSet = 30, .massConservation = true, .noise = 0.005}, {}},
    // Free, but so far down that the dimer has underflowed: ln K's
    // derivatives are 0 and every damped matrix is singular.
    {"model 2, ln K free where the dimer has underflowed",
     {.model = 2, .numSets = 4, .pointsPerSet = 30, .noise = 0.005},
     {},
     {{"LnK1", -1000.0}}},
};

void Build(const Case& c)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit(c.plan);
    for (long l : c.held) kv::gIA(l) = 0;
    const std::vector<std::string> names = kv::GlobalParamNames(c.plan.model);
    for (const auto& [name, value] : c.moved) {
        const auto k = std::find(names.begin(), names.end(), name);
        ASSERT_NE(k, names.end()) << name;
        kv::gA(kv::gNumSets * kv::gParPerSet + 1 + (k - names.begin())) = value;
    }
}

// The damped system of the starting parameters, as a step call builds it.
struct System {
    Array2<double> m, b;
    int mfit = 0;
};

System Damped(double alamda)
{
    const int n = kv::gMA;
    Array2<double> alpha(1, n, 1, n), beta(1, n, 1, 1);
    double chisq = 0.0;
    kv::MRQCOF(kv::FitProblemFromSharedState(kv::ActiveFitModel()), kv::gA, n, alpha, beta, n, chisq);
    System s{Array2<double>(1, n, 1, n), Array2<double>(1, n, 1, 1)};
    for (long l = 1; l <= n; ++l) s.mfit += kv::gIA(l) != 0;
    for (long j = 1; j <= s.mfit; ++j) {
        for (long k = 1; k <= s.mfit; ++k) s.m(j, k) = alpha(j, k);
        s.m(j, j) = alpha(j, j) * (1.0 + alamda);
        s.b(j, 1) = beta(j, 1);
    }
    return s;
}

TEST_F(DampedStepTest, IncrementsAreGaussJordansBitForBit)
{
    for (const Case& c : kCases) {
        for (double alamda : {1e-3, 1e-9, 10.0}) {
            SCOPED_TRACE(std::string(c.what) + ", alamda " + std::to_string(alamda));
            Build(c);
            System fast = Damped(alamda), reference = Damped(alamda);
            log.clear();
            const bool sound = kv::GAUSSJ(reference.m, reference.mfit, kv::gMA, reference.b, 1, 1);
            const std::vector<std::string> gaussjLog = log;
            log.clear();
            // Singular: the increments as far as GAUSSJ came, and its line.
            ASSERT_EQ(kv::StructuredDampedSolve(fast.m, fast.mfit, fast.b),
                      sound ? kv::GaussJordanEnd::Solved : kv::GaussJordanEnd::Singular);
            EXPECT_EQ(log, gaussjLog);
            for (long j = 1; j <= fast.mfit; ++j) EXPECT_TRUE(SameBits(fast.b(j, 1), reference.b(j, 1))) << j;
        }
    }
}

TEST_F(DampedStepTest, WholeFitsTakeTheSameStepsAsWithGaussJordan)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<double> params[2];
        int steps[2] = {0, 0};
        std::vector<std::string> lines[2];
        for (int pass = 0; pass < 2; ++pass) {
            kv::DampedStepSolver() = pass == 0 ? kv::StepSolver::GaussJordan : kv::StepSolver::Structured;
            Build(c);
            log.clear();
            steps[pass] = kv::RunSimpleFit(1e-9, 100).steps;
            lines[pass] = log;
            for (long l = 1; l <= kv::gMA; ++l) params[pass].push_back(kv::gA(l));
        }
        EXPECT_EQ(steps[1], steps[0]);
        EXPECT_EQ(lines[1], lines[0]);
        for (std::size_t l = 0; l < params[0].size(); ++l) EXPECT_TRUE(SameBits(params[1][l], params[0][l])) << l + 1;
    }
}

// Matrices whose elements take few values, so that the pivot search meets
// ties (within a row, across rows, and between columns that the elimination
// has moved), of sizes that leave odd numbers of columns; and such matrices
// with dead rows and columns, of zeros of both signs and values that are 0
// in single precision, where GAUSSJ stops at a zero pivot. Every solve that
// the restricted elimination completes gives GAUSSJ's increments, and where
// GAUSSJ stops, its increments as far as it came and its line.
TEST_F(DampedStepTest, TiesAmongPivotCandidatesAreBrokenAsGaussJordanDoes)
{
    kv::InitConstants();
    std::mt19937_64 gen(20261212);
    const double levels[] = {0.0, 0.5, 1.0, 2.0};
    const double dead[] = {0.0, -0.0, 1e-46, 1e-300};
    int solved = 0, singular = 0, tries = 0;
    for (const bool withDead : {false, true}) {
        for (int n = 1; n <= 9; ++n) {
            for (int trial = 0; trial < 40; ++trial, ++tries) {
                SCOPED_TRACE("n " + std::to_string(n) + ", trial " + std::to_string(trial) +
                             (withDead ? ", dead rows" : ""));
                std::vector<bool> isDead(static_cast<std::size_t>(n) + 1, false);
                for (long j = 1; j <= n; ++j) isDead[j] = withDead && gen() % 3 == 0;
                Array2<double> m(1, n, 1, n), b(1, n, 1, 1);
                for (long j = 1; j <= n; ++j) {
                    for (long k = 1; k < j; ++k)
                        m(j, k) = m(k, j) = isDead[j] || isDead[k] ? dead[gen() % 4] : levels[gen() % 4];
                    m(j, j) = isDead[j] ? dead[gen() % 4] : 2.0 + static_cast<double>(gen() % 2) * (n / 2);
                    b(j, 1) = static_cast<double>(gen() % 7) - 3.0;
                }
                Array2<double> gm = m, gb = b, fb = b;
                log.clear();
                const kv::GaussJordanEnd end = kv::StructuredDampedSolve(m, n, fb);
                const std::vector<std::string> lines = log;
                if (end == kv::GaussJordanEnd::LeftToGaussJordan) continue;
                log.clear();
                const bool sound = kv::GAUSSJ(gm, n, n, gb, 1, 1);
                EXPECT_EQ(end, sound ? kv::GaussJordanEnd::Solved : kv::GaussJordanEnd::Singular);
                EXPECT_EQ(lines, log);
                solved += sound;
                singular += !sound;
                for (long j = 1; j <= n; ++j) EXPECT_TRUE(SameBits(fb(j, 1), gb(j, 1))) << j;
            }
        }
    }
    EXPECT_GT(solved, tries / 4);
    EXPECT_GT(singular, 50);
}

// The final call's solve: GAUSSJ's inverse and solutions bit for bit, on the
// curvature matrices of fit states and on matrices full of ties that need
// row interchanges; untouched, for GAUSSJ itself, where GAUSSJ reports a
// singular matrix or would raise.
TEST_F(DampedStepTest, FinalCallSolveIsGaussJordansBitForBit)
{
    const auto same = [](const Array2<double>& x, const Array2<double>& y, int rows, int cols) {
        for (long j = 1; j <= rows; ++j)
            for (long k = 1; k <= cols; ++k)
                if (!SameBits(x(j, k), y(j, k))) return false;
        return true;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Build(c);
        System fast = Damped(0.0), reference = Damped(0.0);
        const bool sound = kv::GAUSSJ(reference.m, reference.mfit, kv::gMA, reference.b, 1, 1);
        ASSERT_EQ(kv::GaussJordanUnchecked(fast.m, fast.mfit, fast.b, 1),
                  sound ? kv::GaussJordanEnd::Solved : kv::GaussJordanEnd::Singular);
        EXPECT_TRUE(same(fast.m, reference.m, kv::gMA, kv::gMA));
        EXPECT_TRUE(same(fast.b, reference.b, kv::gMA, 1));
    }
    kv::InitConstants();
    std::mt19937_64 gen(7);
    // Repeated levels; the second table's zeros, of both signs, fill most
    // places, so that most rows hold 0 in the pivot's column, some −0
    // elsewhere.
    const std::vector<double> tables[] = {{0.0, 0.5, -1.0, 2.0, 3.0},
                                          {0.0, -0.0, 0.0, -0.0, 0.0, 0.5, -1.0, 2.0, -3.0}};
    int solved = 0, singular = 0;
    for (const std::vector<double>& levels : tables) {
        for (int n = 1; n <= 12; ++n) {
            for (int trial = 0; trial < 30; ++trial) {
                const int m = 1 + trial % 2;
                Array2<double> a(1, n, 1, n), b(1, n, 1, m);
                for (long j = 1; j <= n; ++j) {
                    for (long k = 1; k <= n; ++k) a(j, k) = levels[gen() % levels.size()];
                    for (long k = 1; k <= m; ++k) b(j, k) = static_cast<double>(gen() % 7) - 3.0;
                }
                Array2<double> fa = a, fb = b, ga = a, gb = b;
                log.clear();
                const bool sound = kv::GAUSSJ(ga, n, n, gb, m, m);
                const std::vector<std::string> gaussjLog = log;
                log.clear();
                const kv::GaussJordanEnd fast = kv::GaussJordanUnchecked(fa, n, fb, m);
                SCOPED_TRACE("n " + std::to_string(n) + ", trial " + std::to_string(trial));
                // Singular: stopped where GAUSSJ stops, the rows as it leaves
                // them there and its line written.
                EXPECT_EQ(fast, sound ? kv::GaussJordanEnd::Solved : kv::GaussJordanEnd::Singular);
                EXPECT_TRUE(same(fa, ga, n, n) && same(fb, gb, n, m));
                EXPECT_EQ(log, gaussjLog);
                singular += !sound;
                solved += sound;
            }
        }
    }
    EXPECT_GT(solved, 250);
    EXPECT_GT(singular, 100);
    Array2<double> a(1, 2, 1, 2), b(1, 2, 1, 1);
    a(1, 1) = 1e300;
    a(1, 2) = a(2, 1) = 1e-300;
    a(2, 2) = 1.0;
    b(1, 1) = b(2, 1) = 1.0;
    EXPECT_EQ(kv::GaussJordanUnchecked(a, 2, b, 1), kv::GaussJordanEnd::LeftToGaussJordan)
        << "GAUSSJ raises on the single-precision test";
    EXPECT_EQ(a(1, 1), 1e300);
}

// Where the elimination would leave the diagonal, the step is GAUSSJ's own:
// its row interchanges and its inverse. Where GAUSSJ stops at a zero pivot,
// the step has its increments as far as it came and its report.
TEST_F(DampedStepTest, OffTheDiagonalOrSingularTheStepIsGaussJordans)
{
    kv::InitConstants();
    struct Matrix {
        const char* what;
        std::vector<double> m;  // row-major 3 x 3
        kv::GaussJordanEnd restricted;
        const char* logLine;  // GAUSSJ's report, or none
    };
    const Matrix cases[] = {
        {"a row interchange", {0, 2, 0, 2, 0, 0, 0, 0, 1}, kv::GaussJordanEnd::LeftToGaussJordan, nullptr},
        // The row moved to the pivot row's place holds 0 in the pivot's
        // column and smaller values than the pivot elsewhere.
        {"a row interchange, the row moved small",
         {0, 5, 0, 1, 0, 0, 0, 0, 2},
         kv::GaussJordanEnd::LeftToGaussJordan,
         nullptr},
        {"a zero row and column",
         {4, 0, 1, 0, 0, 0, 1, 0, 3},
         kv::GaussJordanEnd::Singular,
         "GAUSSJ - aa(2,2)=0 :: Singular matrix."},
        // Values that are 0 in single precision but not in double, which
        // the elimination carries into the other rows' right-hand sides.
        {"a row and column 0 in single precision",
         {1e-300, 1e-46, 1e-300, 1e-46, 4, 1, 1e-300, 1, 3},
         kv::GaussJordanEnd::Singular,
         "GAUSSJ - aa(1,1)=0 :: Singular matrix."},
    };
    for (const Matrix& c : cases) {
        SCOPED_TRACE(c.what);
        Array2<double> m(1, 3, 1, 3), b(1, 3, 1, 1), gm(1, 3, 1, 3), gb(1, 3, 1, 1);
        for (long j = 1; j <= 3; ++j) {
            for (long k = 1; k <= 3; ++k) m(j, k) = gm(j, k) = c.m[(j - 1) * 3 + (k - 1)];
            b(j, 1) = gb(j, 1) = static_cast<double>(j);
        }
        const Array2<double> untouched = b, matrix = m;
        log.clear();
        EXPECT_EQ(kv::StructuredDampedSolve(m, 3, b), c.restricted);
        if (c.restricted == kv::GaussJordanEnd::LeftToGaussJordan) {
            EXPECT_TRUE(log.empty());
            for (long j = 1; j <= 3; ++j) EXPECT_EQ(b(j, 1), untouched(j, 1));
        }
        b = untouched;
        log.clear();
        const bool sound = kv::GAUSSJ(gm, 3, 3, gb, 1, 1);
        const std::vector<std::string> gaussjLog = log;
        log.clear();
        EXPECT_EQ(kv::SolveDampedSystem(m, 3, 3, b, false), sound);
        EXPECT_EQ(log, gaussjLog);
        if (c.logLine) {
            EXPECT_EQ(log, std::vector<std::string>{c.logLine});
        }
        for (long j = 1; j <= 3; ++j) {
            EXPECT_TRUE(SameBits(b(j, 1), gb(j, 1))) << j;
            for (long k = 1; k <= 3; ++k) {
                // The restricted elimination leaves the matrix as it was: a
                // step call's is not read again.
                const double expected = c.restricted == kv::GaussJordanEnd::LeftToGaussJordan ? gm(j, k) : matrix(j, k);
                EXPECT_TRUE(SameBits(m(j, k), expected)) << j << "," << k;
            }
        }
    }
}

}  // namespace
