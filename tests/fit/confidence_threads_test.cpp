// The confidence calculation with its searches side by side: on several
// threads it must write the same log, line for line, and find the same
// limits, bit for bit, as on one; a halt stops every search and leaves the
// report of one thread halted at the same point.
//
// Every refit writes a line of its own (the parameter held, its trial value
// and the chi-square it reached, to the last bit), as the refits' singular-
// matrix reports do: the log then shows every refit of every search in the
// order one thread makes them, and any refit that differs, or a line written
// out of its place, shows as a difference of the logs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "fit/confidence.h"
#include "fit/confidence_searches.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "tests/support/hard_fits.h"
#include "tests/support/kv_test.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using kv::ConfidenceEnd;

// More threads than most of the calculations have searches, whatever the
// machine: the searches run side by side even on one processor.
constexpr int kThreads = 8;

struct Calculation {
    ConfidenceEnd end = ConfidenceEnd::Refused;
    std::vector<std::string> lines;  // the log without its time line
    std::vector<kv::ConfidenceLimits> limits;
};

// The search a refit belongs to: the parameter held (free in the fit, held
// in the refit) and the side of the best value its trial value lies on.
struct SearchKey {
    int p = 0;
    int dir = 0;
    bool operator<(const SearchKey& o) const { return p != o.p ? p < o.p : dir < o.dir; }
};

// The hard fit of that name (tests/support/hard_fits.h).
const kv::HardFit& Named(const std::string& what)
{
    for (const kv::HardFit& f : kv::HardFits()) {
        if (what == f.what) return f;
    }
    throw std::logic_error("no hard fit " + what);
}

// Three parameters, each side some 50 to 100 refits.
const char* const kThreeParameters = "monomer-dimer-tetramer, tetramer weak";

class ConfidenceThreadsTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::ResetFitState();
    }

    // The hard fit made, and taken as the searches receive it; false when
    // it has no result.
    bool Fitted(const kv::HardFit& f)
    {
        kv::FitHardFit(f);
        if (!kv::FitResultAvailable()) return false;
        TakeFit();
        return true;
    }

    // The shared state's fit, as the searches receive it.
    void TakeFit()
    {
        bestA = kv::gA;
        fittedIA = kv::gIA;
    }

    SearchKey KeyOf(const kv::SearchFit& fit) const
    {
        for (long p = fittedIA.lbound(); p <= fittedIA.ubound(); ++p) {
            if (fittedIA(p) != 0 && fit.problem.ia(p) == 0)
                return {static_cast<int>(p), fit.a(p) > bestA(p) ? +1 : -1};
        }
        return {};
    }

    // The calculation's own refit, writing a line for each refit.
    kv::RefitFn Logged(const kv::RefitFn& inner = &kv::SearchRefit) const
    {
        return [this, inner](kv::SearchFit& fit, int& iterations) {
            const SearchKey key = KeyOf(fit);
            const double x = fit.a(key.p);
            std::string after = "failed";
            try {
                inner(fit, iterations);
                char text[64];
                std::snprintf(text, sizeof text, "%.17g in %d", fit.chiSq, iterations);
                after = text;
            } catch (...) {
                kv::PrintIt("refit " + std::to_string(key.p) + " at " + Exact(x) + ": " + after);
                throw;
            }
            kv::PrintIt("refit " + std::to_string(key.p) + " at " + Exact(x) + ": " + after);
        };
    }

    static std::string Exact(double x)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", x);
        return text;
    }

    Calculation Calculate(const kv::ConfidenceChoices& c, const kv::RefitFn& refit, int threads)
    {
        log.clear();
        Calculation r;
        r.end = kv::CalcConfidenceIntervals(c, refit, &r.limits, threads);
        for (const std::string& line : log) {
            if (line.rfind("\r\nCalcCI Time: ", 0) != 0) r.lines.push_back(line);
        }
        EXPECT_FALSE(kv::gFitRunning);
        EXPECT_EQ(kv::gA, bestA);
        EXPECT_EQ(kv::gIA, fittedIA);
        return r;
    }

    static kv::ConfidenceChoices Ticked(int model, const std::vector<int>& globals, bool sameDegrees)
    {
        const std::vector<std::string> names = kv::GlobalParamNames(model);
        kv::ConfidenceChoices c;
        c.sameDegreesRatio = sameDegrees;
        for (const int k : globals) {
            c.ticked[static_cast<std::size_t>(k - 1)] = true;
            c.names[static_cast<std::size_t>(k - 1)] = names[static_cast<std::size_t>(k - 1)];
        }
        return c;
    }

    // Lines "name = best [lower,upper]".
    static int ReportLines(const Calculation& r)
    {
        int n = 0;
        for (const std::string& line : r.lines) n += line.find(" = ") != std::string::npos && line.find(" [") != std::string::npos && line.back() == ']';
        return n;
    }

    static void ExpectSame(const Calculation& one, const Calculation& many)
    {
        EXPECT_EQ(many.end, one.end);
        EXPECT_EQ(many.lines, one.lines);
        ASSERT_EQ(many.limits.size(), one.limits.size());
        for (std::size_t i = 0; i < one.limits.size(); ++i) {
            SCOPED_TRACE(one.limits[i].name);
            EXPECT_EQ(many.limits[i].p, one.limits[i].p);
            EXPECT_EQ(many.limits[i].best, one.limits[i].best);
            // Bit for bit: optional<double> compares its values with ==.
            EXPECT_EQ(many.limits[i].lower, one.limits[i].lower);
            EXPECT_EQ(many.limits[i].upper, one.limits[i].upper);
            EXPECT_EQ(many.limits[i].lowerUnfinished, one.limits[i].lowerUnfinished);
            EXPECT_EQ(many.limits[i].upperUnfinished, one.limits[i].upperUnfinished);
        }
    }

    kv::Array<double> bestA;
    kv::Array<int> fittedIA;
};

TEST_F(ConfidenceThreadsTest, SameLimitsAndLinesOnOneThreadAndOnMany)
{
    // The tests' hard fits (models 0, 2 and 3: refits that creep, valleys
    // far out, profiles that level off) and easy fits of other models, the
    // criteria in turn.
    struct Case {
        std::string what;
        std::function<void()> fit;
        int model;
        std::vector<int> globals;
        bool sameDegrees;
    };
    std::vector<Case> cases;
    bool sameDegrees = true;
    for (const char* what : {"ideal", "monomer-dimer, K strong", "monomer-dimer, K weak", "monomer-dimer, K very weak",
                             "monomer-Nmer, N fitted", kThreeParameters}) {
        const kv::HardFit& f = Named(what);
        cases.push_back({f.what, [&f] { kv::FitHardFit(f); }, f.model, f.checked, sameDegrees});
        sameDegrees = !sameDegrees;
    }
    const auto easy = [](int model, int sets, int points = 50) {
        return [model, sets, points] {
            kv::BuildSyntheticFit({.model = model, .numSets = sets, .pointsPerSet = points, .noise = 0.005});
            int iterations = 0;
            kv::gFitRunning = true;
            kv::FitData(iterations, 5000);
            kv::gFitRunning = false;
            kv::KeepSharedFitAsLast(iterations > 0 && !kv::gCovarSingular);
        };
    };
    cases.push_back({"nonideal", easy(1, 2), 1, {1, 2}, true});
    cases.push_back({"isodesmic", easy(9, 2), 9, {1, 2}, false});
    cases.push_back({"A+B<>AB", easy(6, 2), 6, {1, 2, 3}, true});
    // Enough points for the searches to share the threads out for their
    // sums instead of making refits ahead.
    static_assert(3 * 700 >= kv::kMinPointsPerThreadedCall);
    cases.push_back({"monomer-dimer, 2100 points", easy(2, 3, 700), 2, {1, 3}, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fit();
        ASSERT_TRUE(kv::FitResultAvailable());
        TakeFit();
        const kv::ConfidenceChoices choices = Ticked(c.model, c.globals, c.sameDegrees);
        // Every refit begun, refits made ahead included.
        std::atomic<long> begun{0};
        const kv::RefitFn counted = [&begun, logged = Logged()](kv::SearchFit& fit, int& iterations) {
            ++begun;
            logged(fit, iterations);
        };
        const Calculation one = Calculate(choices, counted, 1);
        const long onOne = begun.exchange(0);
        const Calculation many = Calculate(choices, counted, kThreads);
        ASSERT_EQ(one.end, ConfidenceEnd::Done);
        ASSERT_EQ(one.limits.size(), c.globals.size());
        // One report line per parameter after the refits' lines.
        EXPECT_EQ(ReportLines(one), static_cast<int>(c.globals.size()));
        ExpectSame(one, many);
        // Where the threads go to the sums, no refit is made but those one
        // thread makes.
        if (kv::gNumPoints >= kv::kMinPointsPerThreadedCall) {
            EXPECT_EQ(begun.load(), onOne);
        }
    }
}

TEST_F(ConfidenceThreadsTest, ARefitTakesTheThreadsItIsGivenAsItGoesAndEndsTheSame)
{
    // Refits that creep for hundreds of iterations (one converges after 422, the other does not in 2000): the threads
    // a refit's sums may use are asked for again as it goes (a search that ends leaves its threads to those still
    // running), and it ends the same bit for bit.
    ASSERT_TRUE(Fitted(Named("incompetent N-mer, K very weak")));
    const kv::SearchFit best = kv::SearchFitOf(*kv::TheLastFit());
    const long mass = best.problem.numSets * best.problem.parPerSet + 1;
    for (const double moved : {0.75, 0.5}) {
        SCOPED_TRACE(moved);
        kv::SearchFit alone = best;
        alone.problem.ia(mass) = 0;
        alone.a(mass) *= moved;
        kv::SearchFit shared = alone;
        std::vector<int> given;
        shared.sumThreads = [&given] {
            given.push_back(1 + static_cast<int>(given.size() % kThreads));
            return given.back();
        };
        const auto refit = [](kv::SearchFit& fit) {
            int iterations = 0;
            kv::gFitRunning = true;  // as in a calculation: a refit stops where the flag is cleared
            try {
                kv::SearchRefit(fit, iterations);
            } catch (const kv::FitNotConverged& e) {
                iterations = -e.iterations();
            }
            kv::gFitRunning = false;
            return iterations;
        };
        const int iterations = refit(alone);
        EXPECT_EQ(refit(shared), iterations);
        EXPECT_EQ(shared.chiSq, alone.chiSq);
        for (long l = 1; l <= alone.a.ubound(); ++l) EXPECT_EQ(shared.a(l), alone.a(l)) << l;
        ASSERT_FALSE(given.empty());
        EXPECT_EQ(shared.lm.threads, given.back());
    }
}

TEST_F(ConfidenceThreadsTest, ALineEveryRefitWritesIsWrittenOncePerCalculationWithItsCount)
{
    // Every refit meets a singular matrix, as those of a fit that is all but
    // degenerate do: the calculation of three parameters (six searches)
    // writes the line once as it comes and once more at its end with its
    // count, the number of refits all its searches made, on one thread and on
    // many alike. No line of its report comes twice.
    // (An element no refit of the fit meets itself.)
    const std::string singular = "GAUSSJ - aa(99,99)=0 :: Singular matrix.";
    const kv::HardFit& f = Named(kThreeParameters);
    ASSERT_TRUE(Fitted(f));
    ASSERT_EQ(f.checked.size(), 3u);
    std::mutex mutex;
    std::map<SearchKey, long> refits;
    const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++refits[KeyOf(fit)];
        }
        kv::PrintIt(singular);
        kv::SearchRefit(fit, iterations);
    };
    const kv::ConfidenceChoices choices = Ticked(f.model, f.checked, true);
    const Calculation one = Calculate(choices, refit, 1);
    ASSERT_EQ(one.end, ConfidenceEnd::Done);
    // On one thread every refit is its search's own: none is made ahead.
    long made = 0;
    for (const auto& [search, n] : refits) made += n;
    ASSERT_EQ(refits.size(), 6u);
    const Calculation many = Calculate(choices, refit, kThreads);
    ExpectSame(one, many);

    std::vector<std::string> written;
    for (const std::string& line : one.lines) {
        if (line.rfind(singular, 0) == 0) written.push_back(line);
    }
    EXPECT_EQ(written, (std::vector<std::string>{singular, singular + " (" + std::to_string(made) + " times in all)"}));
    // The counts end the report, before the time line.
    EXPECT_EQ(ReportLines(one), 3);
    const std::string last = kv::GlobalParamNames(f.model)[static_cast<std::size_t>(f.checked.back() - 1)] + " = ";
    std::size_t after = one.lines.size();
    while (after > 0 && one.lines[after - 1].rfind(last, 0) != 0) --after;
    ASSERT_GT(after, 0u);
    const std::vector<std::string> counts(one.lines.begin() + static_cast<std::ptrdiff_t>(after), one.lines.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), written.back()), counts.end());
    for (const std::string& line : counts) EXPECT_EQ(line.substr(line.size() - 14), " times in all)") << line;
    std::map<std::string, int> times;
    for (const std::string& line : one.lines) ++times[line];
    for (const auto& [line, n] : times) EXPECT_EQ(n, 1) << line;
}

TEST_F(ConfidenceThreadsTest, ASearchThatTakesItsRefitsMadeAheadFindsWhatItFindsAlone)
{
    // Each side of each parameter searched alone, and again with the
    // calculation's other threads making the refits it queues ahead: the
    // same limit, lines and refits, bit for bit. The walk queues the refits
    // it will make and some it may make (the continuation of the step
    // halved, say): every refit it makes alone is begun, here or ahead, and
    // its own thread makes none it would not make alone (those made in vain
    // are the other threads').
    long madeAhead = 0;
    for (const char* what : {"monomer-dimer, K weak", kThreeParameters, "A + B <> AB, K weak", "isodesmic",
                             "incompetent monomer, K weak"}) {
        SCOPED_TRACE(what);
        const kv::HardFit& f = Named(what);
        ASSERT_TRUE(Fitted(f));
        const kv::SearchFit fit = kv::SearchFitFromSharedState();
        const int b = kv::gNumSets * kv::gParPerSet;
        const double ratio = 1.25;
        for (const int k : f.checked) {
            for (const int dir : {+1, -1}) {
                SCOPED_TRACE("parameter " + std::to_string(k) + (dir > 0 ? " upper" : " lower"));
                kv::gFitRunning = true;
                log.clear();
                kv::LimitResult alone;
                {
                    kv::LogRepeatsOnce once;  // a line that comes again, as the calculation writes it
                    alone = kv::SearchLimit(fit, fit.chiSq, ratio, b + k, dir, Logged());
                }
                const std::vector<std::string> aloneLines = log;
                log.clear();
                std::atomic<long> begun{0}, elsewhere{0};
                const std::thread::id ui = std::this_thread::get_id();
                const kv::RefitFn counted = [&, logged = Logged()](kv::SearchFit& refitted, int& iterations) {
                    ++begun;
                    if (std::this_thread::get_id() != ui) ++elsewhere;
                    logged(refitted, iterations);
                };
                std::optional<kv::LimitResult> helped;
                {
                    kv::ConfidenceSearches searches(fit, {{b + k, dir, "K"}}, fit.chiSq, ratio, counted, kThreads);
                    if (const kv::LimitResult* r = searches.Await(0)) helped = *r;
                }
                kv::gFitRunning = false;
                ASSERT_TRUE(helped);
                EXPECT_EQ(helped->limit, alone.limit);  // optional<double>: bit for bit
                EXPECT_EQ(helped->bracketLines, alone.bracketLines);
                EXPECT_EQ(helped->bisectionLines, alone.bisectionLines);
                EXPECT_EQ(helped->refits, alone.refits);
                EXPECT_EQ(log, aloneLines);  // every refit it made or took, in its order
                EXPECT_GE(begun.load(), alone.refits);
                EXPECT_LE(begun.load() - elsewhere.load(), alone.refits);
                madeAhead += elsewhere.load();
            }
        }
    }
    // The other threads have nothing else to do: they make some of them.
    EXPECT_GT(madeAhead, 0);
}

TEST_F(ConfidenceThreadsTest, ErrorsInALaterSearchAreReportedInTheirPlace)
{
    // The refits of one search raise an error: an arithmetic one the search
    // counts as a failed start, another run-time error that ends the search
    // with its line, or an error of no kind the search knows, which ends the
    // calculation with the error block. On many threads the searches after
    // it are already running; the report is still that of one thread.
    const kv::HardFit& f = Named(kThreeParameters);
    ASSERT_TRUE(Fitted(f));
    const int b = kv::gNumSets * kv::gParPerSet;
    const SearchKey failing{b + f.checked[1], -1};  // the second parameter's lower side
    struct Case {
        const char* what;
        std::function<void()> raise;
        ConfidenceEnd end;
    };
    const Case cases[] = {
        {"arithmetic", [] { kv::Raise(kv::err::Overflow); }, ConfidenceEnd::Done},
        {"run-time", [] { kv::Raise(kv::err::Subscript); }, ConfidenceEnd::Done},
        {"unknown", [] { throw std::logic_error("refit broke"); }, ConfidenceEnd::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The failing search's refits raise it from 1 % of the best value
        // out (its third trial on). A refit's result depends on its fit
        // alone, as the calculation's own refit's does, whichever thread
        // makes it and whether or not a search takes it: refits are made
        // ahead of the searches.
        const kv::RefitFn refit = Logged([this, &c, failing](kv::SearchFit& fit, int& iterations) {
            const SearchKey key = KeyOf(fit);
            const double best = bestA(key.p);
            if (key.p == failing.p && key.dir == failing.dir && std::fabs(fit.a(key.p) - best) >= 0.01 * std::fabs(best))
                c.raise();
            kv::SearchRefit(fit, iterations);
        });
        const Calculation one = Calculate(Ticked(f.model, f.checked, true), refit, 1);
        const Calculation many = Calculate(Ticked(f.model, f.checked, true), refit, kThreads);
        EXPECT_EQ(one.end, c.end);
        ExpectSame(one, many);
    }
}

TEST_F(ConfidenceThreadsTest, HaltStopsEverySearchAndReportsAsOneThreadHaltedThere)
{
    // The click in the log comes during refit `at` that search `halting`
    // makes on its own thread (in the report's order: each parameter's upper
    // side, then its lower side), once the searches before it have ended
    // (their parameters' report lines are written) and every search after it
    // is running (each waits at its third refit for the halt). The halting
    // refit waits for the click; the user-interface thread, which takes the
    // first search, pumps events while it waits for the others, and the click
    // arrives at one of those pumps. A search makes its own refits in its
    // order, each once it has taken those before it, made ahead or not: one
    // thread halted in the refit from the same start writes the same report;
    // every thread stops at its next test of the flag. (Refits made ahead,
    // some of them guesses a search never takes, count with the search they
    // are made for at the gates; those the user-interface thread makes ahead
    // while it waits are let through, or it could wait in a later search's
    // gate and never write the lines the click waits for.)
    const kv::HardFit& f = Named(kThreeParameters);
    ASSERT_TRUE(Fitted(f));
    const int b = kv::gNumSets * kv::gParPerSet;
    std::vector<SearchKey> order;
    for (const int k : f.checked) {
        order.push_back({b + k, +1});
        order.push_back({b + k, -1});
    }
    const std::vector<std::string> names = kv::GlobalParamNames(f.model);
    struct Case {
        int halting;  // an upper side: the searches before it end with a report line
        int at;
    };
    for (const Case& c : {Case{2, 5}, Case{4, 12}, Case{0, 3}}) {
        SCOPED_TRACE("search " + std::to_string(c.halting) + ", refit " + std::to_string(c.at));
        // The report line of the parameter before the halting search.
        const std::string before =
            c.halting == 0 ? "" : names[static_cast<std::size_t>(f.checked[c.halting / 2 - 1] - 1)] + " = ";
        // The start of the halting refit on several threads, where one thread halts.
        kv::RefitKey pinned;
        const auto calculate = [&](int threads) {
            std::mutex m;
            std::condition_variable changed;
            std::map<SearchKey, int> refits;
            std::map<SearchKey, std::thread::id> own;  // the thread that makes a search's first refit takes it
            int ownRefits = 0;                         // those the halting search made on it
            bool haltingBegun = false;
            std::map<std::thread::id, int> afterHalt;  // refits begun with the flag cleared
            bool linesBefore = before.empty();
            int waiting = 0;  // searches after the halting one at their gate
            const int later = static_cast<int>(order.size()) - c.halting - 1;
            const auto ready = [&] { return threads == 1 || (linesBefore && waiting == later); };
            kv::hooks().printIt = [&](const std::string& s) {
                log.push_back(s);
                if (!before.empty() && s.rfind(before, 0) == 0) {
                    std::lock_guard<std::mutex> lock(m);
                    linesBefore = true;
                }
            };
            // The click, on the user-interface thread.
            kv::hooks().doEvents = [&] {
                std::lock_guard<std::mutex> lock(m);
                if (kv::gFitRunning && haltingBegun && ready()) {
                    kv::gFitRunning = false;
                    changed.notify_all();
                }
            };
            // Waits for `until`: on the user-interface thread (which takes the
            // first search, and any other no thread has taken when it is
            // free) pumping events, as its refits do; on another thread
            // waiting for a change. A wait that never ends would hang the
            // test: after a minute the test fails and the halt comes all the
            // same.
            const std::thread::id ui = std::this_thread::get_id();
            bool stuck = false;
            const auto await = [&](std::unique_lock<std::mutex>& lock, const std::function<bool()>& until) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!until()) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        stuck = true;
                        kv::gFitRunning = false;
                        changed.notify_all();
                        return;
                    }
                    if (std::this_thread::get_id() == ui) {
                        lock.unlock();
                        kv::DoEvents();
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        lock.lock();
                    } else {
                        changed.wait_for(lock, std::chrono::milliseconds(10));
                    }
                }
            };
            const auto halted = [] { return !kv::gFitRunning; };
            const kv::RefitFn refit = [&](kv::SearchFit& fit, int& iterations) {
                const SearchKey key = KeyOf(fit);
                int index = 0;
                while (order[static_cast<std::size_t>(index)] < key || key < order[static_cast<std::size_t>(index)])
                    ++index;
                const bool aheadOnUserInterfaceThread = threads > 1 && index != 0 && std::this_thread::get_id() == ui;
                if (!aheadOnUserInterfaceThread) {
                    std::unique_lock<std::mutex> lock(m);
                    const int n = ++refits[key];
                    if (n == 1) own[key] = std::this_thread::get_id();
                    if (!kv::gFitRunning) ++afterHalt[std::this_thread::get_id()];
                    const bool halting = index == c.halting && own[key] == std::this_thread::get_id() &&
                                         (threads == 1 ? kv::KeyOfRefit(fit.a, fit.giveUpAbove) == pinned
                                                       : ++ownRefits == c.at);
                    if (halting && threads > 1) pinned = kv::KeyOfRefit(fit.a, fit.giveUpAbove);
                    haltingBegun = haltingBegun || halting;
                    // Every other search has a thread of its own before the
                    // first ends: the user-interface thread takes no other.
                    if (threads > 1 && index == 0 && n == 1) await(lock, [&] { return refits.size() == order.size(); });
                    if (threads > 1 && index > c.halting && n == 3) {
                        ++waiting;
                        changed.notify_all();
                        await(lock, halted);
                    }
                    // The halting refit begins once the click has come.
                    if (threads > 1 && halting) await(lock, halted);
                }
                kv::SearchRefit(fit, iterations);
            };
            Calculation r = Calculate(Ticked(f.model, f.checked, true), refit, threads);
            EXPECT_FALSE(stuck) << "the searches were not all running, or the click never came";
            for (const auto& [thread, n] : afterHalt) EXPECT_LE(n, 1);  // the one it began, if it was between refits
            return r;
        };
        const Calculation many = calculate(kThreads);
        ASSERT_FALSE(pinned.empty());
        const Calculation one = calculate(1);
        ASSERT_EQ(one.end, ConfidenceEnd::Halted);
        ASSERT_GE(one.lines.size(), 3u);
        EXPECT_EQ(one.lines[one.lines.size() - 2], "** User Terminated Calculation of CIs **");
        // Every parameter's line, those from the halting search's on with
        // their sides not finished marked.
        EXPECT_EQ(ReportLines(one), static_cast<int>(f.checked.size()));
        for (std::size_t k = 0; k < one.limits.size(); ++k)
            EXPECT_EQ(one.limits[k].upperUnfinished || one.limits[k].lowerUnfinished, static_cast<int>(k) >= c.halting / 2)
                << one.limits[k].name;
        ExpectSame(one, many);
    }
}

}  // namespace
