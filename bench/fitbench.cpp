// fitbench: times the curvature sums (MRQCOF) and whole fits of the engine on
// synthetic fit states, and checks that the fast curvature sums equal the
// literal loop's bit for bit.
//
//   fitbench            every case
//   fitbench NAME...    the named cases
//   fitbench --list     the cases and what they do
//   fitbench --fit FILE a fit described in FILE, through the button's path
//                       (bench/fit_mode.h)
//
// A case is one entry of kCases: a name, a line of description and a
// function; add new ones there.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/confidence_case.h"
#include "bench/fit_mode.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "tests/support/synthetic_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The curvature sums of one evaluation.
struct Sums {
    kv::Array2<double> alpha, beta;
    double chisq = 0.0;
};

using CurvatureFn = void (*)(kv::Array<double>&, kv::Array<double>&, int, kv::Array<double>&, int,
                             kv::Array2<double>&, kv::Array2<double>&, int, double&);

// Runs fn `repeats` times on gA; returns the seconds of one run.
double TimeCurvature(CurvatureFn fn, Sums& s, int repeats)
{
    s.alpha.ReDim(1, kv::gMA, 1, kv::gMA);
    s.beta.ReDim(1, kv::gMA, 1, 1);
    const auto t0 = Clock::now();
    for (int r = 0; r < repeats; ++r) fn(kv::gX, kv::gY, kv::gNumPoints, kv::gA, kv::gMA, s.alpha, s.beta, kv::gMA, s.chisq);
    return SecondsSince(t0) / repeats;
}

bool SameBits(const Sums& a, const Sums& b)
{
    const auto bytes = [](const kv::Array2<double>& m) {
        return static_cast<std::size_t>(m.ubound(1)) * static_cast<std::size_t>(m.cols()) * sizeof(double);
    };
    return std::memcmp(&a.chisq, &b.chisq, sizeof(double)) == 0 &&
           std::memcmp(a.alpha.data(), b.alpha.data(), bytes(a.alpha)) == 0 &&
           std::memcmp(a.beta.data(), b.beta.data(), bytes(a.beta)) == 0;
}

int FreeCount()
{
    int n = 0;
    for (long l = 1; l <= kv::gMA; ++l) n += kv::gIA(l) != 0;
    return n;
}

// Literal and fast curvature sums at the starting parameters, then a whole
// fit from there.
int RunCase(const char* name, const kv::SyntheticFitPlan& plan, int fastRepeats)
{
    kv::ResetSharedState();
    kv::InitConstants();
    const kv::SyntheticFit fit = kv::BuildSyntheticFit(plan);
    std::printf("%s: model %d, %d sets x %d points%s, %d points, %d parameters (%d free)\n", name, plan.model,
                plan.numSets, plan.pointsPerSet, plan.massConservation ? " + 2 mass-conservation" : "",
                kv::gNumPoints, kv::gMA, FreeCount());

    Sums literal, fast;
    const double tLiteral = TimeCurvature(&kv::MRQCOF_Reference, literal, 1);
    const double tFast = TimeCurvature(&kv::MRQCOF, fast, fastRepeats);
    const bool same = SameBits(literal, fast);
    std::printf("  MRQCOF literal %.4f s, fast %.5f s, speed-up %.1fx, alpha/beta/chisq %s\n", tLiteral, tFast,
                tLiteral / tFast, same ? "identical bit for bit" : "DIFFER");

    const auto t0 = Clock::now();
    const kv::SimpleFitResult r = kv::RunSimpleFit(1e-7, 200);
    const double tFit = SecondsSince(t0);
    double worst = 0.0;
    for (long l = 1; l <= kv::gMA; ++l) {
        // Relative for the molar masses, absolute for baselines and ln c.
        const double scale = std::max(std::fabs(fit.truth(l)), 1.0);
        worst = std::max(worst, std::fabs(kv::gA(l) - fit.truth(l)) / scale);
    }
    std::printf("  whole fit %.4f s, %d calls, chisq %.6e, largest parameter error %.2e (relative above 1, else absolute)%s\n", tFit, r.steps + 1,
                kv::gChiSq, worst, kv::gCovarSingular ? ", covariance SINGULAR" : "");
    return same ? 0 : 1;
}

// Noise of 0.005 signal units: a good absorbance scan.
int Typical() { return RunCase("typical", {.model = 2, .numSets = 9, .pointsPerSet = 150, .noise = 0.005}, 20); }

int Large()
{
    return RunCase("large",
                   {.model = 6, .numSets = 60, .pointsPerSet = 600, .massConservation = true, .noise = 0.005}, 3);
}

int Max() { return RunCase("max", {.model = 0, .numSets = 101, .pointsPerSet = 2048, .noise = 0.005}, 3); }

struct BenchCase {
    const char* name;
    const char* description;
    int (*run)();
};

const BenchCase kCases[] = {
    {"typical", "model 2, 9 sets x 150 points: MRQCOF literal vs fast, whole fit", &Typical},
    {"large", "model 6 with mass conservation, 60 x 600: MRQCOF literal vs fast, whole fit", &Large},
    {"max", "model 0, 101 x 2048: MRQCOF literal vs fast, whole fit", &Max},
    {"confidence", "confidence limits of every global of the typical fit: time per refit", &fitbench::ConfidenceTypical},
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.size() == 2 && names[0] == "--fit") return RunFitMode(names[1]);
    if (names.size() == 1 && names[0] == "--list") {
        for (const BenchCase& c : kCases) std::printf("%-10s %s\n", c.name, c.description);
        return 0;
    }
    int failures = 0;
    try {
        for (const BenchCase& c : kCases) {
            bool wanted = names.empty();
            for (const std::string& n : names) wanted = wanted || n == c.name;
            if (wanted) failures += c.run();
        }
        for (const std::string& n : names) {
            bool known = false;
            for (const BenchCase& c : kCases) known = known || n == c.name;
            if (!known) {
                std::fprintf(stderr, "fitbench: no case %s (fitbench --list)\n", n.c_str());
                ++failures;
            }
        }
    } catch (const kv::RuntimeError& e) {
        std::fprintf(stderr, "fitbench: run-time error %d: %s (in %s)\n", e.number(), e.what(), kv::gCurProc.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
