#include "fit/confidence.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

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
constexpr const char* kInertWhy = "end where the held value no longer moves the model";
constexpr const char* kRefusalTitle = kConfidenceTitle;

const char* SideName(int dir) { return dir > 0 ? "upper" : "lower"; }

std::string Equals(int n, const char* before = "", const char* after = "")
{
    return before + std::string(static_cast<std::size_t>(n), '=') + after;
}

// A limit as the report line shows it: its value, or "not found"; a side
// whose search a halt ended before it finished shows the outermost value
// known inside the criterion, beyond which its limit lies ("at most" below
// the best value, "at least" above), marked as not finished, or only the mark.
std::string LimitText(const std::optional<double>& x, bool unfinished, int dir)
{
    if (!unfinished) return x ? FormatForDisplay(*x) : kNotFound;
    if (!x) return kNotFinished;
    return std::string(dir > 0 ? "at least " : "at most ") + FormatForDisplay(*x) + " (" + kNotFinished + ")";
}

// The line of a side that was not bracketed, the parameter and the side named.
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

// Ends the search however it ends: gFitRunning False, status text blank.
class SearchRun {
public:
    SearchRun() = default;
    ~SearchRun()
    {
        gFitRunning = false;
        SetLogStatus(" ");
        SetLogProgress("");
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

void WriteLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) PrintIt(line);
}

// Search i once it has ended, with what its refits wrote themselves written
// (each text once in the calculation, counted in `repeats`); an error it did
// not handle is raised here.
const ConfidenceSearches::Outcome& Ended(ConfidenceSearches& searches, int i, LogRepeats& repeats)
{
    const ConfidenceSearches::Outcome& o = searches.Await(i);
    o.refitLines.PassOn(repeats);
    if (o.error) std::rethrow_exception(o.error);
    return o;
}

// The bisection's lines of one side, and the line that names it when it
// was not bracketed.
void WriteBisection(const LimitResult& r, const std::string& name, int dir)
{
    WriteLines(r.bisectionLines);
    if (r.notBracketed) PrintIt(NotBracketedLine(name, dir));
}

// The result of search i as one thread would have it: none (not started)
// once a search before it in the report has halted or not started, for on
// one thread none starts after the halt; `cut` says so from then on.
const LimitResult* AsOnOneThread(ConfidenceSearches& searches, int i, LogRepeats& repeats, bool& cut)
{
    if (cut) return nullptr;
    const ConfidenceSearches::Outcome& o = Ended(searches, i, repeats);
    cut = !o.started || o.result.halted;
    return o.started ? &o.result : nullptr;
}

// Both limits of parameter p, and its report line, from the searches of its
// two sides (each on its own copy of the best fit, the upper one first);
// their lines are written in the order of the stages, what the refits wrote
// themselves first, then the bracketing of both sides before the bisection.
// After a halt the line is written all the same, whenever the halt came: a
// side not finished is marked so, and so is a side whose search had not
// started (AsOnOneThread).
ParamEnd OneParameter(ConfidenceSearches& searches, int upper, int p, const std::string& name, double best,
                      LogRepeats& repeats, bool& cut, ConfidenceLimits& out, std::optional<Trial>& below)
{
    out = {p, name, best, std::nullopt, std::nullopt, true, true};
    const LimitResult* up = AsOnOneThread(searches, upper, repeats, cut);
    const LimitResult* low = AsOnOneThread(searches, upper + 1, repeats, cut);
    for (const LimitResult* side : {up, low}) {
        if (!side) continue;
        WriteLines(side->bracketLines);
        if (side->below && (!below || side->below->chi < below->chi)) below = side->below;
    }
    if (up) {
        out.upper = up->limit;
        out.upperUnfinished = up->halted;
        WriteBisection(*up, name, +1);
    }
    if (low) {
        out.lower = low->limit;
        out.lowerUnfinished = low->halted;
        WriteBisection(*low, name, -1);
    }
    PrintIt(name + " = " + FormatForDisplay(best) + " [" + LimitText(out.lower, out.lowerUnfinished, -1) + "," +
            LimitText(out.upper, out.upperUnfinished, +1) + "]");
    return out.upperUnfinished || out.lowerUnfinished ? ParamEnd::Halted : ParamEnd::Done;
}

// The line that says a refit went below the best fit's chi-square: where,
// how low, the global parameters there, and that the limits were measured
// from the fit that was made.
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
    // Each fit row's own, as the report's columns name them: the globals
    // alone, with the rows' values of the fit, start another valley.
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

// The tick box and name index of element p of the fit's parameter vector
// (global parameter k + 1; negative for a per-set parameter).
int ChoiceIndex(const FitProblem& problem, int p) { return p - problem.numSets * problem.parPerSet - 1; }

// Whether element p of the fit's parameter vector is searched: a global
// parameter that was free in the fit, its box ticked.
bool Searched(const ConfidenceChoices& choices, const FitProblem& problem, int p)
{
    const int k = ChoiceIndex(problem, p);
    return k >= 0 && k < kConfNameCount && p <= problem.ia.ubound() && problem.ia(p) != 0 &&
           choices.ticked[static_cast<std::size_t>(k)];
}

// The searches of the parameters searched and their report lines, in the
// order of the parameter vector: Halted when the calculation was halted.
// What the refits wrote again and again is counted at its end, however it
// ends.
ParamEnd SearchAndReport(const ConfidenceChoices& choices, const SearchFit& fit, double chisqMin, double ratio,
                         const RefitFn& refit, int threads, std::vector<ConfidenceLimits>& results)
{
    const int n = static_cast<int>(fit.a.ubound());
    std::vector<ConfidenceSearches::Job> jobs;
    for (int p = 1; p <= n; ++p) {
        if (Searched(choices, fit.problem, p)) {
            const std::string& name = choices.names[static_cast<std::size_t>(ChoiceIndex(fit.problem, p))];
            jobs.push_back({p, +1, name});
            jobs.push_back({p, -1, name});
        }
    }
    LogRepeats repeats;
    struct CountsAtEnd {
        LogRepeats& repeats;
        ~CountsAtEnd()
        {
            try {
                repeats.WriteCounts();
            } catch (...) {
                // The log could not take the text; an error already on its
                // way must not be replaced by this one.
            }
        }
    } counts{repeats};
    ConfidenceSearches searches(fit, std::move(jobs), chisqMin, ratio, refit, threads, repeats);
    int upper = 0;  // the search of the next parameter's upper side
    bool halted = false, cut = false;
    std::optional<Trial> below;  // the lowest refit below the fit, of any side
    int belowHeld = 0;
    for (int p = 1; p <= n; ++p) {
        if (!Searched(choices, fit.problem, p)) continue;
        const std::string& name = choices.names[static_cast<std::size_t>(ChoiceIndex(fit.problem, p))];
        results.emplace_back();
        const double before = below ? below->chi : 0.0;
        if (OneParameter(searches, upper, p, name, fit.a(p), repeats, cut, results.back(), below) ==
            ParamEnd::Halted)
            halted = true;
        if (below && below->chi != before) belowHeld = p;
        upper += 2;
    }
    if (below) PrintIt(BelowTheFitLine(fit, choices, *below, belowHeld));
    // Or halted after the last search.
    return halted || !gFitRunning ? ParamEnd::Halted : ParamEnd::Done;
}

ConfidenceEnd Run(const ConfidenceChoices& choices, const RefitFn& refit, int threads,
                  std::vector<ConfidenceLimits>& results)
{
    gFitRunning = true;
    DoEvents();
    DoEvents();
    SetLogStatus(kHaltStatus);

    // The best fit, the last fit as it completed, of which every side of
    // every parameter searches on a copy of its own.
    const SearchFit fit = SearchFitOf(*TheLastFit());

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
    if (SearchAndReport(choices, fit, chisqMin, ratio, refit, threads, results) == ParamEnd::Halted) {
        WriteHaltBlock();
        return ConfidenceEnd::Halted;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    PrintIt(kCrLf + std::string("CalcCI Time: ") + Format(elapsed.count(), "###.#0 secs") + kCrLf);
    return ConfidenceEnd::Done;
}

}  // namespace

RefitMade MakeRefitAhead(const SearchFit& held, const RefitStart& start, const RefitFn& refit)
{
    RefitMade made;
    LogCapture capture(made.lines);
    SearchFit fit;
    // Whatever it raises (running out of memory for its copy too) is the
    // search's to raise when it takes the refit, never this thread's.
    try {
        fit = held;
        fit.a = start.a;
        fit.giveUpAbove = start.goal;
        fit.giveUpWhere = start.giveUpWhere;
        refit(fit, made.iterations);
    } catch (...) {
        made.error = std::current_exception();
    }
    made.a = std::move(fit.a);
    made.chiSq = fit.chiSq;
    return made;
}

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
        dialogs().MsgBox(why, mb::OKOnly | mb::Exclamation, kRefusalTitle);
        return ConfidenceEnd::Refused;
    }
    FitBusyScope busy;
    BusyPointer hourglass;
    SearchRun run;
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
    // The fit loop in rounds of kRefitRound iterations, each round a fresh
    // start from where the last one ended. A refit may approach its minimum
    // only as some parameters run off without end (a pure n-mer as ln K grows
    // and ln c falls): its steps are accepted and rejected in turn, and the
    // stop rule never holds. Once a whole round has lowered chi-square by
    // less than the stop rule's tolerance for one step, the refit has reached
    // its chi-square all the same.
    // Its rejected trials need no curvature sums: the refit reports no
    // unevaluable steps.
    fit.lm.sumsOnlyWhereLower = true;
    fit.lm.startDamping = kStartDamping;
    struct Restore {
        MrqState& lm;
        ~Restore() { lm.startDamping = kStartDamping; }
    } restore{fit.lm};
    int total = 0;
    double before = 0.0;
    // Within a round, a refit with a goal is looked at every kGiveUpCheck
    // iterations (FitTrail::goOn, which leaves its steps as they are): it is
    // given up where its giveUpWhere says so (its pace is judged only at a
    // round's end: a refit from afar may crawl for a while before it drops).
    bool gaveUp = false;
    for (int round = 1;; ++round) {
        int it = 0;
        if (round > 1) fit.lm.startDamping = std::clamp(fit.lm.damping, kMinDamping, kStartDamping);
        FitTrail trail;
        trail.goOn = [&](const FitTrail& t, const Array<double>& a, double chi) {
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
            if (total >= kMaxRefitIterations) throw FitNotConverged(total, reached);
            // Out of reach even at kGiveUpPace times this round's pace.
            const double rounds = static_cast<double>(kMaxRefitIterations - total) / kRefitRound;
            if (round > 1 && fit.giveUpAbove > 0.0 &&
                reached - kGiveUpPace * (before - reached) * rounds > fit.giveUpAbove)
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
