#include "bench/confidence_study.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/fit_description.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/parameter_vector.h"
#include "tests/support/chi_profile.h"
#include "tests/support/hard_fits.h"
#include "tests/support/profile_check.h"
#include "tests/support/shared_fit.h"

namespace fitbench {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The study's fits: other models, loadings, noises, seeds and numbers of
// scans than the tests' (one of them, "A + B <> AB, masses 7000 and 6000,
// K 2", became a hard fit of the tests for the sides the walk gets wrong). Molar masses are buoyant (g/mol), the
// constants ln K in the signal's units; `checked` is every free global.
const std::vector<kv::HardFit>& StudyFits()
{
    static const std::vector<kv::HardFit> fits = {
        // Model 0, ideal.
        {.what = "ideal, light", .model = 0, .c0 = 0.5, .globals = {{1, 2500}}, .seed = 101, .checked = {1}, .noise = 0.008},
        {.what = "ideal, heavy, 12 scans", .model = 0, .c0 = 0.05, .globals = {{1, 15000}}, .seed = 102, .checked = {1},
         .noise = 0.005, .sets = 12},
        {.what = "ideal, 16 scans, noisy", .model = 0, .c0 = 0.4, .globals = {{1, 2000}}, .seed = 103, .checked = {1},
         .noise = 0.012, .sets = 16},
        // Model 1, nonideal.
        {.what = "nonideal, B 5e-6", .model = 1, .c0 = 0.5, .globals = {{1, 4000}, {2, 5e-6}}, .seed = 111,
         .checked = {1, 2}, .noise = 0.008},
        {.what = "nonideal, B 1e-6, 8 scans", .model = 1, .c0 = 0.3, .globals = {{1, 8000}, {2, 1e-6}}, .seed = 112,
         .checked = {1, 2}, .noise = 0.005, .sets = 8},
        {.what = "nonideal, B 1e-5 strong", .model = 1, .c0 = 0.3, .globals = {{1, 4000}, {2, 1e-5}}, .seed = 113,
         .checked = {1, 2}, .noise = 0.01},
        {.what = "nonideal, B 3e-6, 12 scans", .model = 1, .c0 = 0.4, .globals = {{1, 5000}, {2, 3e-6}}, .seed = 114,
         .checked = {1, 2}, .noise = 0.012, .sets = 12},
        // Model 2, monomer-N-mer (N held unless freed).
        {.what = "monomer-dimer, K strong, light", .model = 2, .c0 = 0.3, .globals = {{1, 3000}, {3, 5.0}},
         .seed = 121, .checked = {1, 3}, .noise = 0.006},
        {.what = "monomer-dimer, K weak, 10 scans", .model = 2, .c0 = 0.2, .globals = {{1, 6000}, {3, -1.0}},
         .seed = 122, .checked = {1, 3}, .noise = 0.01, .sets = 10},
        {.what = "monomer-dimer, heavy, 12 scans", .model = 2, .c0 = 0.05, .globals = {{1, 12000}, {3, 2.0}},
         .seed = 123, .checked = {1, 3}, .noise = 0.005, .sets = 12},
        {.what = "monomer-trimer, K 3", .model = 2, .c0 = 0.3, .globals = {{1, 4000}, {2, 3.0}, {3, 3.0}},
         .seed = 124, .checked = {1, 3}, .noise = 0.008},
        {.what = "monomer-Nmer, N fitted, 8 scans", .model = 2, .c0 = 0.3, .globals = {{1, 4000}, {2, 4.0}, {3, 4.0}},
         .freed = {2}, .seed = 125, .checked = {1, 2, 3}, .noise = 0.008, .sets = 8},
        {.what = "monomer-dimer, K very weak, 16 scans", .model = 2, .c0 = 0.3, .globals = {{1, 5000}, {3, -4.0}},
         .seed = 126, .checked = {1, 3}, .noise = 0.012, .sets = 16},
        {.what = "monomer-dimer, K 2, noisy", .model = 2, .c0 = 0.15, .globals = {{1, 4000}, {3, 2.0}}, .seed = 127,
         .checked = {1, 3}, .noise = 0.012},
        // Model 3, monomer-N-mer-M-mer (N and M held).
        {.what = "monomer-dimer-tetramer", .model = 3, .c0 = 0.3, .globals = {{1, 4000}, {3, 1.0}, {5, 0.0}},
         .seed = 131, .checked = {1, 3, 5}, .noise = 0.008},
        {.what = "monomer-dimer-tetramer, strong, 8 scans", .model = 3, .c0 = 0.3,
         .globals = {{1, 3000}, {3, 3.0}, {5, 4.0}}, .seed = 132, .checked = {1, 3, 5}, .noise = 0.01, .sets = 8},
        {.what = "monomer-dimer-tetramer, weak, 12 scans", .model = 3, .c0 = 0.1,
         .globals = {{1, 8000}, {3, -1.0}, {5, -3.0}}, .seed = 133, .checked = {1, 3, 5}, .noise = 0.006, .sets = 12},
        // Model 4, incompetent monomer.
        {.what = "incompetent monomer, K 1", .model = 4, .c0 = 0.3, .globals = {{1, 4000}, {3, 1.0}, {4, 0.2}},
         .seed = 141, .checked = {1, 3, 4}, .noise = 0.008},
        {.what = "incompetent monomer, K strong, 8 scans", .model = 4, .c0 = 0.3,
         .globals = {{1, 6000}, {3, 3.0}, {4, 0.1}}, .seed = 142, .checked = {1, 3, 4}, .noise = 0.005, .sets = 8},
        {.what = "incompetent monomer, K weak, 12 scans", .model = 4, .c0 = 0.4,
         .globals = {{1, 3000}, {3, -1.0}, {4, 0.4}}, .seed = 143, .checked = {1, 3, 4}, .noise = 0.012, .sets = 12},
        {.what = "incompetent monomer, 16 scans", .model = 4, .c0 = 0.2, .globals = {{1, 5000}, {3, 2.0}, {4, 0.3}},
         .seed = 144, .checked = {1, 3, 4}, .noise = 0.01, .sets = 16},
        // Model 5, incompetent N-mer.
        {.what = "incompetent N-mer, K 2", .model = 5, .c0 = 0.3, .globals = {{1, 4000}, {3, 2.0}, {4, 0.15}},
         .seed = 151, .checked = {1, 3, 4}, .noise = 0.008},
        {.what = "incompetent N-mer, heavy, 10 scans", .model = 5, .c0 = 0.1,
         .globals = {{1, 8000}, {3, 0.5}, {4, 0.3}}, .seed = 152, .checked = {1, 3, 4}, .noise = 0.006, .sets = 10},
        {.what = "incompetent N-mer, K strong", .model = 5, .c0 = 0.3, .globals = {{1, 4000}, {3, 4.0}, {4, 0.05}},
         .seed = 153, .checked = {1, 3, 4}, .noise = 0.01},
        // Model 6, A + B <> AB.
        {.what = "A + B <> AB, K 2", .model = 6, .c0 = 0.3, .globals = {{1, 12000}, {2, 4000}, {3, 2.0}},
         .seed = 161, .checked = {1, 2, 3}, .noise = 0.008},
        {.what = "A + B <> AB, 8 scans linked", .model = 6, .c0 = 0.3, .globals = {{1, 12000}, {2, 4000}, {3, 1.0}},
         .seed = 162, .checked = {1, 2, 3}, .noise = 0.005, .sets = 8, .linked = true},
        {.what = "A + B <> AB, K strong, 12 scans linked", .model = 6, .c0 = 0.2,
         .globals = {{1, 15000}, {2, 6000}, {3, 4.0}}, .seed = 163, .checked = {1, 2, 3}, .noise = 0.01, .sets = 12,
         .linked = true},
        {.what = "A + B <> AB, K weak, 16 scans", .model = 6, .c0 = 0.3, .globals = {{1, 12000}, {2, 4000}, {3, -1.0}},
         .seed = 164, .checked = {1, 2, 3}, .noise = 0.012, .sets = 16},
        {.what = "A + B <> AB, light, 8 scans linked", .model = 6, .c0 = 0.4,
         .globals = {{1, 5000}, {2, 3000}, {3, 3.0}}, .seed = 165, .checked = {1, 2, 3}, .noise = 0.008, .sets = 8,
         .linked = true},
        {.what = "A + B <> AB, K strong, 16 scans linked", .model = 6, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {3, 3.0}}, .seed = 166, .checked = {1, 2, 3}, .noise = 0.012, .sets = 16,
         .linked = true},
        // Model 7, A + B <> AB + B <> AB2.
        {.what = "A + B <> AB2", .model = 7, .c0 = 0.3, .globals = {{1, 12000}, {2, 4000}, {3, 1.5}, {4, 0.5}},
         .seed = 171, .checked = {1, 2, 3, 4}, .noise = 0.006},
        {.what = "A + B <> AB2, strong, 8 scans linked", .model = 7, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {3, 3.0}, {4, 2.0}}, .seed = 172, .checked = {1, 2, 3, 4}, .noise = 0.01,
         .sets = 8, .linked = true},
        {.what = "A + B <> AB2, weak, 12 scans linked", .model = 7, .c0 = 0.3,
         .globals = {{1, 10000}, {2, 5000}, {3, 0.0}, {4, -1.0}}, .seed = 173, .checked = {1, 2, 3, 4},
         .noise = 0.005, .sets = 12, .linked = true},
        // Model 8, A + B <> AB, AB2, AB3.
        {.what = "A + B <> AB3", .model = 8, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {3, 1.0}, {4, 0.5}, {5, 0.2}}, .seed = 181, .checked = {1, 2, 3, 4, 5},
         .noise = 0.005},
        {.what = "A + B <> AB3, 8 scans linked", .model = 8, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {3, 2.0}, {4, 1.5}, {5, 1.0}}, .seed = 182, .checked = {1, 2, 3, 4, 5},
         .noise = 0.008, .sets = 8, .linked = true},
        {.what = "A + B <> AB3, strong, 12 scans linked", .model = 8, .c0 = 0.2,
         .globals = {{1, 12000}, {2, 6000}, {3, 3.0}, {4, 3.0}, {5, 3.0}}, .seed = 183, .checked = {1, 2, 3, 4, 5},
         .noise = 0.01, .sets = 12, .linked = true},
        // Model 9, isodesmic (K c below 1 in the cell).
        {.what = "isodesmic, K 0.5", .model = 9, .c0 = 0.05, .globals = {{1, 4000}, {2, 0.5}}, .seed = 191,
         .checked = {1, 2}, .noise = 0.005},
        {.what = "isodesmic, K weak, 8 scans", .model = 9, .c0 = 0.3, .globals = {{1, 3000}, {2, -2.0}}, .seed = 192,
         .checked = {1, 2}, .noise = 0.01, .sets = 8},
        {.what = "isodesmic, heavy, 12 scans", .model = 9, .c0 = 0.04, .globals = {{1, 6000}, {2, 0.0}}, .seed = 193,
         .checked = {1, 2}, .noise = 0.008, .sets = 12},
        {.what = "isodesmic, 16 scans", .model = 9, .c0 = 0.1, .globals = {{1, 4000}, {2, -0.5}}, .seed = 194,
         .checked = {1, 2}, .noise = 0.012, .sets = 16},
        // Model 10, heterogeneous n-mer (n held).
        {.what = "heterogeneous n-mer", .model = 10, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {4, 1.5}, {5, 0.5}}, .seed = 201, .checked = {1, 2, 4, 5}, .noise = 0.006},
        {.what = "heterogeneous n-mer, 8 scans linked", .model = 10, .c0 = 0.3,
         .globals = {{1, 12000}, {2, 4000}, {4, 0.0}, {5, 2.0}}, .seed = 202, .checked = {1, 2, 4, 5}, .noise = 0.01,
         .sets = 8, .linked = true},
        {.what = "heterogeneous n-mer, heavy, 12 scans linked", .model = 10, .c0 = 0.1,
         .globals = {{1, 16000}, {2, 10000}, {4, 2.0}, {5, -1.0}}, .seed = 203, .checked = {1, 2, 4, 5},
         .noise = 0.008, .sets = 12, .linked = true},
        // Where the hard fits found the searches' traps, other draws and
        // loadings: molar masses close together, K c near the isodesmic
        // pole, much incompetent material.
        {.what = "A + B <> AB, masses 9000 and 7000, 8 scans linked", .model = 6, .c0 = 0.3,
         .globals = {{1, 9000}, {2, 7000}, {3, 3.0}}, .seed = 167, .checked = {1, 2, 3}, .noise = 0.01, .sets = 8,
         .linked = true},
        {.what = "A + B <> AB, masses 7000 and 6000, K 2", .model = 6, .c0 = 0.3,
         .globals = {{1, 7000}, {2, 6000}, {3, 2.0}}, .seed = 168, .checked = {1, 2, 3}, .noise = 0.012},
        {.what = "isodesmic, K c up to 0.8, 8 scans", .model = 9, .c0 = 0.03, .globals = {{1, 4000}, {2, 1.2}},
         .seed = 195, .checked = {1, 2}, .noise = 0.01, .sets = 8},
        {.what = "monomer-dimer, K 6, heavy, 8 scans", .model = 2, .c0 = 0.05, .globals = {{1, 10000}, {3, 6.0}},
         .seed = 128, .checked = {1, 3}, .noise = 0.008, .sets = 8},
        {.what = "incompetent N-mer, alpha 0.6, 8 scans", .model = 5, .c0 = 0.3,
         .globals = {{1, 5000}, {3, 1.0}, {4, 0.6}}, .seed = 154, .checked = {1, 3, 4}, .noise = 0.01, .sets = 8},
    };
    return fits;
}

std::string Number(std::optional<double> v)
{
    if (!v) return "not found";
    char s[32];
    std::snprintf(s, sizeof s, "%.6g", *v);
    return s;
}

// One side under one criterion.
struct Side {
    std::string fit, param, side;
    int criterion = 0;
    std::optional<double> limit = {}, crossing = {};
    bool agrees = false;
    std::string why = {}, verdict = {};
};

// The profile at single values of a disagreeing side, refitted from many
// starts (profile_check.h's DenseStarts: every combination of the grids up
// to 400 starts on three scans, 60 on more, whose refits cost several times
// as much; the reference path's nearest solution and the last value's), and
// which of the two values it bears out.
class DenseLook {
public:
    DenseLook(const kv::SearchFit& best, const kv::ProfileRun& run, const kv::ChiProfile& profile, int model,
              const kv::Array<double>& truth, double level)
        : best_(best), run_(run), profile_(profile), level_(level), x0_(best.a(run.p)),
          starts_(kv::DenseStarts(best, model, run.p, truth, best.problem.numSets <= 3 ? 400 : 60))
    {
    }

    std::string Verdict(std::optional<double> limit, std::optional<double> crossing)
    {
        // Neither value: the profile ended open, sampled out to its end.
        const double dEnd = limit || crossing ? 0.0 : std::fabs(profile_.path.back().x - x0_);
        const double dNear = std::min(Distance(limit), Distance(crossing));
        const double dFar = std::max({Distance(limit), Distance(crossing), dEnd});
        std::vector<double> ds = {0.25 * dNear, 0.5 * dNear, 0.75 * dNear};
        for (int k = 0; k <= 8; ++k) ds.push_back(0.9 * dNear + (1.15 * dFar - 0.9 * dNear) * k / 8.0);
        for (const std::optional<double> v : {limit, crossing}) {
            if (!v) continue;
            const double d = Distance(v), tol = Tolerance(*v);
            ds.insert(ds.end(), {d - tol, d, d + tol});
        }
        std::sort(ds.begin(), ds.end());
        ds.erase(std::unique(ds.begin(), ds.end()), ds.end());
        std::vector<kv::ChiProfile::Point> dense;
        dense.push_back({x0_, best_.chiSq, best_.a});
        std::string shown = "dense:";
        for (const double d : ds) {
            if (d <= 0.0) continue;
            const double x = x0_ + run_.dir * d;
            std::vector<const kv::Array<double>*> from;
            for (const kv::Array<double>& a : starts_) from.push_back(&a);
            from.push_back(&dense.back().a);
            from.push_back(&Nearest(x));
            kv::Array<double> solution;
            const std::optional<double> chi = kv::LowestRefit(best_, run_, x, from, solution);
            if (!chi) {
                shown += " " + Short(x) + ":fails";
                continue;
            }
            dense.push_back({x, *chi, solution});
            shown += " " + Short(x) + ":" + Ratio(*chi);
        }
        const std::optional<double> truly = Crossing(dense);
        shown += truly ? ", dense crossing " + Short(*truly) : ", no dense crossing";
        return Classify(limit, crossing, truly, dense.back().x) + "; " + shown;
    }

private:
    double Distance(std::optional<double> v) const { return v ? std::fabs(*v - x0_) : 0.0; }
    double Tolerance(double v) const { return 0.005 * std::max(std::fabs(x0_), std::fabs(v - x0_)); }
    bool Near(std::optional<double> v, double at) const { return v && std::fabs(*v - at) <= Tolerance(at); }

    static std::string Short(double x)
    {
        char s[32];
        std::snprintf(s, sizeof s, "%.6g", x);
        return s;
    }
    std::string Ratio(double chi) const
    {
        char s[32];
        std::snprintf(s, sizeof s, "%.4f", chi / best_.chiSq);
        return s;
    }

    // The reference path's solution nearest x.
    const kv::Array<double>& Nearest(double x) const
    {
        const kv::ChiProfile::Point* at = &profile_.path.front();
        for (const kv::ChiProfile::Point& q : profile_.path)
            if (std::fabs(q.x - x) < std::fabs(at->x - x)) at = &q;
        return at->a;
    }

    // The dense profile's first crossing of the level going outward,
    // narrowed down by bisection between the two values that hold it.
    std::optional<double> Crossing(const std::vector<kv::ChiProfile::Point>& dense) const
    {
        for (std::size_t k = 1; k < dense.size(); ++k) {
            if (!(dense[k - 1].chi <= level_ && dense[k].chi > level_)) continue;
            kv::ChiProfile::Point in = dense[k - 1], out = dense[k];
            for (int halving = 0; halving < 10; ++halving) {
                const double x = 0.5 * (in.x + out.x);
                kv::Array<double> solution;
                const std::optional<double> chi =
                    kv::LowestRefit(best_, run_, x, {&in.a, &out.a, &best_.a, &Nearest(x)}, solution);
                if (!chi) break;
                (*chi <= level_ ? in : out) = {x, *chi, solution};
            }
            return in.x + (out.x - in.x) * (level_ - in.chi) / (out.chi - in.chi);
        }
        return std::nullopt;
    }

    std::string Classify(std::optional<double> limit, std::optional<double> crossing, std::optional<double> truly,
                         double sampledTo) const
    {
        if (!truly) {
            const std::string inside = "the dense profile stays inside out to " + Short(sampledTo);
            if (!limit) return "reference wrong (" + inside + "; the walk's not found holds there)";
            if (!crossing) return "walk wrong (" + inside + ")";
            return "both wrong (" + inside + ")";
        }
        const bool walkRight = Near(limit, *truly), referenceRight = Near(crossing, *truly);
        if (walkRight && referenceRight) return "both within the tolerance of the dense crossing";
        if (walkRight) return "reference wrong";
        if (referenceRight) return "walk wrong";
        const double d = std::fabs(*truly - x0_);
        if (Distance(limit) < d && Distance(crossing) < d) return "both short of the profile's crossing";
        return "neither is the dense crossing";
    }

    const kv::SearchFit& best_;
    const kv::ProfileRun& run_;
    const kv::ChiProfile& profile_;
    const double level_, x0_;
    const std::vector<kv::Array<double>> starts_;
};

}  // namespace

int ConfidenceStudy(int threads, const StudyOptions& options)
{
    std::vector<Side> sides;
    int fits = 0, notConverged = 0, failures = 0;
    double longest = 0.0, calcTotal = 0.0, profileTotal = 0.0;
    std::string longestWhat;
    std::printf("confidence-study: every free global of %zu study fits, both criteria, searches on %d "
                "threads, against the reference profile\n",
                StudyFits().size(), threads);
    std::printf("  fit | parameter side | criterion | walk limit | reference crossing | agreement | calculation s, "
                "profile s\n");
    for (std::size_t n = 0; n < StudyFits().size(); ++n) {
        kv::HardFit f = StudyFits()[n];
        f.seed += options.seedShift;
        const int place = static_cast<int>(n);
        if (options.only && std::string(f.what).find(options.only) == std::string::npos) continue;
        if (place % options.parts != options.part) continue;
        if (!options.places.empty() &&
            std::find(options.places.begin(), options.places.end(), place) == options.places.end())
            continue;
        ++fits;
        const auto fitStart = Clock::now();
        kv::Array<double> truth;
        try {
            truth = kv::FitHardFit(f);
        } catch (const kv::RuntimeError& e) {
            // The scans cannot be made (the model cannot be computed at the
            // true parameters) or the fit raised: the study's own fault.
            std::printf("  %s (place %d): run-time error %d: %s (in %s)\n", f.what, place, e.number(), e.what(),
                        kv::gCurProc.c_str());
            ++failures;
            continue;
        }
        const double fitSeconds = SecondsSince(fitStart);
        if (!kv::FitResultAvailable() || !kv::TheLastFit()->fit.converged || kv::gCovarSingular) {
            std::string at;
            const std::vector<std::string> names = kv::GlobalParamNames(f.model);
            for (std::size_t k = 0; k < names.size(); ++k)
                at += " " + names[k] + " " + Number(kv::gA(kv::gNumSets * kv::gParPerSet + static_cast<int>(k) + 1));
            std::printf("  %s: the fit %s (%.2f s, chisq %.6g, at%s), no limits to calculate\n", f.what,
                        kv::FitResultAvailable() ? "does not converge" : "did not complete", fitSeconds, kv::gChiSq,
                        at.c_str());
            ++notConverged;
            continue;
        }
        const kv::SearchFit best = kv::SearchFitFromSharedState();
        const std::array<double, 2> ratios = kv::CriterionRatios();
        const std::vector<std::string> names = kv::GlobalParamNames(f.model);
        std::printf("  %s (place %d): model %d, %d scans x %d points%s, noise %g, fit %.2f s, chisq %.6g\n", f.what,
                    place, f.model, f.sets, f.points, f.linked ? " (pairs linked)" : "", f.noise, fitSeconds, best.chiSq);
        std::fflush(stdout);
        std::vector<kv::ConfidenceLimits> limits[2];
        std::string lines[2];
        double seconds[2] = {0.0, 0.0};
        // FITBENCH_TRACE: each refit of the calculations, as it ends (TracedSearchRefit).
        const bool trace = std::getenv("FITBENCH_TRACE") != nullptr;
        const int b = kv::gNumSets * kv::gParPerSet;
        const double bestChi = best.chiSq;
        const kv::RefitFn traced = [bestChi](kv::SearchFit& fit, int& iterations) {
            int made = 0;
            kv::TracedSearchRefit(fit, iterations, made, bestChi);
        };
        for (int c = 0; c < 2; ++c) {
            const kv::ConfidenceChoices choices = kv::CheckedChoices(f, c == 0);
            kv::hooks().printIt = [&lines, c](const std::string& line) { lines[c] += "      | " + line + "\n"; };
            const auto t0 = Clock::now();
            const kv::ConfidenceEnd end = kv::CalcConfidenceIntervals(choices, trace ? traced : kv::RefitFn(&kv::SearchRefit),
                                                                      &limits[c], threads);
            seconds[c] = SecondsSince(t0);
            kv::ResetHooks();
            calcTotal += seconds[c];
            if (seconds[c] > longest) {
                longest = seconds[c];
                longestWhat = std::string(f.what) + ", criterion " + std::to_string(c + 1);
            }
            if (end != kv::ConfidenceEnd::Done || limits[c].size() != f.checked.size()) {
                std::printf("  %s: the calculation under criterion %d did not complete\n%s", f.what, c + 1,
                            lines[c].c_str());
                ++failures;
            }
        }
        if (!options.reference) {
            std::printf("  %s: calculation %.2f s (criterion 1), %.2f s (criterion 2)\n", f.what, seconds[0], seconds[1]);
            // The limits to the last digit, to compare the calculations of two builds.
            const auto limit = [](const std::optional<double>& x) {
                char s[32];
                std::snprintf(s, sizeof s, "%.17g", x ? *x : 0.0);
                return x ? std::string(s) : std::string("not found");
            };
            for (int c = 0; c < 2; ++c)
                for (const kv::ConfidenceLimits& l : limits[c])
                    std::printf("    criterion %d: %s [%s, %s]\n", c + 1, l.name.c_str(), limit(l.lower).c_str(),
                                limit(l.upper).c_str());
            continue;
        }
        if (limits[0].size() != f.checked.size() || limits[1].size() != f.checked.size()) continue;
        for (std::size_t i = 0; i < f.checked.size(); ++i) {
            const std::string& name = names[static_cast<std::size_t>(f.checked[i] - 1)];
            const double x0 = best.a(b + f.checked[i]);
            for (const int dir : {+1, -1}) {
                const kv::ProfileRun run = kv::ReferenceRun(best, f.model, f.checked[i], dir, ratios, &truth);
                const auto t0 = Clock::now();
                const kv::ChiProfile profile = kv::FollowProfile(best, run);
                const double profileSeconds = SecondsSince(t0);
                profileTotal += profileSeconds;
                for (int c = 0; c < 2; ++c) {
                    Side s{f.what, name, dir > 0 ? "upper" : "lower", c + 1};
                    s.limit = dir > 0 ? limits[c][i].upper : limits[c][i].lower;
                    bool unfollowed = false;
                    s.crossing = kv::RefinedCrossing(profile, best, run, ratios[c] * best.chiSq, &unfollowed);
                    const kv::SideAgreement agreement =
                        kv::CompareWithProfile(s.limit, s.crossing, profile, x0, best.chiSq, unfollowed);
                    s.agrees = agreement.agrees;
                    s.why = agreement.why;
                    std::printf("  %s | %s %s | %d | %s | %s | %s | %.2f, %.2f\n", f.what, name.c_str(),
                                s.side.c_str(), c + 1, Number(s.limit).c_str(),
                                s.crossing ? Number(s.crossing).c_str()
                                           : kv::ProfileEnd(profile, best.chiSq, unfollowed).c_str(),
                                s.agrees ? "agree" : "DIFFER", seconds[c], profileSeconds);
                    if (!s.agrees && options.dense) {
                        DenseLook dense(best, run, profile, f.model, truth, ratios[c] * best.chiSq);
                        s.verdict = dense.Verdict(s.limit, s.crossing);
                        std::printf("    %s\n    %s\n%s", s.why.c_str(), s.verdict.c_str(), lines[c].c_str());
                    }
                    std::fflush(stdout);
                    sides.push_back(s);
                }
            }
        }
    }
    int agree = 0;
    for (const Side& s : sides) agree += s.agrees;
    std::printf("  %d fits (%d without limits to calculate), %d sides under both criteria: %d agree, %d differ\n",
                fits, notConverged, static_cast<int>(sides.size()), agree, static_cast<int>(sides.size()) - agree);
    std::printf("  calculations %.1f s in all, the longest %.2f s (%s); reference profiles %.1f s in all\n", calcTotal,
                longest, longestWhat.c_str(), profileTotal);
    for (const Side& s : sides)
        if (!s.agrees)
            std::printf("  differ: %s | %s %s | %d | walk %s | reference %s | %s\n", s.fit.c_str(), s.param.c_str(),
                        s.side.c_str(), s.criterion, Number(s.limit).c_str(), s.crossing ? Number(s.crossing).c_str() : "none",
                        s.verdict.c_str());
    return failures + static_cast<int>(sides.size()) - agree;
}

}  // namespace fitbench
