#include "fit/confidence.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <new>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "fit/problem_from_state.h"

namespace kv {

namespace {

constexpr int kMaxBracketRefits = 30;
constexpr int kMaxBisections = 40;
// Bisection stops when the half-width is below this fraction of the trial value.
constexpr double kRelativeTolerance = 3e-5;

constexpr const char* kCrLf = "\r\n";
constexpr const char* kHaltStatus = "Click anywhere in log window to halt calculation.";
constexpr const char* kNotBracketed = "Root must be bracketed for bisection.";
constexpr const char* kNotFound = "not found";
constexpr const char* kRefusalTitle = "Confidence Intervals";

// x rounded to single precision, for the sign tests of the bisection (a tiny
// value rounds to 0 and so counts as neither negative nor positive). Beyond
// the single range only the sign matters.
float Single(double x)
{
    if (x > FLT_MAX) return FLT_MAX;
    if (x < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(x);
}

// The criterion is passed when the refit's chi-square exceeds chisqMin * ratio.
bool CriterionPassed(double chisqMin, double ratio, double chiSq) { return Div(Mul(chisqMin, ratio), chiSq) < 1.0; }

// Holds parameter p at the trial value x for the next refit, which starts
// from `from` (the best fit): one refit that wanders off cannot decide where
// the next one starts.
void HoldAt(SearchFit& fit, int p, double x, const Array<double>& from)
{
    fit.a = from;
    fit.a(p) = x;
    fit.problem.ia(p) = 0;
}

enum class RefitEnd { Done, Halted, GivenUp };

void LogGivenUp(double x, const std::string& why, const char* side)
{
    PrintIt("The refit at " + FormatForDisplay(x) + " " + why + ": the " + side + " limit is not searched further.");
}

// One refit at the trial value x of the `side` ("upper" or "lower") limit. A
// refit that gives up unconverged ends the side; the log says why. With
// `farOut` (a bracketing trial beyond one that was refitted), a trial whose
// refit cannot be computed also ends the side, as a trial value beyond the
// double range does: the criterion was not passed where it can be computed.
RefitEnd Refit(SearchFit& fit, const RefitFn& refit, double x, const char* side, bool farOut = false)
{
    int iterations = 0;
    try {
        refit(fit, iterations);
    } catch (const FitNotConverged& e) {
        LogGivenUp(x, "did not converge within " + std::to_string(e.iterations()) + " iterations", side);
        return RefitEnd::GivenUp;
    } catch (const RuntimeError& e) {
        if (!farOut || !IsArithmeticError(e)) throw;
        LogGivenUp(x, "cannot be computed (" + e.description() + ")", side);
        return RefitEnd::GivenUp;
    }
    return iterations != 0 ? RefitEnd::Done : RefitEnd::Halted;
}

// One side of BRACKETCI: from the first trial value x (already |a|*0.003 away
// from the best value a) in direction dir (+1 up, -1 down), the relative step
// f - 1 growing as f -> f^1.5 after each refit that stays inside the
// criterion. False on a halt.
bool BracketOneSide(SearchFit& fit, double chisqMin, double ratio, int p, double x, double f, int dir,
                    const RefitFn& refit, const Array<double>& from, BracketSide& side)
{
    for (int i = 1; i <= kMaxBracketRefits; ++i) {
        HoldAt(fit, p, x, from);
        DoEvents();
        const RefitEnd end = Refit(fit, refit, x, dir > 0 ? "upper" : "lower", i > 1);
        if (end == RefitEnd::Halted) return false;
        if (end == RefitEnd::GivenUp) return true;  // not bracketed
        side.x = x;
        side.chi = fit.chiSq;
        if (CriterionPassed(chisqMin, ratio, fit.chiSq)) {
            side.bracketed = true;
            return true;
        }
        try {
            x = Add(x, dir * Mul(std::fabs(x), Sub(f, 1.0)));
            f = Pow(f, 1.5);
        } catch (const RuntimeError&) {
            return true;  // the next trial value leaves the double range: not bracketed
        }
    }
    return true;  // the criterion was never passed: not bracketed
}

std::string Equals(int n, const char* before = "", const char* after = "")
{
    return before + std::string(static_cast<std::size_t>(n), '=') + after;
}

std::string LimitText(const std::optional<double>& x) { return x ? FormatForDisplay(*x) : kNotFound; }

// The limit a bisection reports: none when it never got inside the criterion
// (its result is then the best value itself, an interval of zero width).
std::optional<double> ReportedLimit(const Bisection& b, double best)
{
    if (b.limit && *b.limit == best) return std::nullopt;
    return b.limit;
}

void WriteHaltBlock()
{
    PrintIt(Equals(40, kCrLf));
    PrintIt("** User Terminated Calculation of CIs **");
    PrintIt(Equals(40, "", kCrLf));
}

void WriteErrorBlock(int number, const std::string& description)
{
    PrintIt(std::string(kCrLf) + Equals(42) + kCrLf + "!Error in Calculating Confidence Interval!" + kCrLf +
            "!Error# " + std::to_string(number) + " :: " + description + kCrLf + Equals(42) + kCrLf);
}

// Ends the search however it ends: gFitRunning False, status text blank.
class SearchRun {
public:
    SearchRun() = default;
    ~SearchRun()
    {
        gFitRunning = false;
        SetLogStatus(" ");
    }
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;
};

// The two variance ratios at level P, into gFRatio: (0) F(NDF,NDF,P) and
// (1) 1 + (Nparm/NDF)*F(Nparm,NDF,P). Evaluated in the written order, so a
// division by zero (NDF = 0) comes before FSTAT's own log lines.
void ComputeVarianceRatios(int nparm, int ndf, double P)
{
    const double share = Div(static_cast<double>(nparm), static_cast<double>(ndf));
    int n = nparm, m = ndf;
    double prob = P;
    const double fParm = FSTAT(n, m, prob);
    gFRatio(1) = Add(1.0, Mul(share, fParm));
    int n2 = ndf, m2 = ndf;
    gFRatio(0) = FSTAT(n2, m2, prob);
}

enum class ParamEnd { Done, Halted };

// Both limits of parameter p, and its report line. An error in its refits is
// written before the line and leaves the limits not reached as "not found".
ParamEnd OneParameter(SearchFit& fit, const std::string& name, double best, double chisqMin, double ratio, int p,
                      const RefitFn& refit, ConfidenceLimits& out)
{
    out = {p, name, best, std::nullopt, std::nullopt};
    try {
        const Bracket bracket = BRACKETCI(fit, chisqMin, ratio, p, refit);
        if (bracket.halted || !gFitRunning) return ParamEnd::Halted;
        const Bisection up = RTBIS(fit, chisqMin, ratio, p, best, bracket.high, refit);
        fit.chiSq = chisqMin;
        if (up.halted || !gFitRunning) return ParamEnd::Halted;
        out.upper = ReportedLimit(up, best);
        const Bisection low = RTBIS(fit, chisqMin, ratio, p, best, bracket.low, refit);
        out.lower = ReportedLimit(low, best);
    } catch (const RuntimeError& e) {
        PrintIt("!Error# " + std::to_string(e.number()) + " :: " + e.description());
    }
    PrintIt(name + " = " + FormatForDisplay(best) + " [" + LimitText(out.lower) + "," + LimitText(out.upper) + "]");
    fit.chiSq = chisqMin;
    return gFitRunning ? ParamEnd::Done : ParamEnd::Halted;
}

ConfidenceEnd Run(const ConfidenceChoices& choices, const RefitFn& refit, std::vector<ConfidenceLimits>& results)
{
    gFitRunning = true;
    DoEvents();
    DoEvents();
    SetLogStatus(kHaltStatus);

    // The search's own copy of the fit, and the best fit every parameter's
    // search starts from.
    SearchFit fit = SearchFitFromSharedState();
    const Array<double> bestA = fit.a;
    const Array<int> bestIa = fit.problem.ia;
    const auto startFromBest = [&] {
        fit.a = bestA;
        fit.problem.ia = bestIa;
    };

    const int n = static_cast<int>(fit.a.ubound());
    int nparm = 0;
    for (int i = 1; i <= n; ++i) {
        if (fit.problem.ia(i) != 0) ++nparm;
    }
    const double chisqMin = fit.chiSq;
    const int ndf = fit.problem.numPoints - nparm;
    const double pct = choices.percent;
    const double P = Div(pct, 100.0);
    ComputeVarianceRatios(nparm, ndf, P);

    PrintIt(kCrLf + std::string("Variance Ratio at the ") + Format(pct, "##.0#") + "% confidence level:");
    DoEvents();
    double ratio;
    if (choices.sameDegreesRatio) {
        ratio = gFRatio(0);
        PrintIt("F(NDF,NDF,1-P) = " + FormatForDisplay(gFRatio(0)));
    } else {
        ratio = gFRatio(1);
        PrintIt("1 + (Nparm/NDF)*F(Nparm,NDF,1-P) = " + FormatForDisplay(gFRatio(1)));
    }
    DoEvents();

    const auto start = std::chrono::steady_clock::now();
    const int b = fit.problem.numSets * fit.problem.parPerSet;
    for (int p = b + 1; p <= n; ++p) {
        const int k = p - b - 1;  // tick box and name index of global parameter p - b
        if (fit.problem.ia(p) != 0 && k < kConfNameCount && choices.ticked[static_cast<std::size_t>(k)]) {
            const std::string& name = choices.names[static_cast<std::size_t>(k)];
            results.emplace_back();
            if (OneParameter(fit, name, bestA(p), chisqMin, ratio, p, refit, results.back()) == ParamEnd::Halted) {
                WriteHaltBlock();
                return ConfidenceEnd::Halted;
            }
        }
        // Every parameter starts from the best fit.
        startFromBest();
        if (!gFitRunning) {
            WriteHaltBlock();
            return ConfidenceEnd::Halted;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    PrintIt(kCrLf + std::string("CalcCI Time: ") + Format(elapsed.count(), "###.#0 secs") + kCrLf);
    return ConfidenceEnd::Done;
}

}  // namespace

Bracket BRACKETCI(SearchFit& fit, double chisqMin, double ratio, int p, const RefitFn& refit)
{
    Bracket out;
    const Array<double> from = fit.a;
    const double a = fit.a(p);
    fit.problem.ia(p) = 0;
    if (a == 0.0) {
        // Relative steps never move a best value of exactly 0: neither side
        // can be bracketed, and refits at the best value would only repeat it.
        fit.chiSq = chisqMin;
        return out;
    }
    const double step = Sub(1.003, 1.0);  // 0.0029999999999998916
    const double xHigh = Add(a, Mul(std::fabs(a), step));
    const double xLow = Sub(a, Mul(std::fabs(a), step));
    if (!BracketOneSide(fit, chisqMin, ratio, p, xHigh, 1.003, +1, refit, from, out.high) ||
        !BracketOneSide(fit, chisqMin, ratio, p, xLow, 1.004, -1, refit, from, out.low)) {
        out.halted = true;
        return out;
    }
    fit.a = from;
    fit.chiSq = chisqMin;
    return out;
}

Bisection RTBIS(SearchFit& fit, double chisqMin, double ratio, int p, double x1, const BracketSide& side,
                const RefitFn& refit)
{
    Bisection out;
    if (!side.bracketed) {
        PrintIt(kNotBracketed);
        return out;
    }
    const double g2 = Sub(Div(side.chi, chisqMin), ratio);
    const double g1 = Sub(1.0, ratio);
    if (!(Single(Mul(g1, g2)) < 0.0f)) {
        PrintIt(kNotBracketed);
        return out;
    }
    // Orient the search so that rtb is the inside end (criterion not passed).
    double rtb = x1;
    double dx = Sub(side.x, x1);
    if (!(Single(g1) < 0.0f)) {
        rtb = side.x;
        dx = Sub(x1, side.x);
    }
    const Array<double> from = fit.a;
    const char* sideName = side.x > x1 ? "upper" : "lower";
    for (int j = 1; j <= kMaxBisections; ++j) {
        dx = Mul(dx, 0.5);
        const double xmid = Add(rtb, dx);
        HoldAt(fit, p, xmid, from);
        const RefitEnd end = Refit(fit, refit, xmid, sideName);
        if (end == RefitEnd::Halted) {
            out.halted = true;
            return out;
        }
        if (end == RefitEnd::GivenUp) {
            fit.a = from;
            return {};
        }
        const double fmid = Sub(Div(fit.chiSq, chisqMin), ratio);
        if (Single(fmid) <= 0.0f) rtb = xmid;
        out.limit = rtb;
        if (std::fabs(Div(dx, xmid)) < kRelativeTolerance || fmid == 0.0) {
            fit.a = from;
            return out;
        }
    }
    PrintIt("too many bisections");
    fit.a = from;
    return out;
}

SearchFit SearchFitFromSharedState()
{
    SearchFit fit;
    fit.problem = FitProblemFromSharedState(gFitModel);
    fit.a = gA;
    fit.chiSq = gChiSq;
    fit.covar = gCovar;
    fit.lm.covarSingular = gCovarSingular;
    return fit;
}

std::string ConfidenceRefusal()
{
    if (FitBusy() || gFitRunning) return kCalculationRunningText;
    if (gCovarSingular) {
        return "The covariance matrix of the last fit is singular: its confidence intervals cannot be "
               "calculated. Change the parameters held and fit again.";
    }
    if (!FitResultAvailable() || gFitModel < 0) {
        return "There is no completed fit to calculate confidence intervals for: run the fit to its end first.";
    }
    const long needed = static_cast<long>(gNumSets) * gParPerSet + static_cast<long>(GlobalParamNames(gFitModel).size());
    if (gA.lbound() != 1 || gA.ubound() < needed || gIA.ubound() < gA.ubound()) {
        return "The parameter vector does not match the last fit: run the fit again.";
    }
    return {};
}

ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices, const RefitFn& refit,
                                      std::vector<ConfidenceLimits>* limits)
{
    std::vector<ConfidenceLimits> unused;
    std::vector<ConfidenceLimits>& results = limits ? *limits : unused;
    results.clear();
    if (const std::string why = ConfidenceRefusal(); !why.empty()) {
        dialogs().MsgBox(why, mb::OKOnly | mb::Exclamation, kRefusalTitle);
        return ConfidenceEnd::Refused;
    }
    FitBusyScope busy;
    BusyPointer hourglass;
    SearchRun run;
    try {
        return Run(choices, refit, results);
    } catch (const RuntimeError& e) {
        WriteErrorBlock(e.number(), e.description());
    } catch (const std::bad_alloc&) {
        WriteErrorBlock(err::OutOfMemory, ErrorText(err::OutOfMemory));
    } catch (const std::exception& e) {
        WriteErrorBlock(err::InvalidCall, e.what());
    }
    return ConfidenceEnd::Error;
}

void SearchRefit(SearchFit& fit, int& iterations)
{
    FitData(fit.problem, fit.a, fit.chiSq, fit.covar, fit.lm, iterations, kMaxRefitIterations);
}

ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices)
{
    return CalcConfidenceIntervals(choices, &SearchRefit);
}

}  // namespace kv
