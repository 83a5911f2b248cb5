#include "fit/confidence.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "engine/models.h"
#include "engine/worker_pool.h"
#include "fit/confidence_searches.h"
#include "fit/copy_back.h"
#include "fit/fit_loop.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"

namespace kv {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kHaltStatus = "Click anywhere in log window to halt calculation.";
constexpr const char* kNotBracketed = "Root must be bracketed for bisection.";
constexpr const char* kNotFound = "not found";
constexpr const char* kNotFinished = "not finished";
// A refit with a goal (SearchFit::giveUpAbove) is looked at every kGiveUpCheck iterations, where its giveUpWhere
// may give it up, and at each round's end given up where even kGiveUpPace times that round's pace would not bring
// it there: one of the test fits' refits from afar went from 4.5 to 4.3 times its goal over its second round, then
// below the goal within three more.
constexpr int kGiveUpCheck = 50;

const char* SideName(int dir) { return dir > 0 ? "upper" : "lower"; }

std::string Equals(int n, const char* before = "", const char* after = "")
{
    return before + std::string(static_cast<std::size_t>(n), '=') + after;
}

// A limit as the report line shows it: its value, or "not found"; an unfinished side the outermost value known
// inside, beyond which its limit lies ("at most" below the best value, "at least" above), marked, or the mark.
std::string LimitText(const std::optional<double>& x, bool unfinished, int dir)
{
    if (!unfinished) return x ? FormatForDisplay(*x) : kNotFound;
    if (!x) return kNotFinished;
    return std::string(dir > 0 ? "at least " : "at most ") + FormatForDisplay(*x) + " (" + kNotFinished + ")";
}

std::string NotBracketedLine(const std::string& name, int dir)
{
    return std::string(kNotBracketed) + " " + name + ", " + SideName(dir) +
           " side: the profile stays under the criterion within the search range, so the " + SideName(dir) +
           " limit is not found.";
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

// The two variance ratios at level P, into gFRatio: (0) F(NDF,NDF,P) and (1) 1 + (Nparm/NDF)*F(Nparm,NDF,P), in the
// written order, so that a division by zero (NDF = 0) comes before FSTAT's own log lines.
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

void WriteLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) PrintIt(line);
}

// Both limits of parameter p and its report line, from the searches of its two sides (the upper one first): both
// walks' lines, then both bisections' lines. The line is written after a halt too, a side not finished (or not
// started) marked (`out` is, until they end). `below`: the lowest refit below the fit so far, and the parameter it
// held.
void OneParameter(ConfidenceSearches& searches, int upper, ConfidenceLimits& out, std::optional<Trial>& below,
                  int& belowHeld)
{
    const LimitResult* up = searches.Await(upper);
    const LimitResult* low = searches.Await(upper + 1);
    for (const LimitResult* side : {up, low}) {
        if (!side) continue;
        WriteLines(side->bracketLines);
        if (side->below && (!below || side->below->chi < below->chi)) {
            below = side->below;
            belowHeld = out.p;
        }
    }
    for (const int dir : {+1, -1}) {
        const LimitResult* side = dir > 0 ? up : low;
        if (!side) continue;
        (dir > 0 ? out.upper : out.lower) = side->limit;
        (dir > 0 ? out.upperUnfinished : out.lowerUnfinished) = side->halted;
        WriteLines(side->bisectionLines);
        if (side->notBracketed) PrintIt(NotBracketedLine(out.name, dir));
    }
    PrintIt(out.name + " = " + FormatForDisplay(out.best) + " [" + LimitText(out.lower, out.lowerUnfinished, -1) + "," +
            LimitText(out.upper, out.upperUnfinished, +1) + "]");
}

// The line that says a refit went below the fit's chi-square: where, how low, the parameters there.
std::string BelowTheFitLine(const SearchFit& fit, const ConfidenceChoices& choices, const Trial& t, int p)
{
    const int b = fit.problem.numSets * fit.problem.parPerSet;
    const std::vector<std::string> names = GlobalParamNames(fit.problem.model);
    const auto name = [&](int l) {
        const std::size_t k = static_cast<std::size_t>(l - b - 1);
        if (k < choices.names.size() && !choices.names[k].empty()) return choices.names[k];
        return k < names.size() ? names[k] : std::string("?");
    };
    std::string globals;
    for (int l = b + 1; l <= fit.problem.ma; ++l) {
        if (fit.problem.ia(l) == 0) continue;
        globals += (globals.empty() ? "" : ", ") + name(l) + " = " + FormatForDisplay(t.a(l));
    }
    std::string text = kCrLf + std::string("A refit with ") + name(p) + " held at " + FormatForDisplay(t.x) +
                       " reached a chi-square of " + Format(t.chi, "0.00000E+00") + ", " +
                       FormatForDisplay(Mul(100.0, Sub(1.0, Div(t.chi, fit.chiSq)))) + " % below the fit's " +
                       Format(fit.chiSq, "0.00000E+00") + ": the fit did not end at its lowest minimum." + kCrLf +
                       "The values there: " + globals + kCrLf;
    // Each fit row's own, as the report's columns name them: the globals alone, with the rows' values of the fit,
    // start another valley.
    const int S = fit.problem.numSets;
    const bool two = fit.problem.parPerSet == 3;
    for (int k = 1; k <= S; ++k) {
        text += "Row " + std::to_string(k) + ": Baseline = " + FormatForDisplay(t.a(k)) +
                (two ? ", Ref.Conc.A = " : ", Ref.Conc. = ") + FormatForDisplay(Exp(t.a(S + k)));
        if (two) text += ", Ref.Conc.B = " + FormatForDisplay(Exp(t.a(2 * S + k)));
        text += kCrLf;
    }
    return text + "The limits above are measured from the fit that was made; a fit started from these values may "
                  "reach the lower one.";
}

// The tick box and name index of element p of the parameter vector (negative for a per-set parameter).
int ChoiceIndex(const FitProblem& problem, int p) { return p - problem.numSets * problem.parPerSet - 1; }

// Whether element p of the parameter vector is searched: a global parameter free in the fit, its box ticked.
bool Searched(const ConfidenceChoices& choices, const FitProblem& problem, int p)
{
    const int k = ChoiceIndex(problem, p);
    return k >= 0 && k < kConfNameCount && p <= problem.ia.ubound() && problem.ia(p) != 0 &&
           choices.ticked[static_cast<std::size_t>(k)];
}

// The searches and their report lines, in the order of the parameter vector; whether halted.
bool SearchAndReport(const ConfidenceChoices& choices, const SearchFit& fit, double chisqMin, double ratio,
                     const RefitFn& refit, int threads, std::vector<ConfidenceLimits>& results)
{
    std::vector<ConfidenceSearches::Job> jobs;
    for (int p = 1; p <= fit.a.ubound(); ++p) {
        if (!Searched(choices, fit.problem, p)) continue;
        const std::string& name = choices.names[static_cast<std::size_t>(ChoiceIndex(fit.problem, p))];
        jobs.push_back({p, +1, name});
        jobs.push_back({p, -1, name});
    }
    ConfidenceSearches searches(fit, jobs, chisqMin, ratio, refit, threads);
    bool halted = false;
    std::optional<Trial> below;  // the lowest refit below the fit, of any side
    int belowHeld = 0;
    for (std::size_t upper = 0; upper < jobs.size(); upper += 2) {
        const int p = jobs[upper].p;
        ConfidenceLimits& limits = results.emplace_back(
            ConfidenceLimits{p, jobs[upper].name, fit.a(p), std::nullopt, std::nullopt, true, true});
        OneParameter(searches, static_cast<int>(upper), limits, below, belowHeld);
        halted = halted || limits.upperUnfinished || limits.lowerUnfinished;
    }
    if (below) PrintIt(BelowTheFitLine(fit, choices, *below, belowHeld));
    // Or halted after the last search.
    return halted || !gFitRunning;
}

ConfidenceEnd Run(const ConfidenceChoices& choices, const RefitFn& refit, int threads,
                  std::vector<ConfidenceLimits>& results)
{
    gFitRunning = true;
    DoEvents();
    DoEvents();
    SetLogStatus(kHaltStatus);

    const SearchFit fit = SearchFitOf(*TheLastFit());

    int nparm = 0;
    for (int i = 1; i <= fit.a.ubound(); ++i) nparm += fit.problem.ia(i) != 0;
    const double chisqMin = fit.chiSq;
    const int ndf = fit.problem.numPoints - nparm;
    const double pct = choices.percent;
    const double P = Div(pct, 100.0);
    ComputeVarianceRatios(nparm, ndf, P);

    PrintIt(kCrLf + std::string("Variance Ratio at the ") + Format(pct, "##.0#") + "% confidence level:");
    DoEvents();
    const double ratio = gFRatio(choices.sameDegreesRatio ? 0 : 1);
    PrintIt((choices.sameDegreesRatio ? "F(NDF,NDF,1-P) = " : "1 + (Nparm/NDF)*F(Nparm,NDF,1-P) = ") +
            FormatForDisplay(ratio));
    DoEvents();

    const auto start = std::chrono::steady_clock::now();
    if (SearchAndReport(choices, fit, chisqMin, ratio, refit, threads, results)) {
        WriteHaltBlock();
        return ConfidenceEnd::Halted;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    PrintIt(kCrLf + std::string("CalcCI Time: ") + Format(elapsed.count(), "###.#0 secs") + kCrLf);
    return ConfidenceEnd::Done;
}

}  // namespace

SearchFit SearchFitOf(const LastFit& last)
{
    SearchFit fit;
    fit.problem = last.fit.problem;
    fit.a = last.fit.a;
    fit.chiSq = last.fit.chiSq;
    fit.covar = last.fit.covar;
    fit.lm.covarSingular = last.fit.covarSingular;
    return fit;
}

std::string NothingChosen(const ConfidenceChoices& choices)
{
    const LastFit* last = TheLastFit();
    if (!last) return {};
    const FitProblem& problem = last->fit.problem;
    for (long p = 1; p <= last->fit.a.ubound(); ++p) {
        if (Searched(choices, problem, static_cast<int>(p))) return {};
    }
    return "No parameter is ticked: tick the parameters whose confidence limits are to be calculated.";
}

std::string ConfidenceRefusal()
{
    if (FitBusy() || gFitRunning) return kCalculationRunningText;
    const LastFit* last = TheLastFit();
    if (last && last->fit.covarSingular) {
        return "The covariance matrix of the last fit is singular: its confidence intervals cannot be "
               "calculated. Change the parameters held and fit again.";
    }
    if (!last || !IsModel(last->fit.problem.model)) {
        return "There is no completed fit to calculate confidence intervals for: run the fit to its end first.";
    }
    const FitResult& fit = last->fit;
    if (!fit.converged) return kNotConvergedText;
    const long needed = static_cast<long>(fit.problem.numSets) * fit.problem.parPerSet +
                        static_cast<long>(GlobalParamNames(fit.problem.model).size());
    if (fit.a.lbound() != 1 || fit.a.ubound() < needed || fit.problem.ia.ubound() < fit.a.ubound()) {
        return "The parameter vector does not match the last fit: run the fit again.";
    }
    return {};
}

ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices, const RefitFn& refit,
                                      std::vector<ConfidenceLimits>* limits, int threads)
{
    std::vector<ConfidenceLimits> unused;
    std::vector<ConfidenceLimits>& results = limits ? *limits : unused;
    results.clear();
    std::string why = ConfidenceRefusal();
    if (why.empty()) why = NothingChosen(choices);
    if (!why.empty()) {
        dialogs().MsgBox(why, mb::OKOnly | mb::Exclamation, kConfidenceTitle);
        return ConfidenceEnd::Refused;
    }
    FitBusyScope busy;
    BusyPointer hourglass;
    struct Ending {  // however it ends: gFitRunning False, the status text blank
        ~Ending()
        {
            gFitRunning = false;
            SetLogStatus(" ");
            SetLogProgress("");
        }
    } ending;
    try {
        return Run(choices, refit, threads, results);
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
    // Rounds, each a fresh start from where the last one ended: a refit may approach its minimum only as some
    // parameters run off without end (a pure n-mer as ln K grows and ln c falls), its steps accepted and rejected
    // in turn, and the stop rule never holds. Its rejected trials need no curvature sums: the refit reports no
    // unevaluable steps.
    fit.lm.sumsOnlyWhereLower = true;
    fit.lm.startDamping = kStartDamping;
    fit.lm.startStepScale = 1.0;
    struct Restore {
        MrqState& lm;
        ~Restore()
        {
            lm.startDamping = kStartDamping;
            lm.startStepScale = 1.0;
        }
    } restore{fit.lm};
    int total = 0;
    double before = 0.0;
    bool gaveUp = false;
    for (int round = 1;; ++round) {
        int it = 0;
        // Each round goes on with the damping and the derivative steps the last one reached.
        if (round > 1) {
            fit.lm.startDamping = std::clamp(fit.lm.damping, kMinDamping, kStartDamping);
            fit.lm.startStepScale = fit.lm.stepScale;
        }
        FitTrail trail;
        trail.goOn = [&](const FitTrail& t, const Array<double>& a, double chi) {
            if (fit.sumThreads) fit.lm.threads = fit.sumThreads();  // the same sums on any number
            if (t.limit >= kRefitRound) return false;
            gaveUp = fit.giveUpAbove > 0.0 && fit.giveUpWhere && fit.giveUpWhere(a, chi);
            return !gaveUp;
        };
        try {
            FitData(fit.problem, fit.a, fit.chiSq, fit.covar, fit.lm, it, kGiveUpCheck, AtLimit::Raise, &trail);
            iterations = it == 0 ? 0 : total + it;
            return;
        } catch (const FitNotConverged& e) {
            total += e.iterations();
            const double reached = fit.lm.ochisq;
            if (gaveUp) throw FitNotConverged(total, reached);
            if (round > 1 && !(before - reached > StopRule::kRelativeTolerance * before)) {
                fit.chiSq = reached;
                iterations = total;
                return;
            }
            const double pace = kGiveUpPace * (before - reached);
            if (total >= kMaxRefitIterations)
                throw RefitCapped(total, reached, reached - pace * kMaxRefitIterations / kRefitRound);
            const double rounds = static_cast<double>(kMaxRefitIterations - total) / kRefitRound;
            if (round > 1 && fit.giveUpAbove > 0.0 &&
                reached - pace * rounds > fit.giveUpAbove)
                throw FitNotConverged(total, reached);
            before = reached;
        }
    }
}

ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices)
{
    return CalcConfidenceIntervals(choices, &SearchRefit, nullptr, MachineThreads());
}

}  // namespace kv
