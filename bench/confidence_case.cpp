#include "bench/confidence_case.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fit_description.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_loop.h"
#include "fit/last_fit.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "tests/support/hard_fits.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace fitbench {

namespace {

// Fits hard fit f as the tests do; false, with a line, when the fit did not
// complete.
// f fitted: at a minimum, or not converged (a fit that runs a parameter off,
// as the incompetent N-mer fit of weak K does, has no limits to calculate:
// the calculation is refused), or not completed (a failure).
enum class Fit { Converged, NotConverged, Failed };

Fit Fitted(const kv::HardFit& f)
{
    kv::FitHardFit(f);
    if (!kv::FitResultAvailable()) {
        std::printf("  %s: the fit did not complete\n", f.what);
        return Fit::Failed;
    }
    if (kv::TheLastFit()->fit.converged) return Fit::Converged;
    std::printf("  %s: the fit does not converge, no limits to calculate\n", f.what);
    return Fit::NotConverged;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One calculation: its seconds, its limits and its log without the time line.
struct Calculation {
    double seconds = 0.0;
    bool done = false;
    std::vector<std::string> lines;
    std::vector<kv::ConfidenceLimits> limits;

    bool SameAs(const Calculation& o) const
    {
        if (done != o.done || lines != o.lines || limits.size() != o.limits.size()) return false;
        for (std::size_t i = 0; i < limits.size(); ++i) {
            if (limits[i].lower != o.limits[i].lower || limits[i].upper != o.limits[i].upper) return false;
        }
        return true;
    }
};

Calculation Calculate(const kv::ConfidenceChoices& choices, int threads)
{
    using Clock = std::chrono::steady_clock;
    Calculation c;
    kv::hooks().printIt = [&c](const std::string& line) {
        if (line.rfind("\r\nCalcCI Time: ", 0) != 0) c.lines.push_back(line);
    };
    const auto t0 = Clock::now();
    c.done = kv::CalcConfidenceIntervals(choices, &kv::SearchRefit, &c.limits, threads) == kv::ConfidenceEnd::Done;
    c.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    kv::ResetHooks();
    return c;
}

}  // namespace

int ConfidenceTypical()
{
    using Clock = std::chrono::steady_clock;
    kv::ResetSharedState();
    kv::InitConstants();
    kv::ResetFitState();
    const kv::SyntheticFitPlan plan{.model = 2, .numSets = 9, .pointsPerSet = 150, .noise = 0.005};
    kv::BuildSyntheticFit(plan);
    int iterations = 0;
    kv::gFitRunning = true;
    kv::FitData(iterations);
    kv::gFitRunning = false;
    kv::KeepSharedFitAsLast(!kv::gCovarSingular);
    std::printf("confidence: model %d, %d sets x %d points, fit in %d iterations, chisq %.6e\n", plan.model,
                plan.numSets, plan.pointsPerSet, iterations, kv::gChiSq);

    bool allFound = true;
    kv::hooks().printIt = [&allFound](const std::string& line) {
        if (line.find("not found") != std::string::npos) allFound = false;
        std::printf("  | %s\n", line.c_str());
    };
    kv::ConfidenceChoices choices;
    const std::vector<std::string> names = kv::GlobalParamNames(plan.model);
    for (std::size_t k = 0; k < names.size(); ++k) {
        choices.ticked[k] = true;
        choices.names[k] = names[k];
    }
    long refits = 0;
    const kv::RefitFn refit = [&refits](kv::SearchFit& fit, int& it) {
        ++refits;
        kv::FitData(fit.problem, fit.a, fit.chiSq, fit.covar, fit.lm, it);
    };
    const auto t0 = Clock::now();
    const kv::ConfidenceEnd end = kv::CalcConfidenceIntervals(choices, refit);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    kv::ResetHooks();
    std::printf("  %ld refits in %.3f s: %.2f ms per refit\n", refits, seconds,
                refits ? 1000.0 * seconds / static_cast<double>(refits) : 0.0);
    return end == kv::ConfidenceEnd::Done && allFound ? 0 : 1;
}

int ConfidenceHard(int threads, int kRuns, const char* only)
{
    using Clock = std::chrono::steady_clock;
    int failures = 0;
    double total = 0.0, slowest = 0.0;
    int calculations = 0;
    std::printf("confidence-hard: the hard fits of the tests, %d runs each on %d threads; seconds: median (range)\n",
                kRuns, threads);
    for (const kv::HardFit& f : kv::HardFits()) {
        if (only && std::string(f.what).find(only) == std::string::npos) continue;
        const Fit fit = Fitted(f);
        failures += fit == Fit::Failed;
        if (fit != Fit::Converged) continue;
        for (const bool sameDegrees : {true, false}) {
            const kv::ConfidenceChoices choices = kv::CheckedChoices(f, sameDegrees);
            // Counted on the searches' threads; FITBENCH_TRACE: each refit's TRACE line (TracedSearchRefit).
            std::atomic<long> refits = 0;
            const double bestChi = kv::gChiSq;
            const kv::RefitFn counted = [&refits, bestChi](kv::SearchFit& fit, int& it) {
                ++refits;
                int made = 0;
                kv::TracedSearchRefit(fit, it, made, bestChi);
            };
            std::vector<double> seconds;
            long refitsOfOne = 0;
            for (int run = 0; run < kRuns; ++run) {
                refits = 0;
                if (run == 0 && std::getenv("FITBENCH_LOG"))
                    kv::hooks().printIt = [](const std::string& line) { std::printf("    | %s\n", line.c_str()); };
                else
                    kv::hooks().printIt = [](const std::string&) {};
                const auto t0 = Clock::now();
                if (kv::CalcConfidenceIntervals(choices, counted, nullptr, threads) != kv::ConfidenceEnd::Done)
                    ++failures;
                seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                kv::ResetHooks();
                refitsOfOne = refits;
            }
            std::sort(seconds.begin(), seconds.end());
            std::printf("  %-40s criterion %d: %5ld refits, %.3f s (%.3f-%.3f)\n", f.what, sameDegrees ? 1 : 2,
                        refitsOfOne, seconds[kRuns / 2], seconds.front(), seconds.back());
            total += seconds[kRuns / 2];
            slowest = std::max(slowest, seconds[kRuns / 2]);
            ++calculations;
        }
    }
    std::printf("  total of the medians of %d calculations: %.3f s, the longest %.3f s\n", calculations, total, slowest);
    return failures;
}

int ConfidenceThreads(int threads)
{
    constexpr int kPairs = 7;
    int failures = 0;
    std::printf("confidence-threads: the hard fits, criterion 1, %d pairs of runs on 1 and on %d threads\n", kPairs,
                threads);
    for (const kv::HardFit& f : kv::HardFits()) {
        const Fit fit = Fitted(f);
        failures += fit == Fit::Failed;
        if (fit != Fit::Converged) continue;
        const kv::ConfidenceChoices choices = kv::CheckedChoices(f, true);
        const Calculation reference = Calculate(choices, 1);
        std::vector<double> one, many, ratio;
        int differ = reference.done ? 0 : 1;
        for (int pair = 0; pair < kPairs; ++pair) {
            const Calculation a = Calculate(choices, 1);
            const Calculation b = Calculate(choices, threads);
            differ += !a.SameAs(reference) + !b.SameAs(reference);
            one.push_back(a.seconds);
            many.push_back(b.seconds);
            ratio.push_back(a.seconds / b.seconds);
        }
        std::printf("  %-40s %zu parameters: 1 thread %.3f s, %d threads %.3f s, speed-up %.2f range %.2f-%.2f, %s\n",
                    f.what, f.checked.size(), Median(one), threads, Median(many), Median(ratio),
                    *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                    differ == 0 ? "limits and lines identical" : "DIFFERENT");
        failures += differ;
    }
    return failures;
}

}  // namespace fitbench
