// Confidence limits of the global parameters of the last fit, by the
// F-statistic criterion.
//
// The limit of a parameter on one side is the value x at which the chi-square
// profile (the lowest chi-square of a refit with the parameter held at x and
// every other free parameter refitted) reaches chisqMin * ratio, where ratio
// is a variance ratio from the F distribution at the chosen confidence level:
//   F(NDF, NDF, P)                    or
//   1 + (Nparm / NDF) * F(Nparm, NDF, P),
// Nparm the number of free parameters of the fit, NDF = points - Nparm.
// BRACKETCI steps away from the best value until the criterion is passed;
// RTBIS narrows the step by bisection to 3e-5 of the trial value.
//
// One refit alone does not decide a trial value: started from the best fit,
// far enough out it may run into another valley or away, and report a
// chi-square far above the profile's. Every trial value is refitted from the
// solution of the nearest trial already refitted on that side (the profile
// followed step by step; the first from the best fit). A chi-square inside
// the criterion shows the trial inside, whatever basin the refit found: the
// profile lies at or below it. Where the continued refit looks suspect (it
// fails, passes the criterion, rises by more than the criterion's margin
// from the inside neighbour's chi-square or falls below it), the trial is
// refitted from the best fit with the parameter moved to it too, and the
// lower chi-square counts. Before a trial counts as outside, its inside
// neighbour, if continued refits alone reached it, is refitted from the best
// fit too: where that lies lower, the continued refits followed a basin
// above the profile, and the trial is refitted once more from there; where
// the nearest trial lies outside, the trial is followed from the inside
// neighbour too. The first few trials that would count as outside are
// refitted besides from the best fit with each other association constant
// moved far either way and each other molar mass made four times and a
// quarter as large (SpreadStarts): a fit of several species may have a
// second basin, other species doing the work, that lies below the best
// fit's over part of the profile and that no refit along the profile or
// from the best fit enters. Where the two disagree, or the
// chi-square jumps by more than the criterion from the inside neighbour's,
// or one start fails where another converges, the trial is refitted once more
// from the inside neighbour's solution, walked there in steps that shrink
// where the profile jumps. So is a trial whose chi-square falls below the
// inside neighbour's: the profile between them passes a barrier, which may
// pass the criterion; where the walk, in short steps, finds it so, the
// side's bracket ends there. The middle of a bracketing step longer than
// twice the way out to it is refitted too, and where it lies higher than
// both ends the barrier's top is climbed to: the first value that passes
// the criterion is the bracketing's next trial. A trial that would count as
// outside with a trial inside beyond it is followed back from that trial
// too: the rise the refits from the best fit's side met may belong to their
// basin alone. A trial refitted outside before a lower basin
// was found is taken up again: where a midpoint of the bisection comes
// inside beyond a trial outside, that trial is refitted from the midpoint's
// solution and from the bisection's inside end, and where it stays outside
// from both the midpoint lies in an island beyond
// the first crossing, which the bisection then looks for short of that
// trial; where the bisection narrows down to a jump of the chi-square
// between its ends, the outer end is refitted from the inner one's solution,
// and where it comes inside the search goes on beyond it (bisecting on, or
// stepping on beyond the bracket's end). A refit that gives up unconverged
// has still reached its chi-square: inside the criterion, that shows the
// trial inside.
// A trial whose every start fails (a refit that does not converge within
// kMaxRefitIterations, or whose model values cannot be computed) is neither
// inside nor outside: the search narrows the interval between the last trial
// inside and it. A side is reported as not found only where the profile stays
// under the criterion over the whole search range ("Root must be bracketed
// for bisection."): the bracketing ran out of trials or of the double range,
// the profile levelled off (two growing steps that left its chi-square as it
// was), the refits beyond a level step end apart from start to start, or
// the chi-square of the
// lowest refit that passes the criterion is rounding more than the refit's
// stop rule can tell from a step (a line says where); or where the refits
// fail from every start (the model cannot be computed there, or they do not
// converge) up to the last value inside (a line says where): a wall met
// beyond the last trial inside is bisected back towards it, and near a wall
// where the model overflows a chi-square that passes the criterion while
// rounding moves it counts as the wall, not as a crossing. Never as a limit
// equal to the best value.
// A refit that reaches a chi-square below the best fit's by more than a
// report shows (StopRule::kRelativeTolerance) shows that the fit did not end
// at its lowest minimum: the report says so once, after the limits, with
// that refit's values (LimitResult::below); the limits stay those measured
// from the fit that was made.
//
// Each side of each parameter is one self-contained search (LimitSearch) on
// its own copy of the fit: it returns its limit and its log lines, and shares
// nothing with another search (gCurProc is each thread's own, and only the
// user-interface thread pumps events), so the searches may run side by side
// (fit/confidence_searches.h). The
// fit's result in the shared state (gA, gIA, gChiSq, gCovar, gCovarSingular)
// is never written.
//
// Plain C++: the confidence-interval window fills ConfidenceChoices and calls
// CalcConfidenceIntervals; the results go to the log.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/array.h"
#include "engine/fit_problem.h"
#include "engine/levenberg_marquardt.h"
#include "fit/last_fit.h"

namespace kv {

// Report names m_ParamNames run 0..10; a model has at most 5 global parameters.
inline constexpr int kConfNameCount = 11;

// What the confidence-interval window hands to the calculation.
struct ConfidenceChoices {
    // Confidence level in percent (the percent box), 50 < percent < 100.
    double percent = 95.46;
    // Criterion: true for F(NDF,NDF,P) (optVRmethod 0), false for
    // 1 + (Nparm/NDF)*F(Nparm,NDF,P) (optVRmethod 1).
    bool sameDegreesRatio = true;
    // ticked[k-1]: global parameter k was ticked (chkParam(k-1)).
    std::array<bool, kConfNameCount> ticked{};
    // names[k-1]: report name of global parameter k (m_ParamNames(k-1)).
    std::array<std::string, kConfNameCount> names;
};

// The refit's rounds and bound (SearchRefit, below).
inline constexpr int kRefitRound = 200;
inline constexpr int kMaxRefitIterations = 2000;
// A refit from afar may crawl for a round or two before it drops: one of the
// test fits' went from 4.5 to 4.3 times its goal over its second round, then
// below the goal within three more.
inline constexpr double kGiveUpPace = 4.0;

// What the search refits: the problem of the last fit (its free flags
// included), the parameter vector, chi-square and covariance, and the
// Levenberg-Marquardt state of the refit. Taken from the last fit
// (fit/last_fit.h) when the search starts; only the search changes it.
struct SearchFit {
    FitProblem problem;
    Array<double> a;
    double chiSq = 0.0;
    Array2<double> covar;
    MrqState lm;
    // Where a refit counts only if it ends at or below this chi-square (0:
    // anywhere), SearchRefit gives it up after a round once it could not get
    // there even if it went on lowering chi-square kGiveUpPace times as fast
    // as over that round for the rest of its iterations.
    double giveUpAbove = 0.0;
};

// The last fit as the search starts from it.
SearchFit SearchFitOf(const LastFit& last);

// One refit of `fit` with its current free flags (iterations 0 when the halt
// flag was cleared during the refit). It may raise FitNotConverged
// (fit_loop.h) to give up on the refit, and an arithmetic RuntimeError
// (core/checked.h) where the model values cannot be computed: the search
// counts either as a failed start.
using RefitFn = std::function<void(SearchFit& fit, int& iterations)>;

// The calculation's own refit: FitData, in rounds of kRefitRound iterations;
// a round that lowers chi-square by less than the fit loop's tolerance for
// one step (StopRule) ends it as converged, with the chi-square of its
// parameters and no covariance. Given up (FitNotConverged) after
// kMaxRefitIterations, or earlier by the fit's giveUpAbove.
void SearchRefit(SearchFit& fit, int& iterations);

// A refit made for a search on another thread: what the refit left in the
// fit's parameters and chi-square, its iteration count, the error it raised
// (none when it returned) and the lines it wrote, for the search to take in
// place of making it.
struct RefitMade {
    Array<double> a;
    double chiSq = 0.0;
    int iterations = 0;
    std::exception_ptr error;
    std::vector<std::string> lines;
};

// Refits of one search made ahead, on threads that would otherwise wait. The
// refit from the best fit with the held parameter moved to x is the same
// whichever thread makes it and whenever (a refit reads nothing but its fit),
// so the search that takes it goes on exactly as if it had made it itself.
class RefitsAhead {
public:
    virtual ~RefitsAhead() = default;
    // The search's fit with its parameter held, at the best fit: each refit
    // ahead starts from it with the parameter moved to its trial value.
    virtual void Start(const SearchFit& held) = 0;
    // The trial value the search evaluates now, and those it may evaluate
    // after it, the likeliest first, in place of those it foresaw before
    // (the others are dropped, and a refit of theirs being made stops).
    virtual void Foresee(double now, const std::vector<double>& next) = 0;
    // The refit from the best fit at x: made, or waited for while it is being
    // made; empty when none was begun (the search makes it itself).
    virtual std::optional<RefitMade> Take(double x) = 0;
    // Whether the refit from the best fit at x is being made now.
    virtual bool Making(double x) const = 0;
    // The threads the search's own refits may compute their curvature sums
    // on now (the same sums on any number, fit/fit_run.cpp): its share of
    // the calculation's threads, which would otherwise be idle
    // (fit/confidence_searches.h).
    virtual int SumThreads() const = 0;
};

// The refit of `held` (a search's fit, its parameter p held, at the best
// fit) with p moved to x, made ahead on the calling thread: what a search
// that takes it finds as if it had made it itself. Its lines are kept, not
// written.
RefitMade MakeRefitAhead(const SearchFit& held, int p, double x, const RefitFn& refit);

// A trial value refitted on one side, with the lowest chi-square its starts
// reached and the solution that reached it.
struct Trial {
    double x = 0.0;
    double chi = 0.0;
    Array<double> a;
    // Refitted from the best fit too (the best fit itself counts).
    bool fromBest = false;
};

// The search of one limit: one side (dir +1 upper, -1 lower) of parameter p
// (an index in fit.a), on its own copy of the fit, which holds the best fit
// on entry. It keeps the trials refitted on its side, the best fit first
// (x = its value, chi = chisqMin), and the log lines of its bracketing and of
// its bisection, for the caller to write.
class LimitSearch {
public:
    // ahead: where the refits from the best fit may have been made ahead
    // (none: the search makes every refit itself).
    LimitSearch(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                RefitsAhead* ahead = nullptr);

    int p() const { return p_; }
    int dir() const { return dir_; }
    double best() const { return best_(p_); }
    double chisqMin() const { return chisqMin_; }
    double ratio() const { return ratio_; }
    const std::vector<Trial>& trials() const { return trials_; }
    // The refits made (every start of every trial counts; a start refitted
    // before is not made again and does not count), and their iterations in
    // all.
    long refits() const { return refits_; }
    long iterations() const { return iterations_; }
    // A search whose refits have iterated this often in all ends where it
    // is, its limit not found: so the calculation ends in bounded time on
    // any fit, one whose every refit runs to kMaxRefitIterations included.
    // The searches of the tests' hard fits take some 26,000 at most.
    static constexpr long kMaxSearchIterations = 200000;

    std::vector<std::string> bracketLines, bisectionLines;

    // Exhausted: the search's refits have used up kMaxSearchIterations; no
    // refit was made.
    enum class End { Done, Halted, Failed, Exhausted };
    struct Outcome {
        End end = End::Done;
        double chi = 0.0;  // Done: the lowest chi-square of the starts
        std::string why;   // Failed: why the last start failed
        // Failed: every start failed because the model values could not be
        // computed (none gave up unconverged).
        bool uncomputable = false;
        // The first two starts (from the best fit and from the nearest
        // trial) converged to chi-squares apart.
        bool apart = false;
        double x = 0.0;  // the trial value (where the caller needs it)
        // Done: x was walked to from its inside neighbour (its chi-square
        // fell below the neighbour's by more than a step may rise, so the
        // profile between them rises and falls back) and the profile
        // followed there passed the criterion short of x, at this value.
        std::optional<double> crossedBefore;
    };
    // The trial value x refitted from its starts (see the top of this file)
    // and recorded as a trial when any start converged.
    Outcome Evaluate(double x);
    // A trial value x that passed the criterion refitted once more, from the
    // solution of the trial inside nearest to it between the best value and
    // x (or of the trial inside at `from`), followed there: x may have been
    // refitted in a basin above the profile's before the trials inside found
    // a lower one. x's trial keeps the lower chi-square.
    Outcome Reconsider(double x, std::optional<double> from = std::nullopt);
    // The trial that passed the criterion strictly between `inside` and x
    // nearest to `inside`; null where none.
    const Trial* OutsideBetween(double inside, double x) const;
    // The value of the trial inside the criterion beyond x nearest to it, up
    // to `to` (a trial value inside).
    double InsideBeyond(double x, double to) const;
    // Whether the chi-square `outer` lies further above `inner`, at the two
    // ends of a bisection narrowed down to 3e-5 of the value, than
    // kNarrowedJump of the criterion's margin: a profile that passes the
    // whole margin within a hundredth of its value rises less than that over
    // such an interval. Reconsidering an end that is no jump costs a refit
    // and changes nothing.
    static constexpr double kNarrowedJump = 0.01;
    bool Discontinuous(double outer, double inner) const
    {
        return outer - inner > kNarrowedJump * (ratio_ - 1.0) * chisqMin_;
    }
    // The first kSpreadTrials trials of the search that pass the criterion
    // from every other start are refitted from the spread starts too: the
    // bracketing's outer end and the bisection's first outside midpoints,
    // which lie far from the trials inside. Nearer the crossing, a trial
    // that passes the criterion is followed from its inside neighbour too,
    // which carries any lower basin found so far.
    static constexpr int kSpreadTrials = 3;
    // Starts away from the basin the refits follow: the best fit with one
    // free constant (ln K) other than the held parameter moved by
    // kSpreadLnK either way. A fit of several species may have a second
    // minimum with other species doing the work (a strong complex of
    // lighter components, say), which the profile follows over part of its
    // range below the basin of the best fit; refits from the best fit or
    // along that basin never leave it.
    //
    // Starts as well: the best fit with one free molar mass other than the
    // held parameter made kSpreadMass times and 1 / kSpreadMass times as
    // large. In such a minimum a species' mass may have all but vanished
    // (its term all but level across the cell) or grown to take another's
    // part.
    //
    // A refit from a spread start probes for a basin below the criterion:
    // it is given up once it could no longer get there (SearchFit::
    // giveUpAbove), and the spread starts of a search stop once their refits
    // have iterated as often as its other refits.
    static constexpr double kSpreadLnK = 2.5;
    static constexpr double kSpreadMass = 4.0;
    std::vector<Array<double>> SpreadStarts() const;
    // Where trading A and B leaves every point's value as it was (A + B <>
    // AB without mass conservation), the best fit so traded: a minimum as
    // deep as the best fit, where each molar mass takes the other's value.
    std::optional<Array<double>> TradedBest() const;
    // The trial value the search evaluates next, and those it may evaluate
    // after it, the likeliest first: the refits from the best fit at those
    // the trials so far put beyond the crossing (where the search mostly
    // needs them) may be made ahead. Changes nothing the search finds.
    void Foresee(double now, const std::vector<double>& next);
    // Whether refits may be made ahead for this search: only then is
    // foreseeing worth its work.
    bool Foresees() const { return ahead_ != nullptr; }
    // Where the profile crosses the criterion, drawn straight between the
    // outermost trial inside it and the nearest trial outside beyond that;
    // empty without such a pair.
    std::optional<double> CrossingEstimate() const;
    // Whether a chi-square passes the criterion (exceeds chisqMin * ratio).
    bool Outside(double chi) const;
    // How far the chi-square of the model at parameters `a` moves, as a
    // fraction of itself, when every parameter moves by kNudge of its value
    // (the larger of two such moves; 0 where it cannot be computed there).
    // So small a move changes a faithfully computed chi-square only in its
    // last digits, by about 1e-12 of it; where the model's terms all but
    // cancel, the rounding of each term is what moves it.
    static constexpr double kNudge = 1e-13;
    double ChiScatter(const Array<double>& a) const;
    // Whether the chi-square of the model at parameters `a` stays the same
    // to the last bit when the held value moves outward by kInertMove of
    // its magnitude (of 1 at least): where a constant's species has
    // underflowed to nothing, for one, the held value no longer matters.
    static constexpr double kInertMove = 1e-3;
    bool HeldInert(const Array<double>& a) const;

private:
    enum class StartEnd { Done, Halted, Failed, Uncomputable };
    // fromBest: the start is the best fit, whose refit may have been made
    // ahead.
    StartEnd RefitFrom(const Array<double>& from, double x, double& chi, Array<double>& solution, std::string& why,
                       bool fromBest = false);
    // Follows the profile from `from` to x: each refit starts from the last
    // one's solution drawn along the profile, the step halved where a refit
    // fails or its chi-square jumps (Jumps) and doubled after one that
    // holds; it ends at x (Reached), where the profile it follows has passed
    // the criterion (Crossed), or after too many refits or halvings in a row
    // (Stuck). `reached` receives every refit at x that converged. The
    // refits on the way are kept as trials. The first step is `share` of the
    // way to x. A step into another basin (Apart), or an outward one over
    // which the profile falls (going out, it falls only past a peak) or
    // bends down (the line through the walk's last two points passes the
    // criterion by the step's end, the refit there does not), holds only
    // where no barrier lies between its ends (ClimbBetween: its middle, and
    // where the profile fell by more than a step may rise or bent down, the
    // climb to a peak anywhere between): a barrier may pass the criterion.
    // The walk's next step ends where the barrier was found, and no later
    // step goes past it.
    // A step short of x at least as far on the same side as one that could
    // not be made to hold from the same point (the same trial, value and
    // chi-square, reached from the same point before it) is not refitted
    // again: it is halved at once, as that refit's end halved it. Where the
    // profile beyond a trial rises away from it, every walk from it to a
    // value out there would otherwise refit the same far steps in vain (the
    // bisection's midpoints beyond a limit all walk from the last trial
    // inside).
    enum class WalkEnd { Halted, Reached, Crossed, Stuck };
    WalkEnd Walk(const Trial& from, double x, double share,
                 const std::function<void(double, const Array<double>&)>& reached);
    struct FailedStep {
        double fromX, fromChi, beforeX, to;  // beforeX: fromX where the walk started at `from`
    };
    bool FailedBefore(const Trial& at, double beforeX, double target) const;
    // Whether a walk's step from `at` (`before` the walk's point before it,
    // if any) to target, refitted to chi and solution, crosses a barrier:
    // its middle is refitted, and where the profile fell or bent down over
    // the step (`fell`), the middles of the halves about the highest point
    // so far too, kBarrierDepth rounds in all. A barrier is a refit that did not
    // end or rose more than kBarrierRise of the criterion's margin above
    // both ends or passed the criterion; `barrier` is where it was made.
    enum class Climb { Level, Barrier, Halted };
    Climb ClimbBetween(const Trial& at, const Trial* before, double target, double chi, const Array<double>& solution,
                       bool fell, double& barrier);
    // The trial inside the criterion beyond x (seen from the best value)
    // nearest to it, short of `to` where given; null where none.
    const Trial* InsideTrialBeyond(double x, std::optional<double> to = std::nullopt) const;
    // The first step of a walk across a barrier (Evaluate): short enough
    // that the walk climbs it rather than stepping over it.
    static constexpr double kBarrierStep = 1.0 / 16.0;
    // Whether chi lies further above `from` than one step along the profile
    // may rise: kStepRise of the criterion's margin, chisqMin * (ratio - 1).
    // A step that rises by more may have left the profile for another
    // minimum above it (with the whole margin a single step could pass from
    // a plateau under the criterion into such a minimum just over it).
    static constexpr double kStepRise = 0.25;
    bool Jumps(double chi, double from) const;
    double ChiAt(const Array<double>& v) const;
    const Trial* Nearest(double x) const;
    // Whether a refit's chi-square at a trial value, next to the trial inside
    // the criterion nearest to it, calls for the refit from the best fit too.
    bool Suspect(double chi, const Trial& inside) const;
    // Whether the trials so far put x beyond the crossing.
    bool LikelyOutside(double x) const;
    // The continuation start at x from the nearest trial: its solution moved
    // along the line through it and the trial beyond it, where there is one.
    Array<double> Continued(const Trial& nearest, double x) const;
    static Array<double> Along(const Trial& at, const Trial& before, double x);
    const Trial& InsideNeighbour(double x) const;
    // Whether two solutions lie in different basins: a free global
    // parameter other than the held one further apart than half the larger
    // of its two values (a molar mass halved or changing sign, a constant
    // moved far).
    bool Apart(const Array<double>& a, const Array<double>& b) const;

    SearchFit fit_;
    Array<double> best_;
    std::optional<Array<double>> traded_;  // TradedBest(), once
    double chisqMin_, ratio_;
    int p_, dir_;
    RefitFn refit_;
    RefitsAhead* ahead_;
    std::vector<Trial> trials_;
    std::vector<FailedStep> failedSteps_;  // the walks' steps short of x that did not hold
    // The refits made, by their start (the parameters' bits, the held value
    // among them, and the goal's): how each ended.
    struct RefitRecord {
        StartEnd end = StartEnd::Failed;  // Failed: it gave up unconverged
        double chi = 0.0;
        Array<double> solution;
        std::string why;
    };
    std::map<std::vector<std::uint64_t>, RefitRecord> refitsMade_;
    long refits_ = 0;
    long iterations_ = 0;
    int gaveUp_ = 0;  // refits of the trial being evaluated that gave up unconverged
    int spreads_ = 0;  // trials refitted from the spread starts
    long spreadIterations_ = 0;  // of the refits from spread starts
};

// How the bracketing of one side ended.
struct BracketSide {
    // The criterion was passed at x (chi) or every start failed at x (failed,
    // why), with xInside the last trial inside the criterion.
    bool bracketed = false;
    bool failed = false;
    double x = 0.0;
    double chi = 0.0;
    double xInside = 0.0;
    double chiInside = 0.0;
    std::string why;
    bool halted = false;
    // The search used up its refits' iterations (a line says where).
    bool exhausted = false;
    // Where the bracketing stood at x: the factor of its next step and the
    // trials it had made, for a bracketing resumed beyond x.
    double f = 0.0;
    int trials = 0;
    // The bisection starts from xInside (chiInside), not from the best value.
    bool fromInside = false;
};

// Steps the parameter away from its best value a on the search's side, at
// most 30 trials: the first 0.003 * |a| away, each next step the last one's
// relative size f - 1 with f -> f^1.5 (f = 1.003 upward, 1.004 downward),
// until a trial passes the criterion or fails from every start. A side that
// does not pass the criterion within its trials, whose next trial value would
// leave the double range, whose profile has levelled off (a trial that fails
// beyond a level step included), whose first trial
// beyond a level step passes the criterion from starts that end apart (a line
// says so), whose first trial that passes the criterion does so with a
// chi-square that moves by more than the refit's stop rule (1e-6 of itself)
// as its parameters are nudged (ChiScatter; a line says so) or whose best
// value is exactly 0 (relative steps never move it) is returned not
// bracketed, with a line that says where it stopped and why. A search whose
// refits have used up kMaxSearchIterations stops there, with its line.
// Events are pumped before every trial. resume: a bracketing whose end x
// turned out inside the criterion after all (chi its chi-square now), which
// steps on beyond it as it would have.
BracketSide BRACKETCI(LimitSearch& search, const BracketSide* resume = nullptr);

struct Bisection {
    // The last trial value found inside the criterion; empty when the side
    // was not bracketed, the halt came during the first refit, or the
    // refits failed from every start up to the last value inside.
    std::optional<double> limit;
    bool halted = false;
    // The side was not bracketed: no refit was made, and the report says
    // so by the parameter's name.
    bool notBracketed = false;
    // Narrowed down to a limit whose outer end passed the criterion: that end
    // and the chi-squares at the two ends.
    std::optional<double> xOut;
    double chiOut = 0.0, chiIn = 0.0;
};

// Bisects the bracket of `side`: from the best value to a bracketing value
// that passed the criterion, or from the last trial inside to one that failed
// from every start; a midpoint whose every start fails narrows the interval
// as an outside one does; a midpoint inside beyond a trial that passed the
// criterion (and still passes it refitted from the midpoint's solution)
// narrows the interval to that trial. Stops at a relative width of 3e-5 of
// the trial value, or after 40 halvings ("too many bisections"). A side not
// bracketed
// is returned notBracketed and makes no refit; a side
// whose outer end still fails at the end writes where the refits fail. When
// no halving got inside the criterion the limit is the best value itself,
// which the report shows as not found.
Bisection RTBIS(LimitSearch& search, const BracketSide& side);

// The whole search of one limit, bracketing then bisection, on its own copy
// of the fit. An error raised in it (other than a refit's failure, which
// the search handles) ends it, with its line among the search's lines.
struct LimitResult {
    // Halted: the outermost value known inside the criterion (the limit lies
    // beyond it), if any but the best value.
    std::optional<double> limit;
    bool halted = false;
    bool notBracketed = false;
    std::vector<std::string> bracketLines, bisectionLines;
    long refits = 0;
    // The side's lowest refit where it lies below the best fit's chi-square
    // by more than a report shows (StopRule::kRelativeTolerance): the fit
    // did not end at its lowest minimum.
    std::optional<Trial> below;
};
LimitResult SearchLimit(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                        RefitsAhead* ahead = nullptr);

// Why a confidence calculation may not start now ("" when it may): a fit or
// calculation running, no completed fit (none yet, halted or failed), a
// singular covariance, or a parameter vector too short for the fit's model
// (all of the last fit, fit/last_fit.h).
std::string ConfidenceRefusal();

// Why "Calculate" with these choices has nothing to calculate ("" when it
// has): no ticked parameter was free in the last fit. The window asks before
// it closes, so that the user can tick one.
std::string NothingChosen(const ConfidenceChoices& choices);
// The title of the calculation's messages.
inline constexpr const char* kConfidenceTitle = "Confidence Intervals";

enum class ConfidenceEnd { Refused, Done, Halted, Error };

// The limits of one parameter as its report line shows them (empty: "not
// found"), in the stored units. A side whose search a halt ended before it
// finished, or kept from starting, is unfinished: it holds the outermost
// value known inside the criterion that its search had reached (the limit
// lies beyond), else nothing; either way no limit.
struct ConfidenceLimits {
    int p = 0;  // element of gA
    std::string name;
    double best = 0.0;
    std::optional<double> lower, upper;
    bool lowerUnfinished = false, upperUnfinished = false;
};

// The "Calculate" command: variance ratio lines (gFRatio), one line per
// ticked free global parameter, the time line; the halt and error blocks. The
// refits work on a SearchFit taken from the fit at the start, so gA, gIA,
// gChiSq, gCovar and gCovarSingular stay those of the fit. Whatever the
// ending, gFitRunning is False and the status text " " afterwards. A refusal
// (ConfidenceRefusal, or no ticked parameter that was free in the fit:
// NothingChosen) shows its message and changes nothing. A halted
// calculation still writes the line of every parameter searched, its sides
// not finished marked. With `limits`, it receives one entry per parameter
// searched (after a halt with what each side reached, its unfinished sides
// marked). A line the refits write
// again and again is written once in the calculation, and once more with
// its count at the calculation's end (before the halt or error block, or
// the time line).
// threads: how many of the searches (the sides of the parameters) run side by
// side (fit/confidence_searches.h); the limits and the lines are the same
// whatever the count. With more than one, `refit` is called on several
// threads at once, and for refits made ahead that no search takes: it must
// give the same result for the same fit whenever it is called.
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices, const RefitFn& refit,
                                      std::vector<ConfidenceLimits>* limits = nullptr, int threads = 1);

// The "Calculate" command as the program runs it: the calculation's own
// refit, SearchRefit, with the searches on the machine's threads.
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices);

}  // namespace kv
