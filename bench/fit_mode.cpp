#include "bench/fit_mode.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "bench/fit_description.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/parameter_vector.h"
#include "tests/support/chi_profile.h"
#include "tests/support/profile_check.h"

namespace {

// The log holds Latin-1 text with CR LF line breaks; the terminal wants UTF-8
// and plain line feeds.
std::string ForTerminal(const std::string& latin1)
{
    std::string out;
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(latin1[i]);
        if (c == '\r' && i + 1 < latin1.size() && latin1[i + 1] == '\n') continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void PrintResults()
{
    // The fit as the program keeps it for its readers (fit/last_fit.h).
    const kv::FitRunSummary& run = kv::LastFitRun();
    const kv::LastFit* last = kv::TheLastFit();
    if (!run.completed || !last) {
        std::printf("RESULT fit not completed\n");
        return;
    }
    const kv::FitResult& fit = last->fit;
    const int ma = fit.problem.ma;
    int p = 0;
    for (int m = 1; m <= ma; ++m) p += fit.problem.ia(m) != 0;
    const double s2 = fit.chiSq / (fit.problem.numPoints - p);
    for (int m = 1; m <= ma; ++m) {
        const double v = s2 * fit.covar(m, m);
        std::printf("RESULT param %s %.17g ", fit.names(m).trimmed().c_str(), fit.a(m));
        if ((fit.covarSingular && fit.problem.ia(m) != 0) || v < 0)
            std::printf("n/a\n");
        else
            std::printf("%.17g\n", std::sqrt(v));
    }
    std::printf("RESULT chisq %.17g\n", fit.chiSq);
    std::printf("RESULT iterations %d\n", run.iterations);
    std::printf("RESULT time %.6f\n", run.seconds);
}

// The `confidence` statement: the calculation's log lines (through the log
// hook), then one line per parameter with its limits, full precision in the
// stored units, nan for one not found, unfinished for one whose search a
// halt ended, and the number of refits; then per side its refits, their
// iterations and their seconds (summed over the threads that made them).
int PrintConfidence(const kv::FitDescription::Confidence& c, int threads)
{
    kv::DescribedConfidence r;
    try {
        r = kv::RunDescribedConfidence(c, threads);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "fitbench: %s\n", e.what());
        return 2;
    }
    const auto text = [](const std::optional<double>& x, bool unfinished) {
        char buffer[40];
        if (unfinished) return std::string("unfinished");
        if (!x) return std::string("nan");
        std::snprintf(buffer, sizeof buffer, "%.17g", *x);
        return std::string(buffer);
    };
    // A refused calculation shows its message and writes nothing to the log.
    if (r.end == kv::ConfidenceEnd::Refused) std::printf("%s\n", ForTerminal(r.refusal).c_str());
    for (const kv::ConfidenceLimits& l : r.limits)
        std::printf("RESULT ci %s %s %s\n", l.name.c_str(), text(l.lower, l.lowerUnfinished).c_str(),
                    text(l.upper, l.upperUnfinished).c_str());
    std::printf("RESULT refits %ld\n", r.refits);
    for (const kv::DescribedConfidence::Side& s : r.sides)
        std::printf("RESULT side %s refits %ld iterations %ld seconds %.3f\n", s.name.c_str(), s.refits, s.iterations,
                    s.seconds);
    return r.end == kv::ConfidenceEnd::Done ? 0 : 1;
}

// FITBENCH_PROFILE="NAME upper" (or lower): the fit's reference profile of that global parameter on that side, as
// the profile checks follow it (tests/support/profile_check.h: its own starts, grid and reach, never the
// calculation's), with its crossings under both criteria at 95.46 % and its path.
int PrintReferenceProfile(const std::string& request, int threads)
{
    std::istringstream words(request);
    std::string name, side;
    words >> name >> side;
    const kv::LastFit* last = kv::TheLastFit();
    const int model = last->fit.problem.model;
    const std::vector<std::string> names = kv::GlobalParamNames(model);
    int k = 0;
    for (std::size_t j = 0; j < names.size(); ++j)
        if (names[j] == name) k = static_cast<int>(j) + 1;
    if (k == 0 || (side != "upper" && side != "lower")) {
        std::fprintf(stderr, "fitbench: FITBENCH_PROFILE wants a global parameter's name and upper or lower\n");
        return 2;
    }
    kv::SearchFit best = kv::SearchFitOf(*last);
    best.lm.threads = threads;
    const std::array<double, 2> ratios = kv::CriterionRatios();
    const kv::ProfileRun run = kv::ReferenceRun(best, model, k, side == "upper" ? +1 : -1, ratios, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const kv::ChiProfile profile = kv::FollowProfile(best, run);
    for (const kv::ChiProfile::Point& point : profile.path)
        std::printf("PROFILE %s %.17g %.10f\n", name.c_str(), point.x, point.chi / best.chiSq);
    for (int c = 0; c < 2; ++c) {
        bool unfollowed = false;
        const std::optional<double> crossing =
            kv::RefinedCrossing(profile, best, run, ratios[c] * best.chiSq, &unfollowed);
        if (crossing)
            std::printf("RESULT profile %s %s criterion %d crossing %.17g\n", name.c_str(), side.c_str(), c + 1,
                        *crossing);
        else
            std::printf("RESULT profile %s %s criterion %d %s\n", name.c_str(), side.c_str(), c + 1,
                        kv::ProfileEnd(profile, best.chiSq, unfollowed).c_str());
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - t0;
    std::printf("RESULT profile seconds %.1f\n", seconds.count());
    return 0;
}

}  // namespace

int RunFitMode(const std::string& path, int threads)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fitbench: cannot read %s\n", path.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    kv::FitDescription d;
    try {
        d = kv::ParseFitDescription(text.str(), std::filesystem::path(path).parent_path().string());
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "fitbench: %s: %s\n", path.c_str(), e.what());
        return 2;
    }
    kv::hooks().printIt = [](const std::string& t) { std::printf("%s\n", ForTerminal(t).c_str()); };
    if (!kv::RunDescribedFit(d)) {
        std::fprintf(stderr, "fitbench: no data set to fit\n");
        return 1;
    }
    PrintResults();
    if (!kv::LastFitRun().completed) return 1;
    if (const char* request = std::getenv("FITBENCH_PROFILE")) return PrintReferenceProfile(request, threads);
    return d.confidence ? PrintConfidence(*d.confidence, threads) : 0;
}
