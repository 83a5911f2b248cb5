// The engine on several threads at once, each thread with its own problem and
// Levenberg-Marquardt state: the same fits, bit for bit, as on one thread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/worker_pool.h"
#include "fit/copy_back.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::Array;
using kv::Array2;

class EngineThreadsTest : public kvtest::KvTest {};

// A fit to run: its problem and starting vector, built on the test's thread
// from the shared state (which the engine never reads).
struct FitCase {
    const char* what;
    kv::FitProblem problem;
    Array<double> start;
};

// What a fit leaves: every number bit for bit, or the error and its label.
struct Outcome {
    std::vector<double> numbers;  // a, chi-square, alamda, covariance, curvature
    int error = 0;
    std::string label;

    bool operator==(const Outcome& o) const
    {
        return error == o.error && label == o.label && numbers.size() == o.numbers.size() &&
               (numbers.empty() ||
                std::memcmp(numbers.data(), o.numbers.data(), numbers.size() * sizeof(double)) == 0);
    }
};

// A start call, a fixed number of steps and the final call, as the fit loop
// makes them, on the case's own copies, the curvature sums on `threads`
// threads.
Outcome RunFit(const FitCase& c, int threads = 1)
{
    const kv::FitProblem& pr = c.problem;
    const int ma = pr.ma;
    Array<double> a = c.start;
    Array2<double> covar(1, ma, 1, ma), alpha(1, ma, 1, ma);
    kv::MrqState st;
    st.threads = threads;
    double chisq = 0.0, alamda = -1.0;
    Outcome o;
    try {
        for (int call = 0; call < 20; ++call) {
            if (call == 19) alamda = 0.0;
            kv::MRQMIN1(pr, a, ma, covar, alpha, ma, chisq, alamda, st);
        }
    } catch (const kv::RuntimeError& e) {
        o.error = e.number();
        o.label = kv::gCurProc;  // this thread's label
        return o;
    }
    for (long l = 1; l <= ma; ++l) o.numbers.push_back(a(l));
    o.numbers.push_back(chisq);
    o.numbers.push_back(alamda);
    for (long j = 1; j <= ma; ++j)
        for (long k = 1; k <= ma; ++k) {
            o.numbers.push_back(covar(j, k));
            o.numbers.push_back(alpha(j, k));
        }
    return o;
}

FitCase Build(const char* what, const kv::SyntheticFitPlan& plan, long param = 0, double value = 0.0)
{
    kv::ResetSharedState();
    kv::InitConstants();
    const kv::SyntheticFit fit = kv::BuildSyntheticFit(plan);
    FitCase c{what, kv::FitProblemFromSharedState(plan.model), fit.start};
    if (param != 0) c.start(param) = value;
    return c;
}

TEST_F(EngineThreadsTest, FitsOnSeveralThreadsAtOnceEqualThoseOnOneThread)
{
    // Models that read the remembered exp and pow values (all), the point
    // memo's linked sets (6, 10) and the mass-conservation set memo (6, 8,
    // 10); model 9 squares with a constant exponent; one fit raises at its
    // start (exp(ln c) of set 2 overflows).
    const std::vector<FitCase> cases = {
        Build("model 0", {.model = 0, .numSets = 3, .pointsPerSet = 60, .noise = 0.01}),
        Build("model 2", {.model = 2, .numSets = 3, .pointsPerSet = 60, .noise = 0.01}),
        Build("model 4", {.model = 4, .numSets = 2, .pointsPerSet = 40, .noise = 0.01}),
        Build("model 6, mass conservation, linked",
              {.model = 6, .numSets = 4, .pointsPerSet = 40, .massConservation = true, .linkPairs = true,
               .noise = 0.01}),
        Build("model 8, mass conservation",
              {.model = 8, .numSets = 2, .pointsPerSet = 40, .massConservation = true, .noise = 0.01}),
        Build("model 9", {.model = 9, .numSets = 3, .pointsPerSet = 200, .noise = 0.01}),
        Build("model 10, mass conservation",
              {.model = 10, .numSets = 2, .pointsPerSet = 40, .massConservation = true, .noise = 0.01}),
        Build("model 0, overflow at the start", {.model = 0, .numSets = 3, .pointsPerSet = 20}, 5, 800.0),
        // Enough points for the curvature sums to use several threads.
        Build("model 0, 2400 points", {.model = 0, .numSets = 3, .pointsPerSet = 800, .noise = 0.01}),
        Build("model 6, mass conservation, 2088 points",
              {.model = 6, .numSets = 4, .pointsPerSet = 520, .massConservation = true, .noise = 0.01}),
    };
    std::atomic<int> pumped{0};
    kv::hooks().doEvents = [&pumped] { ++pumped; };

    std::vector<Outcome> alone;
    for (const FitCase& c : cases) alone.push_back(RunFit(c));
    EXPECT_GT(pumped.load(), 0);
    const std::size_t overflow = 7;
    EXPECT_EQ(alone[overflow].error, kv::err::Overflow);
    EXPECT_EQ(alone[overflow].label, "FUNCS0");
    for (std::size_t k = 0; k < alone.size(); ++k) EXPECT_EQ(alone[k].error, k == overflow ? alone[k].error : 0) << cases[k].what;
    // One fit alone with its curvature sums on several threads.
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_TRUE(RunFit(cases[k], 4) == alone[k]) << cases[k].what;

    // Each thread runs every case twice, starting at a different one, so that
    // different models interleave on the threads at every moment; the second
    // time each fit asks for three threads for its curvature sums (each
    // call at once has pool threads of its own).
    constexpr int kThreads = 6;
    const std::size_t n = cases.size();
    std::vector<std::vector<Outcome>> results(kThreads, std::vector<Outcome>(2 * n));
    kv::gCurProc = "the test's own label";
    pumped = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t r = 0; r < 2 * n; ++r) {
                const std::size_t k = (r + static_cast<std::size_t>(t)) % n;
                results[t][r] = RunFit(cases[k], r < n ? 1 : 3);
            }
        });
    for (std::thread& th : threads) th.join();

    EXPECT_EQ(kv::gCurProc, "the test's own label");  // no other thread's label
    EXPECT_EQ(pumped.load(), 0);                       // events are pumped on the program's thread only
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t r = 0; r < 2 * n; ++r) {
            const std::size_t k = (r + static_cast<std::size_t>(t)) % n;
            EXPECT_TRUE(results[t][r] == alone[k]) << cases[k].what << " on thread " << t;
        }
}

}  // namespace

namespace {

TEST(WorkerPoolTest, CallsAtTheSameTimeEachHaveTheirThreads)
{
    // Two calls of three jobs each, made at once: every job waits until all
    // six run, so a call left with the calling thread alone (job 0 only)
    // would leave them waiting until the deadline.
    constexpr int kJobs = 3, kCalls = 2;
    std::atomic<int> running{0};
    std::atomic<bool> allRan{true};
    const auto job = [&](int) {
        ++running;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (running.load() < kJobs * kCalls) {
            if (std::chrono::steady_clock::now() > deadline) {
                allRan = false;
                return;
            }
            std::this_thread::yield();
        }
    };
    std::atomic<int> made[kCalls];
    std::vector<std::thread> callers;
    for (int c = 0; c < kCalls; ++c) callers.emplace_back([&, c] { made[c] = kv::RunOnThreads(kJobs, job); });
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCalls; ++c) EXPECT_EQ(made[c].load(), kJobs);
    EXPECT_TRUE(allRan.load());
}

TEST(WorkerPoolTest, EveryCallRunsEachOfItsJobsOnceWhateverCameBefore)
{
    // Calls one after the other with more, fewer and the same number of
    // jobs: at once (the pool's threads still awake from the call before)
    // and with pauses long enough for them to have gone to sleep. A thread
    // the call does not want must not run, one made for the call must not
    // miss it, and one asleep must be woken.
    struct Case {
        const char* what;
        std::vector<int> jobs;
        std::chrono::milliseconds pause;
    };
    const Case cases[] = {
        {"growing, at once", {2, 3, 5, 8}, std::chrono::milliseconds(0)},
        {"shrinking, at once", {8, 5, 2, 1, 2, 8}, std::chrono::milliseconds(0)},
        {"mixed, after sleeping", {3, 8, 2, 6, 1, 7}, std::chrono::milliseconds(20)},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 50; ++round) {
            for (const int n : c.jobs) {
                std::vector<std::atomic<int>> ran(16);
                const int made = kv::RunOnThreads(n, [&](int w) { ++ran[static_cast<std::size_t>(w)]; });
                ASSERT_EQ(made, n) << c.what;
                for (int w = 0; w < 16; ++w)
                    ASSERT_EQ(ran[static_cast<std::size_t>(w)].load(), w < n ? 1 : 0) << c.what << ", job " << w;
                if (c.pause.count() > 0 && round < 3) std::this_thread::sleep_for(c.pause);
            }
        }
    }
}

}  // namespace
