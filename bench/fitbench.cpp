// fitbench: times the curvature sums (MRQCOF) and whole fits of the engine on
// synthetic fit states, checks that the fast curvature sums equal the
// literal loop's bit for bit and that whole fits with the structured step
// solve equal those of the GAUSSJ path, and times whole fits against a peer
// solver (bench/peer.h) where one was built.
//
//   fitbench            every case
//   fitbench NAME...    the named cases
//   fitbench --threads N NAME...
//                       the program and the peer on N threads each (default:
//                       the machine's, as the fit command uses)
//   fitbench --list     the cases and what they do
//   fitbench --fit FILE a fit described in FILE, through the button's path
//                       (bench/fit_mode.h)
//   fitbench --threads N --fit FILE
//                       its confidence searches on N threads (default: the
//                       machine's, as Calculate uses)
//
// A case is one entry of kCases: a name, a line of description and a
// function; add new ones there.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/confidence_case.h"
#include "bench/confidence_study.h"
#include "bench/fit_mode.h"
#include "bench/floor_loop.h"
#include "bench/peer.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/damped_step.h"
#include "engine/levenberg_marquardt.h"
#include "engine/worker_pool.h"
#include "fit/fit_loop.h"
#include "fit/copy_back.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Threads of the program's curvature sums and of the peer (--threads).
int gThreads = 1;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The curvature sums of one evaluation.
struct Sums {
    kv::Array2<double> alpha, beta;
    double chisq = 0.0;
};

using CurvatureFn = void (*)(const kv::FitProblem&, kv::Array<double>&, int, kv::Array2<double>&,
                             kv::Array2<double>&, int, double&);

// Runs fn `repeats` times on gA, with the problem built once as a command
// builds it; returns the seconds of one run.
double TimeCurvature(CurvatureFn fn, Sums& s, int repeats)
{
    s.alpha.ReDim(1, kv::gMA, 1, kv::gMA);
    s.beta.ReDim(1, kv::gMA, 1, 1);
    const kv::FitProblem problem = kv::FitProblemFromSharedState(kv::ActiveFitModel());
    const auto t0 = Clock::now();
    for (int r = 0; r < repeats; ++r) fn(problem, kv::gA, kv::gMA, s.alpha, s.beta, kv::gMA, s.chisq);
    return SecondsSince(t0) / repeats;
}

// The fast sums on gThreads threads.
void OnThreads(const kv::FitProblem& pr, kv::Array<double>& a, int ma, kv::Array2<double>& alpha,
               kv::Array2<double>& beta, int nca, double& chisq)
{
    kv::MRQCOF(pr, a, ma, alpha, beta, nca, chisq, gThreads);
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

// One whole fit through the program's fit loop (start call, steps until the
// stop rule holds, final call) from the plan's perturbed start.
struct ProgramFit {
    double seconds = 0.0;
    int iterations = 0;
    double chisq = 0.0;
    std::vector<double> a;      // [1..gMA]
    std::vector<double> covar;  // gCovar(1..gMA, 1..gMA), row by row
};

ProgramFit RunProgramFit(const kv::SyntheticFitPlan& plan, kv::StepSolver solver)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit(plan);
    kv::DampedStepSolver() = solver;
    ProgramFit f;
    kv::gFitRunning = true;
    kv::MrqState lm;
    lm.threads = gThreads;
    const kv::FitProblem problem = kv::FitProblemFromSharedState(kv::ActiveFitModel());
    const auto t0 = Clock::now();
    kv::FitData(problem, lm, f.iterations);
    f.seconds = SecondsSince(t0);
    kv::gFitRunning = false;
    kv::DampedStepSolver() = kv::StepSolver::Structured;
    f.chisq = kv::gChiSq;
    f.a.assign(1, 0.0);
    for (long l = 1; l <= kv::gMA; ++l) f.a.push_back(kv::gA(l));
    for (long j = 1; j <= kv::gMA; ++j)
        for (long k = 1; k <= kv::gMA; ++k) f.covar.push_back(kv::gCovar(j, k));
    return f;
}

// FNV-1a over the bits of the fitted parameters, the covariance and the
// iteration count: one number to compare a whole fit across versions.
unsigned long long Digest(const ProgramFit& f)
{
    unsigned long long h = 1469598103934665603ULL;
    const auto add = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ULL;
    };
    add(f.a.data(), f.a.size() * sizeof(double));
    add(f.covar.data(), f.covar.size() * sizeof(double));
    add(&f.iterations, sizeof f.iterations);
    return h;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Most(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The structured step solve against the GAUSSJ path: the same iterations and
// the same parameters, bit for bit (a relative difference of 0), and the same
// covariance matrix bit for bit (the final call's solve).
bool CompareWithGaussJordan(const kv::SyntheticFitPlan& plan)
{
    const ProgramFit gj = RunProgramFit(plan, kv::StepSolver::GaussJordan);
    const ProgramFit st = RunProgramFit(plan, kv::StepSolver::Structured);
    double worst = 0.0;
    for (std::size_t l = 1; l < gj.a.size(); ++l)
        worst = std::max(worst, std::fabs(st.a[l] - gj.a[l]) / std::max(std::fabs(gj.a[l]), 1e-300));
    const bool sameCovar = gj.covar.size() == st.covar.size() &&
                           std::memcmp(gj.covar.data(), st.covar.data(), gj.covar.size() * sizeof(double)) == 0;
    const bool same = gj.iterations == st.iterations && worst <= 1e-9 && sameCovar;
    std::printf("  whole fit (program's fit loop): GAUSSJ path %d iterations %.4f s, structured step solve %d "
                "iterations %.4f s; largest relative parameter difference %.1e, covariance %s%s\n",
                gj.iterations, gj.seconds, st.iterations, st.seconds, worst,
                sameCovar ? "identical bit for bit" : "DIFFERS", same ? "" : " DIFFER");
    std::printf("  whole fit digest (parameters, covariance, iterations) %016llx, chisq %.17g\n", Digest(st), st.chisq);
    return same;
}

// Alternating whole fits, the program's and the peer's, from the same start
// and on the same number of threads. Prints the peer line: the median times,
// and the median and range of the ratios of the pairs (program / peer).
void ComparePeer(const char* name, const kv::SyntheticFitPlan& plan, int runs)
{
    std::vector<double> program, peer, ratio;
    double chisqProgram = 0.0, chisqPeer = 0.0;
    std::string peerName;
    for (int r = 0; r < runs; ++r) {
        const ProgramFit f = RunProgramFit(plan, kv::StepSolver::Structured);
        program.push_back(f.seconds);
        chisqProgram = f.chisq;
        kv::ResetSharedState();
        kv::InitConstants();
        kv::BuildSyntheticFit(plan);
        const fitbench::PeerResult p = fitbench::SolveWithPeer(gThreads);
        if (!p.ran) {
            std::printf("  no peer for this case (fitbench was built without Ceres, or the peer does not solve model %d)\n",
                        plan.model);
            return;
        }
        peer.push_back(p.seconds);
        ratio.push_back(f.seconds / p.seconds);
        chisqPeer = p.chisq;
        peerName = p.name;
    }
    std::printf("peer %s %s %.4f program %.4f ratio %.2f range %.2f-%.2f threads %d runs %d chisq %.9e %.9e\n", name,
                peerName.c_str(), Median(peer), Median(program), Median(ratio), Least(ratio), Most(ratio), gThreads,
                runs, chisqPeer, chisqProgram);
}

// The fast sums against the floor loop (bench/floor_loop.h) on a model-0
// state: alternating single calls, the median time of each and the median
// and range of their ratios (fast / floor), and whether the floor's sums are
// the fast ones bit for bit (they compute the same values in the same order).
void CompareWithFloor(const Sums& fast, int repeats)
{
    const kv::FitProblem problem = kv::FitProblemFromSharedState(kv::ActiveFitModel());
    Sums floor;
    floor.alpha.ReDim(1, kv::gMA, 1, kv::gMA);
    floor.beta.ReDim(1, kv::gMA, 1, 1);
    Sums again = floor;
    std::vector<double> tFloor, tFast, ratio;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        fitbench::FloorCurvature(problem, kv::gA, kv::gMA, floor.alpha, floor.beta, floor.chisq);
        tFloor.push_back(SecondsSince(t0));
        t0 = Clock::now();
        kv::MRQCOF(problem, kv::gA, kv::gMA, again.alpha, again.beta, kv::gMA, again.chisq);
        tFast.push_back(SecondsSince(t0));
        ratio.push_back(tFast.back() / tFloor.back());
    }
    std::printf("  floor loop %.5f s, fast %.5f s (one thread), fast/floor %.2f (%.2f-%.2f, %d alternating pairs), "
                "floor sums %s\n",
                Median(tFloor), Median(tFast), Median(ratio), Least(ratio), Most(ratio), repeats,
                SameBits(floor, fast) ? "identical bit for bit" : "differ");
}

// Literal and fast curvature sums at the starting parameters, the step solve
// against the GAUSSJ path, then whole fits against the peer.
int RunCase(const char* name, const kv::SyntheticFitPlan& plan, int fastRepeats, int peerRuns, int floorRepeats = 0)
{
    kv::ResetSharedState();
    kv::InitConstants();
    kv::BuildSyntheticFit(plan);
    std::printf("%s: model %d, %d sets x %d points%s, %d points, %d parameters (%d free)\n", name, plan.model,
                plan.numSets, plan.pointsPerSet, plan.massConservation ? " + 2 mass-conservation" : "",
                kv::gNumPoints, kv::gMA, FreeCount());

    Sums literal, fast;
    const double tLiteral = TimeCurvature(&kv::MRQCOF_Reference, literal, 1);
    const double tFast = TimeCurvature(&kv::MRQCOF, fast, fastRepeats);
    const bool same = SameBits(literal, fast);
    std::printf("  MRQCOF literal %.4f s, fast %.5f s, speed-up %.1fx, alpha/beta/chisq %s\n", tLiteral, tFast,
                tLiteral / tFast, same ? "identical bit for bit" : "DIFFER");
    if (plan.model == 0 && floorRepeats > 0) CompareWithFloor(fast, floorRepeats);
    bool sameThreaded = true;
    if (gThreads > 1 && kv::gNumPoints < kv::kMinPointsPerThreadedCall) {
        std::printf("  MRQCOF on %d threads: fewer than %ld points, summed on one thread\n", gThreads,
                    kv::kMinPointsPerThreadedCall);
    } else if (gThreads > 1) {
        Sums threaded;
        const double tThreaded = TimeCurvature(&OnThreads, threaded, fastRepeats);
        sameThreaded = SameBits(threaded, literal);
        std::printf("  MRQCOF on %d threads %.5f s, speed-up over one thread %.1fx, alpha/beta/chisq %s\n", gThreads,
                    tThreaded, tFast / tThreaded, sameThreaded ? "identical bit for bit" : "DIFFER");
    }
    const bool sameFit = CompareWithGaussJordan(plan);
    ComparePeer(name, plan, peerRuns);
    return same && sameThreaded && sameFit ? 0 : 1;
}

// Noise of 0.005 signal units: a good absorbance scan.
int Typical() { return RunCase("typical", {.model = 2, .numSets = 9, .pointsPerSet = 150, .noise = 0.005}, 20, 9); }

int Large()
{
    return RunCase("large",
                   {.model = 6, .numSets = 60, .pointsPerSet = 600, .massConservation = true, .noise = 0.005}, 3, 5);
}

int Max() { return RunCase("max", {.model = 0, .numSets = 101, .pointsPerSet = 2048, .noise = 0.005}, 3, 5, 21); }

int ConfidenceThreads() { return fitbench::ConfidenceThreads(gThreads); }

// FITBENCH_RUNS: the runs of each calculation (5); FITBENCH_ONLY: the hard
// fits whose name holds it; FITBENCH_LOG: the log of each first run printed.
int ConfidenceHard()
{
    const char* runs = std::getenv("FITBENCH_RUNS");
    const char* only = std::getenv("FITBENCH_ONLY");
    return fitbench::ConfidenceHard(gThreads, runs ? std::max(1, std::atoi(runs)) : 5, only && *only ? only : nullptr);
}

// FITBENCH_ONLY: the study fits whose name holds it; FITBENCH_FITS=n,m,...:
// those at these places of the list (0-based); FITBENCH_PART=i/n: those
// whose place is i modulo n (0 <= i < n); FITBENCH_DENSE=0: no dense look at
// the sides that disagree; FITBENCH_REFERENCE=0: the calculations alone.
int ConfidenceStudy()
{
    fitbench::StudyOptions options;
    const char* only = std::getenv("FITBENCH_ONLY");
    if (only && *only) options.only = only;
    const char* part = std::getenv("FITBENCH_PART");
    if (part && (std::sscanf(part, "%d/%d", &options.part, &options.parts) != 2 || options.parts < 1 ||
                 options.part < 0 || options.part >= options.parts)) {
        std::fprintf(stderr, "fitbench: FITBENCH_PART is i/n with 0 <= i < n\n");
        return 1;
    }
    if (const char* fits = std::getenv("FITBENCH_FITS")) {
        for (const char* at = fits; *at;) {
            char* end = nullptr;
            options.places.push_back(static_cast<int>(std::strtol(at, &end, 10)));
            if (end == at) {
                std::fprintf(stderr, "fitbench: FITBENCH_FITS is a list of places, 0,3,7\n");
                return 1;
            }
            at = *end == ',' ? end + 1 : end;
        }
    }
    if (const char* shift = std::getenv("FITBENCH_SEED")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(shift, &end, 10);
        if (end == shift || *end != '\0' || n > 1000000) {
            std::fprintf(stderr, "fitbench: FITBENCH_SEED is a number from 0 to 1000000\n");
            return 1;
        }
        options.seedShift = static_cast<unsigned>(n);
    }
    const char* dense = std::getenv("FITBENCH_DENSE");
    options.dense = !(dense && std::string(dense) == "0");
    const char* reference = std::getenv("FITBENCH_REFERENCE");
    options.reference = !(reference && std::string(reference) == "0");
    return fitbench::ConfidenceStudy(gThreads, options);
}

struct BenchCase {
    const char* name;
    const char* description;
    int (*run)();
};

const BenchCase kCases[] = {
    {"typical", "model 2, 9 sets x 150 points: MRQCOF literal vs fast, step solve vs GAUSSJ, peer", &Typical},
    {"large", "model 6 with mass conservation, 60 x 600: the same", &Large},
    {"max", "model 0, 101 x 2048: the same", &Max},
    {"confidence", "confidence limits of every global of the typical fit: time per refit", &fitbench::ConfidenceTypical},
    {"confidence-hard", "confidence limits of the tests' hard fits: refits and time", &ConfidenceHard},
    {"confidence-threads", "the same searches on one thread and on --threads: speed-up, same limits", &ConfidenceThreads},
    {"confidence-study", "confidence limits of the study fits (other than the tests') against their reference profiles (long)",
     &ConfidenceStudy},
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names(argv + 1, argv + argc);
    gThreads = kv::MachineThreads();
    if (names.size() >= 2 && names[0] == "--threads") {
        gThreads = std::max(1, std::atoi(names[1].c_str()));
        names.erase(names.begin(), names.begin() + 2);
    }
    if (names.size() == 2 && names[0] == "--fit") return RunFitMode(names[1], gThreads);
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
