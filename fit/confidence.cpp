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

constexpr int kMaxBracketRefits = 30;
constexpr int kMaxBisections = 40;
// How often a bisection narrowed down to a jump is taken up again beyond it.
constexpr int kReconsiderations = 4;
// A long step of the bracketing is halved this often at most in looking for a
// barrier, whose middle must lie this share of the criterion's margin above
// both ends to be looked into further.
constexpr int kBarrierDepth = 4;
constexpr double kBarrierRise = 0.25;
// Trial values foreseen: the bracketing's next few, and the bisection's
// midpoints this many halvings ahead (each halving doubles them).
constexpr int kBracketTrialsAhead = 6;
constexpr int kBisectionsAhead = 6;
constexpr std::size_t kMidpointsAhead = 16;
// An estimate of the crossing this near a midpoint, as a fraction of the
// half-width, tells nothing of the half the bisection keeps.
constexpr double kCrossingDoubt = 0.1;
// Bisection stops when the half-width is below this fraction of the trial value.
constexpr double kRelativeTolerance = 3e-5;
// Two starts of one trial that converge to chi-squares further apart than
// this fraction of the lower one found different minima: the refit's stop
// rule (1e-6 of chi-square per step, fit_loop.h) leaves converged refits of
// one minimum far closer.
constexpr double kStartsAgree = 1e-5;
// A walk from the inside neighbour to a trial value: at most this many
// refits, and at most this many halvings of its step in a row.
constexpr int kWalkRefits = 24;
constexpr int kWalkHalvings = 6;
// A profile whose chi-square rose over each of two bracketing steps by at
// most this fraction of its rise above the best fit has levelled off.
constexpr double kLevelled = 1e-3;
// One bracketing step that changed the chi-square by at most kLevelled of the
// criterion's margin, and by at most this fraction of its distance from the
// best fit's (above it, or below where the fit stopped on a slope that the
// profile runs on down), left the profile level for the moment. (The bound by
// the distance keeps the first small steps near the best value, where the
// profile is a parabola, from looking level: each changes it by a third or
// more of that distance.)
constexpr double kLevelStepShare = 0.1;
// A start drawn along the profile from two trials reaches at most this many
// times their distance beyond the nearer one.
constexpr double kAlongReach = 3.0;

// The chi-square the refits of a scope count only at or below
// (SearchFit::giveUpAbove; 0: anywhere), for the scope's length.
class RefitGoal {
public:
    RefitGoal(SearchFit& fit, double goal) : fit_(fit) { fit_.giveUpAbove = goal; }
    ~RefitGoal() { fit_.giveUpAbove = 0.0; }
    RefitGoal(const RefitGoal&) = delete;
    RefitGoal& operator=(const RefitGoal&) = delete;

private:
    SearchFit& fit_;
};

constexpr const char* kCrLf = "\r\n";
constexpr const char* kHaltStatus = "Click anywhere in log window to halt calculation.";
constexpr const char* kNotBracketed = "Root must be bracketed for bisection.";
constexpr const char* kNotFound = "not found";
constexpr const char* kNotFinished = "not finished";
constexpr const char* kInertWhy = "end where the held value no longer moves the model";
constexpr const char* kRefusalTitle = kConfidenceTitle;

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

// Climbs towards the top of a barrier between a and c, b the highest point
// between them so far: the middles of the two halves about the highest point
// are taken by at(middle, its neighbour on the left, on the right), which
// fills in the middle's chi-square, and the highest of them with its neighbours is
// the next interval, `rounds` rounds in all. False once `at` says to stop;
// true where the rounds ran out or the interval narrowed to the last bits.
template <class Point, class At>
bool ClimbRounds(Point a, Point b, Point c, int rounds, const At& at)
{
    for (int round = 0; round < rounds; ++round) {
        Point p[5] = {a, b, b, b, c};
        p[1].x = Mul(0.5, Add(a.x, b.x));
        p[3].x = Mul(0.5, Add(b.x, c.x));
        for (const int k : {1, 3}) {
            if (p[k].x == p[k - 1].x || p[k].x == p[k + 1].x) return true;
            if (!at(p[k], p[k - 1], p[k + 1])) return false;
        }
        int top = 1;
        for (const int k : {2, 3})
            if (p[k].chi > p[top].chi) top = k;
        a = p[top - 1];
        b = p[top];
        c = p[top + 1];
    }
    return true;
}

}  // namespace

LimitSearch::LimitSearch(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                         RefitsAhead* ahead)
    : fit_(std::move(fit)),
      best_(fit_.a),
      chisqMin_(chisqMin),
      ratio_(ratio),
      p_(p),
      dir_(dir),
      refit_(refit),
      ahead_(ahead)
{
    fit_.problem.ia(p) = 0;
    trials_.push_back({best_(p), chisqMin, best_, true});
    traded_ = TradedBest();
    if (ahead_) ahead_->Start(fit_);
}

void LimitSearch::Foresee(double now, const std::vector<double>& next)
{
    // The refit from the best fit is made only where the continued start
    // looks suspect, which is mostly where the trial passes the criterion:
    // only those are worth making ahead.
    // A trial that passes the criterion has its inside neighbour refitted
    // from the best fit too, where that has not been.
    std::vector<double> likely;
    const auto add = [&](double x) {
        if (!LikelyOutside(x)) return;
        for (const double v : {x, InsideNeighbour(x).x}) {
            if (std::find(likely.begin(), likely.end(), v) == likely.end() &&
                (v == x || !InsideNeighbour(x).fromBest))
                likely.push_back(v);
        }
    };
    add(now);
    for (const double x : next) add(x);
    ahead_->Foresee(now, likely);
}

bool LimitSearch::Outside(double chi) const { return CriterionPassed(chisqMin_, ratio_, chi); }

double LimitSearch::ChiAt(const Array<double>& v) const
{
    const FitProblem& pr = fit_.problem;
    double chi = 0.0;
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double d = pr.y(i) - ModelValue(pr, i, v);
        chi += d * d;
    }
    return chi;
}

bool LimitSearch::HeldInert(const Array<double>& a) const
{
    Array<double> moved = a;
    moved(p_) = a(p_) + dir_ * kInertMove * std::max(std::fabs(a(p_)), 1.0);
    try {
        return ChiAt(moved) == ChiAt(a);
    } catch (const RuntimeError&) {
        return false;  // no measure, no evidence
    }
}

double LimitSearch::ChiScatter(const Array<double>& a) const
{
    const auto chiAt = [&](const Array<double>& v) { return ChiAt(v); };
    try {
        const double chi = chiAt(a);
        double scatter = 0.0;
        // Every parameter up and down by turns, then the other way round.
        for (const double first : {1.0, -1.0}) {
            Array<double> nudged = a;
            double sign = first;
            for (long l = a.lbound(); l <= a.ubound(); ++l) {
                nudged(l) = a(l) * (1.0 + sign * kNudge);
                sign = -sign;
            }
            const double moved = std::fabs(chiAt(nudged) - chi) / chi;
            if (!std::isfinite(moved)) return 0.0;
            scatter = std::max(scatter, moved);
        }
        return scatter;
    } catch (const RuntimeError&) {
        return 0.0;  // no measure, no evidence
    }
}

LimitSearch::StartEnd LimitSearch::RefitFrom(const Array<double>& from, double x, double& chi, Array<double>& solution,
                                             std::string& why, bool fromBest)
{
    fit_.a = from;
    fit_.a(p_) = x;
    std::optional<RefitMade> made;
    if (fromBest && ahead_) made = ahead_->Take(x);
    // A refit is the same computation whenever it starts from the same
    // parameters towards the same goal: one made before is not made again.
    std::vector<std::uint64_t> key;
    if (!made) {
        key.reserve(static_cast<std::size_t>(fit_.a.ubound() - fit_.a.lbound() + 2));
        for (long l = fit_.a.lbound(); l <= fit_.a.ubound(); ++l) key.push_back(std::bit_cast<std::uint64_t>(fit_.a(l)));
        key.push_back(std::bit_cast<std::uint64_t>(fit_.giveUpAbove));
        if (const auto done = refitsMade_.find(key); done != refitsMade_.end()) {
            const RefitRecord& r = done->second;
            if (r.end == StartEnd::Done) {
                chi = r.chi;
                solution = r.solution;
            } else {
                why = r.why;
            }
            if (r.end == StartEnd::Failed) ++gaveUp_;  // it gave up, as then
            return r.end;
        }
    }
    // Kept for a later refit from the same start (a halt is not).
    const auto kept = [&](StartEnd end) {
        if (!key.empty() && end != StartEnd::Halted) {
            RefitRecord& r = refitsMade_[std::move(key)];
            r.end = end;
            if (end == StartEnd::Done) {
                r.chi = chi;
                r.solution = solution;
            } else {
                r.why = why;
            }
        }
        return end;
    };
    ++refits_;
    int iterations = 0;
    try {
        if (made) {
            // As the refit left it on the thread that made it.
            for (const std::string& line : made->lines) PrintIt(line);
            fit_.a = std::move(made->a);
            fit_.chiSq = made->chiSq;
            iterations = made->iterations;
            if (made->error) std::rethrow_exception(made->error);
        } else {
            if (ahead_) fit_.lm.threads = ahead_->SumThreads();
            refit_(fit_, iterations);
        }
        iterations_ += iterations;
    } catch (const FitNotConverged& e) {
        iterations_ += e.iterations();
        // Its chi-square is one the profile reaches at least: inside the
        // criterion, it shows x inside.
        if (e.chiSq() && !Outside(*e.chiSq())) {
            chi = *e.chiSq();
            solution = fit_.a;
            return kept(StartEnd::Done);
        }
        why = "did not converge within " + std::to_string(e.iterations()) + " iterations";
        ++gaveUp_;
        return kept(StartEnd::Failed);
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        why = "cannot be computed (" + e.description() + ")";
        return kept(StartEnd::Uncomputable);
    }
    if (iterations == 0) return StartEnd::Halted;
    chi = fit_.chiSq;
    solution = fit_.a;
    return kept(StartEnd::Done);
}

RefitMade MakeRefitAhead(const SearchFit& held, int p, double x, const RefitFn& refit)
{
    RefitMade made;
    LogCapture capture(made.lines);
    SearchFit fit;
    // Whatever it raises (running out of memory for its copy too) is the
    // search's to raise when it takes the refit, never this thread's.
    try {
        fit = held;
        fit.a(p) = x;
        refit(fit, made.iterations);
    } catch (...) {
        made.error = std::current_exception();
    }
    made.a = std::move(fit.a);
    made.chiSq = fit.chiSq;
    return made;
}

std::optional<double> LimitSearch::CrossingEstimate() const
{
    // The outermost trial inside the criterion and the nearest outside one
    // beyond it; the crossing drawn straight between them.
    const auto excess = [&](const Trial& t) { return t.chi / chisqMin_ - ratio_; };
    const Trial* inside = nullptr;
    for (const Trial& t : trials_) {
        if (!Outside(t.chi) && (!inside || dir_ * (t.x - inside->x) > 0.0)) inside = &t;
    }
    if (!inside) return std::nullopt;
    const Trial* outside = nullptr;
    for (const Trial& t : trials_) {
        if (Outside(t.chi) && dir_ * (t.x - inside->x) > 0.0 && (!outside || dir_ * (outside->x - t.x) > 0.0))
            outside = &t;
    }
    if (!outside) return std::nullopt;
    const double gi = excess(*inside), go = excess(*outside);
    const double x = inside->x + (outside->x - inside->x) * (-gi / (go - gi));
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

bool LimitSearch::Suspect(double chi, const Trial& inside) const
{
    // Outside, or risen by more than the criterion's margin from the inside
    // neighbour's; or fallen below it: going out from the best fit the
    // profile does not fall, so one of the two lies in a wrong basin.
    return Outside(chi) || chi - inside.chi > (ratio_ - 1.0) * chisqMin_ || inside.chi - chi > kStartsAgree * chi;
}

bool LimitSearch::LikelyOutside(double x) const
{
    if (const std::optional<double> crossing = CrossingEstimate()) return dir_ * (x - *crossing) > 0.0;
    // Before a trial has passed the criterion: the parabola through the best
    // fit and the outermost trial inside.
    const Trial& in = InsideNeighbour(dir_ * HUGE_VAL);
    const double rise = in.chi / chisqMin_ - 1.0;
    if (&in == &trials_.front() || !(rise > 0.0)) return false;
    const double reach = std::fabs(in.x - best_(p_)) * std::sqrt((ratio_ - 1.0) / rise);
    return dir_ * (x - best_(p_)) > reach;
}

const Trial* LimitSearch::Nearest(double x) const
{
    const Trial* nearest = &trials_.front();
    for (const Trial& t : trials_) {
        if (std::fabs(t.x - x) < std::fabs(nearest->x - x)) nearest = &t;
    }
    return nearest;
}

const Trial& LimitSearch::InsideNeighbour(double x) const
{
    // The trial inside the criterion nearest to x between the best value and
    // x; the best fit at least.
    const Trial* inside = &trials_.front();
    for (const Trial& t : trials_) {
        const double along = dir_ * (t.x - inside->x);
        if (along > 0.0 && dir_ * (x - t.x) > 0.0 && !Outside(t.chi)) inside = &t;
    }
    return *inside;
}

Array<double> LimitSearch::Along(const Trial& at, const Trial& before, double x)
{
    // Where the profile through `before` and `at` leads to at x, drawn
    // straight: a refit that changes ln K by much, say, must change ln c
    // with it, or its start cannot even be computed.
    Array<double> a = at.a;
    const double t = (x - at.x) / (at.x - before.x);
    // Far beyond the two points the line says little: the solution itself.
    if (!(std::fabs(t) <= kAlongReach)) return a;
    for (long l = a.lbound(); l <= a.ubound(); ++l) {
        const double v = at.a(l) + t * (at.a(l) - before.a(l));
        if (std::isfinite(v)) a(l) = v;
    }
    return a;
}

Array<double> LimitSearch::Continued(const Trial& nearest, double x) const
{
    // The trial beyond the nearest one, seen from x, nearest to it: with it,
    // the start follows the profile's slope.
    const Trial* beyond = nullptr;
    for (const Trial& t : trials_) {
        if ((t.x - nearest.x) * (x - nearest.x) < 0.0 &&
            (!beyond || std::fabs(t.x - nearest.x) < std::fabs(beyond->x - nearest.x)))
            beyond = &t;
    }
    return beyond ? Along(nearest, *beyond, x) : nearest.a;
}

LimitSearch::WalkEnd LimitSearch::Walk(const Trial& from, double x, double share,
                                       const std::function<void(double, const Array<double>&)>& reached)
{
    Trial at = from;
    std::optional<Trial> before;  // the walk's point before `at`, once it has one
    double h = share * (x - at.x);
    double chi = 0.0;
    Array<double> solution;
    std::string why;
    int halvings = 0;
    std::optional<double> barrierAt;  // a barrier found ahead, which no step goes past
    for (int n = 0; n < kWalkRefits && halvings <= kWalkHalvings; ++n) {
        double target = std::fabs(x - at.x) <= std::fabs(h) ? x : at.x + h;
        if (barrierAt && (*barrierAt - at.x) * (target - *barrierAt) > 0.0) target = *barrierAt;
        const double beforeX = before ? before->x : at.x;
        if (target != x && FailedBefore(at, beforeX, target)) {
            h *= 0.5;
            ++halvings;
            continue;
        }
        const Array<double> drawn = before ? Along(at, *before, target) : Continued(at, target);
        // A step short of x serves only if it holds: its refit is given up
        // once it could come down neither to where it would hold nor inside.
        const double holds = at.chi + kStepRise * (ratio_ - 1.0) * chisqMin_;
        const RefitGoal goal(fit_, target == x ? 0.0 : std::max(holds, chisqMin_ * ratio_));
        const StartEnd end = RefitFrom(drawn, target, chi, solution, why);
        if (end == StartEnd::Halted) return WalkEnd::Halted;
        bool held = end == StartEnd::Done && !Jumps(chi, at.chi);
        // Going out, the profile falls only past a peak between the two: its
        // middle is refitted, and where it fell by more than a step may rise,
        // the peak is climbed.
        const bool out = dir_ * (target - at.x) > 0.0;
        const bool fellOut = out && at.chi - chi > kLevelled * (ratio_ - 1.0) * chisqMin_;
        const bool fellFar = out && at.chi - chi > kStepRise * (ratio_ - 1.0) * chisqMin_;
        // Or it bends down, as over a peak: the line through the last two
        // points passes the criterion by target, the refit there does not.
        bool bent = false;
        if (before && out && at.chi > before->chi && !Outside(chi)) {
            const double line = at.chi + (at.chi - before->chi) * (target - at.x) / (at.x - before->x);
            bent = Outside(line);
        }
        if (held && (Apart(at.a, solution) || fellOut || bent)) {
            double barrier = target;
            const Climb c =
                ClimbBetween(at, before ? &*before : nullptr, target, chi, solution, fellFar || bent, barrier);
            if (c == Climb::Halted) return WalkEnd::Halted;
            if (c == Climb::Barrier) {
                // Up the barrier from here: the next step ends where it was
                // found.
                if (target == x) reached(chi, solution);
                if (target != x) failedSteps_.push_back({at.x, at.chi, beforeX, target});
                h = barrier - at.x;
                barrierAt = barrier;
                ++halvings;
                continue;
            }
        }
        if (end == StartEnd::Done && target == x) reached(chi, solution);
        if (held && target == x) return WalkEnd::Reached;
        if (!held) {
            if (target != x) failedSteps_.push_back({at.x, at.chi, beforeX, target});
            h *= 0.5;
            ++halvings;
            continue;
        }
        trials_.push_back({target, chi, solution});
        before = at;
        at = trials_.back();
        h *= 2.0;
        halvings = 0;
        if (Outside(chi)) return WalkEnd::Crossed;  // the profile, followed, has crossed before x
    }
    return WalkEnd::Stuck;
}

LimitSearch::Climb LimitSearch::ClimbBetween(const Trial& at, const Trial* before, double target, double chi,
                                             const Array<double>& solution, bool fell, double& barrier)
{
    struct Point {
        double x, chi;
        const Array<double>* a;
    };
    const double top = std::max(at.chi, chi) + kBarrierRise * (ratio_ - 1.0) * chisqMin_;
    const RefitGoal goal(fit_, top);
    std::vector<Array<double>> solutions;
    solutions.reserve(1 + 2 * (kBarrierDepth - 1));
    // The refit at xm from `start`: false where it rose over the barrier's
    // allowance or the criterion, or did not end.
    StartEnd end = StartEnd::Done;
    const auto under = [&](double xm, const Array<double>& start, double& c) {
        Array<double> s;
        std::string why;
        end = RefitFrom(start, xm, c, s, why);
        solutions.push_back(std::move(s));
        barrier = xm;
        return end == StartEnd::Done && c <= top && !Outside(c);
    };
    const double mid = 0.5 * (at.x + target);
    if (mid == at.x || mid == target) return Climb::Level;
    double midChi = 0.0;
    if (!under(mid, before ? Along(at, *before, mid) : Continued(at, mid), midChi))
        return end == StartEnd::Halted ? Climb::Halted : Climb::Barrier;
    if (!fell) return Climb::Level;
    // A fall: the peak may lie anywhere between, nearer one end than the
    // middle shows. The middles of the two halves about the highest point so
    // far are refitted, each from its higher neighbour's solution, on the
    // barrier's side.
    bool halted = false;
    const bool level = ClimbRounds(Point{at.x, at.chi, &at.a}, Point{mid, midChi, &solutions.back()},
                                   Point{target, chi, &solution}, kBarrierDepth - 1,
                                   [&](Point& m, const Point& left, const Point& right) {
                                       const Point& higher = left.chi >= right.chi ? left : right;
                                       if (!under(m.x, *higher.a, m.chi)) {
                                           halted = end == StartEnd::Halted;
                                           return false;
                                       }
                                       m.a = &solutions.back();
                                       return true;
                                   });
    if (halted) return Climb::Halted;
    return level ? Climb::Level : Climb::Barrier;
}

namespace {

// Keeps the lower of what refits at one point have reached and (c, a).
void KeepLower(double c, const Array<double>& a, bool& any, double& chi, Array<double>& lowest)
{
    if (!any || c < chi) {
        chi = c;
        lowest = a;
    }
    any = true;
}

}  // namespace

bool LimitSearch::Apart(const Array<double>& a, const Array<double>& b) const
{
    for (int g = fit_.problem.numSets * fit_.problem.parPerSet + 1; g <= fit_.problem.ma; ++g) {
        if (g == p_ || fit_.problem.ia(g) == 0) continue;
        if (std::fabs(b(g) - a(g)) > 0.5 * std::max(std::fabs(a(g)), std::fabs(b(g)))) return true;
    }
    return false;
}

bool LimitSearch::FailedBefore(const Trial& at, double beforeX, double target) const
{
    for (const FailedStep& f : failedSteps_) {
        if (f.fromX == at.x && f.fromChi == at.chi && f.beforeX == beforeX && (f.to - at.x) * (target - at.x) > 0.0 &&
            std::fabs(f.to - at.x) <= std::fabs(target - at.x))
            return true;
    }
    return false;
}

bool LimitSearch::Jumps(double chi, double from) const { return chi - from > kStepRise * (ratio_ - 1.0) * chisqMin_; }

std::vector<Array<double>> LimitSearch::SpreadStarts() const
{
    std::vector<Array<double>> starts;
    const std::vector<std::string> names = GlobalParamNames(fit_.problem.model);
    const int b = fit_.problem.numSets * fit_.problem.parPerSet;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int g = b + static_cast<int>(k) + 1;
        if (g == p_ || g > fit_.problem.ma || fit_.problem.ia(g) == 0 || names[k].rfind("Ln", 0) != 0) continue;
        for (const double move : {kSpreadLnK, -kSpreadLnK}) {
            starts.push_back(best_);
            starts.back()(g) += move;
        }
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int g = b + static_cast<int>(k) + 1;
        if (g == p_ || g > fit_.problem.ma || fit_.problem.ia(g) == 0 || names[k].rfind("MW", 0) != 0) continue;
        for (const double factor : {kSpreadMass, 1.0 / kSpreadMass}) {
            starts.push_back(best_);
            starts.back()(g) = Mul(best_(g), factor);
        }
    }
    return starts;
}

std::optional<Array<double>> LimitSearch::TradedBest() const
{
    const FitProblem& pr = fit_.problem;
    if (pr.parPerSet != 3) return std::nullopt;
    const std::vector<std::string> names = GlobalParamNames(pr.model);
    const int b = pr.numSets * pr.parPerSet;
    int ga = 0, gb = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == "MWA") ga = b + static_cast<int>(k) + 1;
        if (names[k] == "MWB") gb = b + static_cast<int>(k) + 1;
    }
    if (ga == 0 || gb == 0 || (pr.ia(ga) == 0 && ga != p_) || (pr.ia(gb) == 0 && gb != p_)) return std::nullopt;
    // A and B trade masses; each set's reference concentrations trade too,
    // scaled so that each species' signal stays: eA·cA' = eB·cB and eB·cB' =
    // eA·cA, which keeps cA·cB, the complex's.
    Array<double> t = best_;
    std::swap(t(ga), t(gb));
    const int S = pr.numSets;
    try {
        for (int ds = 1; ds <= S; ++ds) {
            const double shift = std::log(Div(pr.extB(ds), pr.extA(ds)));
            t(S + ds) = best_(2 * S + ds) + shift;
            t(2 * S + ds) = best_(S + ds) - shift;
        }
        // A start of its own only where the trade is a symmetry of the fit.
        const double traded = ChiAt(t), best = ChiAt(best_);
        if (!(std::fabs(traded - best) <= kStartsAgree * best)) return std::nullopt;
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
    return t;
}

const Trial* LimitSearch::InsideTrialBeyond(double x, std::optional<double> to) const
{
    const Trial* nearest = nullptr;
    for (const Trial& t : trials_) {
        if (Outside(t.chi) || !(dir_ * (t.x - x) > 0.0) || (to && !(dir_ * (*to - t.x) > 0.0))) continue;
        if (!nearest || dir_ * (nearest->x - t.x) > 0.0) nearest = &t;
    }
    return nearest;
}

double LimitSearch::InsideBeyond(double x, double to) const
{
    const Trial* nearest = InsideTrialBeyond(x, to);
    return nearest ? nearest->x : to;
}

const Trial* LimitSearch::OutsideBetween(double inside, double x) const
{
    const Trial* nearest = nullptr;
    for (const Trial& t : trials_) {
        if (!Outside(t.chi) || !(dir_ * (t.x - inside) > 0.0 && dir_ * (x - t.x) > 0.0)) continue;
        if (!nearest || dir_ * (t.x - nearest->x) < 0.0) nearest = &t;
    }
    return nearest;
}

LimitSearch::Outcome LimitSearch::Reconsider(double x, std::optional<double> from)
{
    Outcome out;
    if (iterations_ >= kMaxSearchIterations) {
        out.end = End::Exhausted;
        return out;
    }
    const Trial* start = &InsideNeighbour(x);
    for (const Trial& t : trials_)
        if (from && t.x == *from && !Outside(t.chi)) start = &t;
    bool converged = false;
    Array<double> lowest;
    const WalkEnd walked = Walk(Trial(*start), x, 1.0,
                                [&](double c, const Array<double>& a) { KeepLower(c, a, converged, out.chi, lowest); });
    if (walked == WalkEnd::Halted) {
        out.end = End::Halted;
        return out;
    }
    if (!converged) {
        out.end = End::Failed;
        return out;
    }
    for (Trial& t : trials_) {
        if (t.x != x) continue;
        if (t.chi <= out.chi) {
            out.chi = t.chi;
        } else {
            t.chi = out.chi;
            t.a = std::move(lowest);
        }
        return out;
    }
    trials_.push_back({x, out.chi, std::move(lowest)});
    return out;
}

LimitSearch::Outcome LimitSearch::Evaluate(double x)
{
    Outcome out;
    if (iterations_ >= kMaxSearchIterations) {
        out.end = End::Exhausted;
        return out;
    }
    bool converged = false;
    Array<double> lowest;
    std::vector<double> chis;
    int failed = 0;
    gaveUp_ = 0;
    // One start at x, made.
    struct Start {
        StartEnd end = StartEnd::Failed;
        double chi = 0.0;
        Array<double> solution;
    };
    const auto refitFrom = [&](const Array<double>& from, bool fromBest) {
        Start s;
        s.end = RefitFrom(from, x, s.chi, s.solution, out.why, fromBest);
        return s;
    };
    // What a start reached counted; false on a halt.
    const auto counted = [&](Start& s) {
        if (s.end == StartEnd::Halted) return false;
        if (s.end == StartEnd::Failed || s.end == StartEnd::Uncomputable) ++failed;
        if (s.end == StartEnd::Done) {
            chis.push_back(s.chi);
            KeepLower(s.chi, s.solution, converged, out.chi, lowest);
        }
        return true;
    };
    const Trial& nearest = *Nearest(x);
    const Trial& inside = InsideNeighbour(x);
    const std::size_t insideAt = static_cast<std::size_t>(&inside - trials_.data());
    const bool fromNearest = &nearest != &trials_.front();
    const bool nearestInside = &nearest == &inside;
    bool halted = false, fromBest = !fromNearest;
    if (fromNearest) {
        // The profile followed from the nearest trial first: a chi-square
        // inside the criterion shows x inside whatever basin the refit found
        // (the profile lies at or below any refit's), so the refit from the
        // best fit, which guards against a start that followed a wrong
        // basin, is made only where the continued one looks suspect; and
        // there from the traded best fit too, where A and B can trade places.
        Start fromTrial = refitFrom(Continued(nearest, x), false);
        const bool suspect = fromTrial.end != StartEnd::Done || Suspect(fromTrial.chi, inside);
        const bool trialFailed = fromTrial.end == StartEnd::Failed || fromTrial.end == StartEnd::Uncomputable;
        const std::string whyFromTrial = out.why;
        halted = !counted(fromTrial);
        if (!halted && suspect) {
            fromBest = true;
            Start best = refitFrom(best_, true);
            halted = !counted(best);
            if (!halted && traded_) {
                Start t = refitFrom(*traded_, false);
                halted = !counted(t);
            }
            if (trialFailed) out.why = whyFromTrial;  // the nearest trial's reason, as ever
        }
    } else {
        Start fromBest = refitFrom(best_, true);
        halted = !counted(fromBest);
    }
    if (halted) {
        out.end = End::Halted;
        return out;
    }
    const double lo = chis.empty() ? 0.0 : *std::min_element(chis.begin(), chis.end());
    const double hi = chis.empty() ? 0.0 : *std::max_element(chis.begin(), chis.end());
    // Starts that end apart, or one converging where another fails.
    out.apart = chis.size() >= 2 && hi - lo > kStartsAgree * lo;
    const bool disagree = out.apart || (converged && failed > 0);
    const bool jump = converged && out.chi - inside.chi > (ratio_ - 1.0) * chisqMin_;
    // Fallen below the inside neighbour's by more than what a level profile
    // moves: going out from the best fit the profile does not fall unless it
    // has passed a peak between them, the barrier between two basins, which
    // may pass the criterion although both ends lie inside it. The walk from
    // the neighbour finds it.
    const bool fell = converged && fromNearest && inside.chi - out.chi > kLevelled * (ratio_ - 1.0) * chisqMin_;
    const bool walk = !converged || disagree || jump || fell;
    if (walk) {
        // Once more from the inside neighbour's solution, followed to x in
        // steps; the first of them halved where that solution has been a
        // start already, and short where only a barrier calls for the walk.
        const bool direct = &inside != &trials_.front() && &inside != &nearest;
        const double share = !converged || disagree || jump ? (direct ? 1.0 : 0.5) : kBarrierStep;
        const WalkEnd walked = Walk(Trial(inside), x, share, [&](double c, const Array<double>& a) {
            chis.push_back(c);
            KeepLower(c, a, converged, out.chi, lowest);
        });
        if (walked == WalkEnd::Halted) {
            out.end = End::Halted;
            return out;
        }
        if (walked == WalkEnd::Crossed && converged && !Outside(out.chi)) out.crossedBefore = trials_.back().x;
    }
    if (converged && Outside(out.chi) && !trials_[insideAt].fromBest) {
        // Before x counts as outside, its inside neighbour, reached by
        // continued refits alone, is refitted from the best fit too: where
        // that finds it lower, the refits followed a basin above the profile,
        // and x is refitted once more from the neighbour so found.
        Trial& in = trials_[insideAt];
        in.fromBest = true;
        double chi = 0.0;
        Array<double> solution;
        std::string why;
        const StartEnd end = RefitFrom(best_, in.x, chi, solution, why, true);
        if (end == StartEnd::Halted) {
            out.end = End::Halted;
            return out;
        }
        if (end == StartEnd::Done && in.chi - chi > kStartsAgree * chi) {
            in.chi = chi;
            in.a = std::move(solution);
            Start again = refitFrom(Continued(in, x), false);
            if (!counted(again)) {
                out.end = End::Halted;
                return out;
            }
        }
    }
    if (converged && Outside(out.chi) && !walk && !nearestInside) {
        // Continued from the nearest trial, an outside one, the refit stays
        // in that trial's basin: before x counts as outside, the profile is
        // followed to it from the inside side too.
        Start again = refitFrom(Continued(trials_[insideAt], x), false);
        if (!counted(again)) {
            out.end = End::Halted;
            return out;
        }
    }
    if (converged && Outside(out.chi)) {
        // A trial inside beyond x: the refits so far followed the profile
        // from the best fit's side, over a rise that may belong to their
        // basin alone. Followed back from the trial beyond, x may lie inside.
        if (const Trial* beyond = InsideTrialBeyond(x)) {
            const WalkEnd walked = Walk(Trial(*beyond), x, 1.0, [&](double c, const Array<double>& a) {
                chis.push_back(c);
                KeepLower(c, a, converged, out.chi, lowest);
            });
            if (walked == WalkEnd::Halted) {
                out.end = End::Halted;
                return out;
            }
        }
    }
    if (converged && Outside(out.chi) && spreads_ < kSpreadTrials) {
        ++spreads_;
        const RefitGoal goal(fit_, chisqMin_ * ratio_);
        for (const Array<double>& from : SpreadStarts()) {
            // Probing at most doubles what the search costs.
            if (spreadIterations_ > iterations_ - spreadIterations_) break;
            const long before = iterations_;
            Start s = refitFrom(from, false);
            spreadIterations_ += iterations_ - before;
            if (!counted(s)) {
                out.end = End::Halted;
                return out;
            }
        }
    }
    if (!converged) {
        out.end = End::Failed;
        out.uncomputable = gaveUp_ == 0;
        return out;
    }
    trials_.push_back({x, out.chi, std::move(lowest), fromBest});
    return out;
}

namespace {

// The line of a search that used up its refits' iterations at trial value x.
std::string Exhausted(const LimitSearch& search, double x, const std::string& known)
{
    return "The search of the " + std::string(SideName(search.dir())) + " limit stops before " +
           FormatForDisplay(x) + ": its " + std::to_string(search.refits()) + " refits took " +
           std::to_string(search.iterations()) + " iterations, its most; " + known + ". The " +
           SideName(search.dir()) + " limit is not found.";
}

// The bracketing's trial value after x, and the factor of the step after it.
void NextBracketTrial(double& x, double& f, int dir)
{
    x = Add(x, dir * Mul(std::fabs(x), Sub(f, 1.0)));
    f = Pow(f, 1.5);
}

// The bracketing's trial values after x (trial i of kMaxBracketRefits), as
// far as it may go within kBracketTrialsAhead.
std::vector<double> BracketTrialsAfter(double x, double f, int dir, int i)
{
    std::vector<double> xs;
    try {
        for (int k = i + 1; k <= kMaxBracketRefits && k <= i + kBracketTrialsAhead; ++k) {
            NextBracketTrial(x, f, dir);
            xs.push_back(x);
        }
    } catch (const RuntimeError&) {
        // beyond the double range: no further trials
    }
    return xs;
}

// Looks for a barrier that passes the criterion between the trials inside at
// `in` and `out` (chi-squares chiIn, chiOut): refits their middle, and where
// that lies inside but higher than both ends by more than kBarrierRise of the
// criterion's margin, climbs towards the barrier's top: the middles of the
// two halves about the highest value so far are refitted, and the highest of
// them with its neighbours is the next interval, `depth` rounds in all.
// Returns the first refit that passed the criterion or did not end (its x
// with it); none where every one came inside.
std::optional<LimitSearch::Outcome> BarrierBetween(LimitSearch& search, double in, double chiIn, double out,
                                                   double chiOut, int depth)
{
    struct Point {
        double x, chi;
    };
    const auto refit = [&](double x) {
        LimitSearch::Outcome o = search.Evaluate(x);
        o.x = x;
        return o;
    };
    const double mid = Mul(0.5, Add(in, out));
    if (mid == in || mid == out) return std::nullopt;
    const LimitSearch::Outcome m = refit(mid);
    if (m.end != LimitSearch::End::Done || search.Outside(m.chi)) return m;
    if (!(m.chi - std::max(chiIn, chiOut) > kBarrierRise * (search.ratio() - 1.0) * search.chisqMin()))
        return std::nullopt;
    std::optional<LimitSearch::Outcome> found;
    ClimbRounds(Point{in, chiIn}, Point{mid, m.chi}, Point{out, chiOut}, depth - 1,
                [&](Point& p, const Point&, const Point&) {
                    const LimitSearch::Outcome o = refit(p.x);
                    if (o.end != LimitSearch::End::Done || search.Outside(o.chi)) {
                        found = o;
                        return false;
                    }
                    p.chi = o.chi;
                    return true;
                });
    return found;
}

}  // namespace

BracketSide BRACKETCI(LimitSearch& search, const BracketSide* resume)
{
    BracketSide side;
    const double a = search.best();
    const int dir = search.dir();
    // Where the bracketing stopped below the criterion and why, for the log.
    const auto stopped = [&](const std::string& why) {
        search.bracketLines.push_back(why + ": the " + SideName(dir) + " limit is not searched further.");
        return side;
    };
    double x = 0.0, f = 0.0;
    int first = 1;
    if (resume) {
        x = resume->x;
        f = resume->f;
        first = resume->trials + 1;
        side.xInside = x;
        side.chiInside = resume->chi;
        try {
            NextBracketTrial(x, f, dir);
        } catch (const RuntimeError&) {
            return stopped("The trial value after " + FormatForDisplay(x) + " leaves the range of numbers");
        }
    } else {
        if (a == 0.0) return stopped("The best value is 0, which relative steps never move");
        const double step = Sub(1.003, 1.0);  // 0.0029999999999998916
        x = dir > 0 ? Add(a, Mul(std::fabs(a), step)) : Sub(a, Mul(std::fabs(a), step));
        f = dir > 0 ? 1.003 : 1.004;
        side.xInside = a;
        side.chiInside = search.chisqMin();
    }
    double previous = side.chiInside;
    double rises[2] = {0.0, 0.0};  // of chi-square over the last two steps
    for (int i = first; i <= kMaxBracketRefits; ++i) {
        DoEvents();
        if (search.Foresees()) search.Foresee(x, BracketTrialsAfter(x, f, dir, i));
        LimitSearch::Outcome o = search.Evaluate(x);
        if (o.end == LimitSearch::End::Done && !search.Outside(o.chi) && o.crossedBefore) {
            // The profile rises over the criterion between the last trial
            // inside and x and falls back: the side's first crossing lies
            // short of x, where the walk to x passed the criterion; that
            // value, refitted from its own starts, is the next trial.
            x = *o.crossedBefore;
            o = search.Evaluate(x);
        }
        // A step longer than the way out to where it starts, both ends inside:
        // a barrier between two basins may lie between them and pass the
        // criterion. The middle of such a step, and of its halves while the
        // middle lies higher than both ends, is refitted too; the first that
        // passes the criterion is the next trial.
        if (o.end == LimitSearch::End::Done && !search.Outside(o.chi) && i > 1 &&
            dir * (x - side.xInside) > 2.0 * dir * (side.xInside - a)) {
            if (const auto m = BarrierBetween(search, side.xInside, side.chiInside, x, o.chi, kBarrierDepth)) {
                x = m->x;
                o = *m;
            }
        }
        if (o.end == LimitSearch::End::Halted) {
            side.halted = true;
            return side;
        }
        if (o.end == LimitSearch::End::Exhausted) {
            search.bracketLines.push_back(Exhausted(search, x, "the profile stays under the criterion up to " +
                                                                   FormatForDisplay(side.xInside)));
            side.exhausted = true;
            return side;
        }
        side.x = x;
        side.f = f;
        side.trials = i;
        if (o.end == LimitSearch::End::Failed) {
            // Beyond a step that left the profile level, refits that fail
            // show where the model stops being computable, not a limit.
            if (i >= 3 && std::fabs(rises[1]) <= kLevelled * (previous - search.chisqMin()))
                return stopped("The refits at " + FormatForDisplay(x) + " " + o.why +
                               " from any start beyond a level profile");
            // A wall (the model cannot be computed this far out, or the
            // refits fail from every start) is no answer: the profile may
            // cross between the last trial inside and it, which the
            // bisection looks for.
            side.bracketed = side.failed = true;
            side.why = o.why;
            return side;
        }
        side.chi = o.chi;
        if (search.Outside(o.chi)) {
            // Beyond a step that left the profile level, a trial whose first
            // two starts end in chi-squares apart lies where the refits no
            // longer find their minimum: far out, as a fraction or a constant
            // runs off, the model tends to a limit in which terms all but
            // cancel (an incompetent species of alpha / (1 - alpha) -> -1
            // times the competent material), its values and derivatives lose
            // the precision of doubles, and refits end at chi-squares, some
            // "converged", that show no limit.
            const double margin = (search.ratio() - 1.0) * search.chisqMin();
            if (i >= 3 && o.apart &&
                std::fabs(rises[1]) <=
                    std::min(kLevelled * margin, kLevelStepShare * std::fabs(previous - search.chisqMin()))) {
                return stopped("The refits at " + FormatForDisplay(x) +
                               " end apart from start to start beyond a level profile");
            }
            // Beyond a level step, a trial whose model no longer changes as
            // the held value moves (its species' share has underflowed to
            // nothing, say) lies where the arithmetic, not the profile, has
            // left the criterion behind: a wall, which the bisection narrows
            // down to, finding any crossing short of it.
            if (i >= 3 && std::fabs(rises[1]) <= kLevelled * margin && search.HeldInert(search.trials().back().a)) {
                side.bracketed = side.failed = true;
                side.why = kInertWhy;
                return side;
            }
            // A chi-square that moves by more than the stop rule's tolerance
            // as the parameters are nudged by rounding's order is no longer
            // computed faithfully: the refits that reached it steered by
            // rounding, and passing the criterion there shows no limit.
            const double scatter = search.ChiScatter(search.trials().back().a);
            if (scatter > StopRule::kRelativeTolerance) {
                return stopped("The refits at " + FormatForDisplay(x) +
                               " lose the precision of double arithmetic (their chi-square moves by " +
                               FormatForDisplay(scatter) + " of itself as the parameters move by " +
                               FormatForDisplay(LimitSearch::kNudge) + " of theirs)");
            }
            side.bracketed = true;
            return side;
        }
        side.xInside = x;
        side.chiInside = o.chi;
        // Two steps, each larger than the last, that left the chi-square as
        // it was: the profile has levelled off below the criterion (the
        // species the parameter governs no longer changes the fit), and
        // what refits further out give is rounding.
        rises[0] = rises[1];
        rises[1] = o.chi - previous;
        previous = o.chi;
        if (i >= 3 && std::fabs(rises[0]) <= kLevelled * (o.chi - search.chisqMin()) &&
            std::fabs(rises[1]) <= kLevelled * (o.chi - search.chisqMin()))
            return stopped("The profile levels off below the criterion at " + FormatForDisplay(x));
        try {
            NextBracketTrial(x, f, dir);
        } catch (const RuntimeError&) {
            return stopped("The trial value after " + FormatForDisplay(x) + " leaves the range of numbers");
        }
    }
    return stopped("The profile stays under the criterion up to " + FormatForDisplay(side.xInside) + " after " +
                   std::to_string(kMaxBracketRefits) + " trials");
}

namespace {

// Whether the bisection ends after its midpoint xmid at half-width dx (a
// midpoint that hits the criterion exactly aside).
bool BisectionNarrowed(double dx, double xmid) { return std::fabs(Div(dx, xmid)) < kRelativeTolerance; }

// The midpoints the bisection may evaluate after xmid (halving j, half-width
// dx, from the inside end rtb), up to kBisectionsAhead halvings ahead, the
// likeliest first: at each midpoint the bisection keeps the half that holds
// the crossing, which `crossing` estimates; the midpoints are ordered by how
// many of the halvings on their way keep the half the estimate does not
// (half a count where the estimate lies within kCrossingDoubt of the
// interval from the midpoint), then by how far ahead they lie. At most
// kMidpointsAhead.
std::vector<double> MidpointsAfter(double rtb, double dx, double xmid, int j, std::optional<double> crossing)
{
    struct Node {
        double rtb, dx, xmid;
        double against;  // halvings on the way that kept the half the estimate does not
        int depth;
    };
    std::vector<Node> nodes;
    try {
        std::vector<Node> level{{rtb, dx, xmid, 0.0, 0}};
        for (int k = j + 1; k <= kMaxBisections && k <= j + kBisectionsAhead; ++k) {
            std::vector<Node> next;
            for (const Node& n : level) {
                if (BisectionNarrowed(n.dx, n.xmid)) continue;
                const double half = Mul(n.dx, 0.5);
                // Where the estimate puts the crossing: beyond xmid (the
                // midpoint inside), short of it, or too near it to tell.
                double beyond = 0.5;
                if (crossing) {
                    const double along = (*crossing - n.xmid) / n.dx;  // dx points outward
                    beyond = std::fabs(along) < kCrossingDoubt ? 0.5 : along > 0.0 ? 1.0 : 0.0;
                }
                next.push_back({n.xmid, half, Add(n.xmid, half), n.against + (1.0 - beyond), n.depth + 1});
                next.push_back({n.rtb, half, Add(n.rtb, half), n.against + beyond, n.depth + 1});
            }
            nodes.insert(nodes.end(), next.begin(), next.end());
            level = std::move(next);
        }
    } catch (const RuntimeError&) {
        // the midpoints so far
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& l, const Node& r) {
        return l.against != r.against ? l.against < r.against : l.depth < r.depth;
    });
    std::vector<double> xs;
    for (std::size_t k = 0; k < nodes.size() && k < kMidpointsAhead; ++k) xs.push_back(nodes[k].xmid);
    return xs;
}

// Whether the chi-square of the search's last trial moves by more than the
// refit's stop rule can tell from a step as its parameters are nudged: the
// refits that reached it steered by rounding.
bool LostPrecision(const LimitSearch& search)
{
    return search.ChiScatter(search.trials().back().a) > StopRule::kRelativeTolerance;
}

}  // namespace

Bisection RTBIS(LimitSearch& search, const BracketSide& side)
{
    Bisection out;
    std::vector<std::string>& lines = search.bisectionLines;
    if (side.exhausted) return out;  // its line says where and why
    const double chisqMin = search.chisqMin(), ratio = search.ratio();
    const double g1 = Sub(1.0, ratio);
    if (!side.bracketed || !(Single(g1) < 0.0f) ||
        (!side.failed && !(Single(Mul(g1, Sub(Div(side.chi, chisqMin), ratio))) < 0.0f))) {
        out.notBracketed = true;
        return out;
    }
    // rtb is the inside end; the outer end, dx beyond it, passed the
    // criterion or failed from every start.
    double rtb = side.failed || side.fromInside ? side.xInside : search.best();
    double chiIn = side.fromInside ? side.chiInside : chisqMin;
    double xOut = side.x, chiOut = side.chi;
    double dx = Sub(side.x, rtb);
    bool outerFailed = side.failed;
    double xFailed = side.x;
    std::string why = side.why;
    bool converged = false;
    for (int j = 1; j <= kMaxBisections && !converged; ++j) {
        dx = Mul(dx, 0.5);
        const double xmid = Add(rtb, dx);
        if (search.Foresees()) search.Foresee(xmid, MidpointsAfter(rtb, dx, xmid, j, search.CrossingEstimate()));
        const LimitSearch::Outcome o = search.Evaluate(xmid);
        if (o.end == LimitSearch::End::Halted) {
            out.halted = true;
            return out;
        }
        if (o.end == LimitSearch::End::Exhausted) {
            const double outer = Add(rtb, Mul(dx, 2.0));
            lines.push_back(Exhausted(search, xmid,
                                      "the limit lies between " + FormatForDisplay(std::min(rtb, outer)) + " and " +
                                          FormatForDisplay(std::max(rtb, outer))));
            out.limit.reset();
            return out;
        }
        double fmid = 1.0;
        if (o.end == LimitSearch::End::Failed) {
            outerFailed = true;
            xFailed = xmid;
            why = o.why;
        } else if (side.failed && search.Outside(o.chi) && search.HeldInert(search.trials().back().a)) {
            outerFailed = true;
            xFailed = xmid;
            why = kInertWhy;
        } else if (side.failed && search.Outside(o.chi) && LostPrecision(search)) {
            // Near a wall where the model overflows, refits lose their
            // precision before they fail: a chi-square that passes the
            // criterion there shows no crossing, only the wall's edge.
            outerFailed = true;
            xFailed = xmid;
            why = "lose the precision of double arithmetic";
        } else {
            fmid = Sub(Div(o.chi, chisqMin), ratio);
            // A trial between the inside end and a midpoint inside that passed
            // the criterion: refitted from the solution of the nearest trial
            // inside beyond it, it may come inside (it was refitted in a
            // basin above the profile's);
            // where it stays outside, the midpoint lies beyond a stretch
            // outside the criterion (in an island of a basin that dips back
            // inside), and the first crossing lies short of that trial.
            std::optional<double> before;
            for (int k = 0; k < kReconsiderations && Single(fmid) <= 0.0f; ++k) {
                const Trial* t = search.OutsideBetween(rtb, xmid);
                if (!t) break;
                const double xt = t->x, chit = t->chi;
                LimitSearch::Outcome again = search.Reconsider(xt, search.InsideBeyond(xt, xmid));
                if (again.end == LimitSearch::End::Halted) {
                    out.halted = true;
                    return out;
                }
                if (again.end == LimitSearch::End::Done && !search.Outside(again.chi)) continue;
                // Followed from the inside end too: the basin the bisection
                // narrows along may reach past the trial.
                again = search.Reconsider(xt);
                if (again.end == LimitSearch::End::Halted) {
                    out.halted = true;
                    return out;
                }
                if (again.end == LimitSearch::End::Done && !search.Outside(again.chi)) continue;
                before = xt;
                chiOut = again.end == LimitSearch::End::Done ? again.chi : chit;
                break;
            }
            if (before) {
                dx = Sub(*before, rtb);
                xOut = *before;
                outerFailed = false;
                out.limit = rtb;
                continue;
            }
            if (Single(fmid) <= 0.0f) {
                rtb = xmid;
                chiIn = o.chi;
            } else {
                outerFailed = false;
                xOut = xmid;
                chiOut = o.chi;
            }
        }
        out.limit = rtb;
        converged = BisectionNarrowed(dx, xmid) || fmid == 0.0;
    }
    if (!converged) lines.emplace_back("too many bisections");
    if (converged && !outerFailed && !side.failed) {
        out.xOut = xOut;
        out.chiOut = chiOut;
        out.chiIn = chiIn;
    }
    if (outerFailed) {
        lines.push_back("The refits at " + FormatForDisplay(xFailed) + " " + why + " from any start: the " +
                        SideName(search.dir()) + " limit is not found.");
        out.limit.reset();
    }
    return out;
}

LimitResult SearchLimit(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                        RefitsAhead* ahead)
{
    LimitSearch search(std::move(fit), chisqMin, ratio, p, dir, refit, ahead);
    LimitResult r;
    bool bisecting = false;
    try {
        BracketSide side = BRACKETCI(search);
        if (side.halted || !gFitRunning) {
            // The bracketing's last trial inside the criterion, short of the
            // limit (none where it had none beyond the best value).
            r.halted = true;
            if (side.xInside != search.best()) r.limit = side.xInside;
        } else {
            bisecting = true;
            Bisection b = RTBIS(search, side);
            // Narrowed down to a jump of the chi-square between its ends, the
            // bisection's outer end was refitted in a basin above the
            // profile's before the trials inside found a lower one: refitted
            // from there and found inside, it is no limit, and the search goes
            // on beyond it (bisecting on towards the bracketing's end, or
            // stepping on beyond that end).
            for (int k = 0; k < kReconsiderations && b.limit && b.xOut && !b.halted &&
                            search.Discontinuous(b.chiOut, b.chiIn);
                 ++k) {
                const LimitSearch::Outcome o = search.Reconsider(*b.xOut);
                if (o.end == LimitSearch::End::Halted) {
                    b.halted = true;
                    break;
                }
                if (o.end != LimitSearch::End::Done || search.Outside(o.chi)) break;
                BracketSide next = side;
                if (*b.xOut == side.x) {
                    BracketSide resume = side;
                    resume.chi = o.chi;
                    bisecting = false;
                    next = BRACKETCI(search, &resume);
                    if (next.halted) {
                        b.halted = true;
                        b.limit = next.xInside;
                        side = next;
                        break;
                    }
                    bisecting = true;
                } else {
                    next.xInside = *b.xOut;
                    next.chiInside = o.chi;
                }
                next.fromInside = true;
                side = next;
                b = RTBIS(search, side);
            }
            r.halted = b.halted;
            r.notBracketed = b.notBracketed;
            // Halted, the bisection may not yet have got as far out as the
            // bracketing's last trial inside.
            if (b.halted && (!b.limit || dir * (side.xInside - *b.limit) > 0.0)) b.limit = side.xInside;
            r.limit = ReportedLimit(b, search.best());
        }
    } catch (const RuntimeError& e) {
        (bisecting ? search.bisectionLines : search.bracketLines)
            .push_back("!Error# " + std::to_string(e.number()) + " :: " + e.description());
    }
    r.bracketLines = std::move(search.bracketLines);
    r.bisectionLines = std::move(search.bisectionLines);
    r.refits = search.refits();
    for (const Trial& t : search.trials()) {
        if (t.chi < chisqMin * (1.0 - StopRule::kRelativeTolerance) && (!r.below || t.chi < r.below->chi))
            r.below = t;
    }
    return r;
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
    for (int round = 1;; ++round) {
        int it = 0;
        if (round > 1) fit.lm.startDamping = std::clamp(fit.lm.damping, kMinDamping, kStartDamping);
        try {
            FitData(fit.problem, fit.a, fit.chiSq, fit.covar, fit.lm, it, kRefitRound);
            iterations = it == 0 ? 0 : total + it;
            return;
        } catch (const FitNotConverged& e) {
            total += e.iterations();
            const double reached = fit.lm.ochisq;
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
