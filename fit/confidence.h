// Confidence limits of the global parameters of the last fit. The limit on
// one side is the first value x, going out from the best value, at which the
// chi-square profile (the lowest chi-square of refits with the parameter held
// at x) passes chisqMin * ratio: ratio F(NDF, NDF, P) or 1 + (Nparm / NDF) *
// F(Nparm, NDF, P), Nparm the free parameters, NDF = points - Nparm.
//
// Each side is one walk along the profile (ProfileWalk). Each value is
// refitted from the last one's solution (the continuation) and from the
// lowest other basin found there; where a lower basin could matter, from a
// fixed set of starts too, each with the held value at x: the best fit; it
// with A and B traded where that leaves every point's value (A + B <> AB);
// it with each other free molar mass x4 and /4 and each other free ln K
// moved 2.5 either way; and where A and B trade, the lowest refit at x with
// one set's A and B traded, each set in turn (taken where it ends lower by
// kBasinGain of the margin). Where every start fails, the value is refitted
// from the line through the last two values' solutions too. The lowest of
// them is the profile at x.
// The fixed starts are refitted on the first step, where the continuation
// fails or passes the criterion, and where the side would end not found;
// where it has only risen by 0.4 of the margin chisqMin * (ratio - 1) since
// they were last refitted, all but the molar masses and ln K moved. Each is
// given up once it cannot come below the continuation or has come into its
// basin (SearchRefit), on an idle thread where there is one.
// A step that rises by more than a quarter of the margin is halved, and so
// is a long step into another basin or over which the profile fell; the
// next step moves the profile by about 0.15 of the margin (no longer after a
// jump halved). The walk stops at the first step that passes the criterion
// having risen by at most half the margin; regula falsi from its ends'
// solutions narrows the crossing to 3e-5 of the value. A rise no shortened
// step resolves is a jump.
//
// A side is "not found", with a line saying where and why, where the refits
// fail from every start however short the step (alpha 1, the isodesmic
// pole, an overflow), the held value no longer moves the model, the profile
// levels off or jumps, or the walk leaves the range of numbers or uses up
// its work (ProfileWalk's bounds); never as a limit equal to the best value.
// A refit that reaches a chi-square below the best fit's by more than a
// report shows (StopRule::kRelativeTolerance), wherever the walk made it,
// shows that the fit did not end at its lowest minimum: the report says so
// once, after the limits, with that refit's values (LimitResult::below);
// the limits stay those measured from the fit that was made.
//
// Each side works on its own copy of the fit and shares nothing with
// another, so the sides run side by side (fit/confidence_searches.h) with
// the same results on any number of threads. The fit's result in the shared
// state (gA, gIA, gChiSq, gCovar, gCovarSingular) is never written.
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
// A refit with a goal is looked at this often within a round (SearchFit::
// giveUpWhere).
inline constexpr int kGiveUpCheck = 50;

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
    // A refit with a goal is given up too at a look (kGiveUpCheck) where
    // this says so of its parameters and chi-square there (none: never):
    // the walk's other starts once they have come into the basin of the
    // lowest refit at their point.
    std::function<bool(const Array<double>& a, double chi)> giveUpWhere;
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
// A refit a search will make: from the parameters `a` (the held value
// among them) towards `goal` (SearchFit::giveUpAbove), given up where
// giveUpWhere says (it must read nothing the search changes).
struct RefitStart {
    Array<double> a;
    double goal = 0.0;
    std::function<bool(const Array<double>& a, double chi)> giveUpWhere;
};

class RefitsAhead {
public:
    virtual ~RefitsAhead() = default;
    // The search's fit with its parameter held, at the best fit: each refit
    // ahead is made on a copy of it with the start's parameters and goal.
    virtual void Start(const SearchFit& held) = 0;
    // The refits the search makes next, in its order, in place of any
    // queued before and not taken (those are dropped, and a refit of theirs
    // being made stops): threads that would otherwise wait make them. The
    // ids to take them by, in the same order.
    virtual std::vector<long> Queue(std::vector<RefitStart> starts) = 0;
    // Refit `id`: made, or waited for while it is being made; empty when
    // none was begun (the search makes it itself).
    virtual std::optional<RefitMade> Take(long id) = 0;
    // The threads the search's own refits may compute their curvature sums
    // on now (the same sums on any number, fit/fit_run.cpp): its share of
    // the calculation's threads, which would otherwise be idle
    // (fit/confidence_searches.h).
    virtual int SumThreads() const = 0;
};

// The refit of `held` (a search's fit, its parameter p held, at the best
// fit) from `start`, made ahead on the calling thread: what a search that
// takes it finds as if it had made it itself. Its lines are kept, not
// written.
RefitMade MakeRefitAhead(const SearchFit& held, const RefitStart& start, const RefitFn& refit);

// A value held and the lowest refit there.
struct Trial {
    double x = 0.0;
    double chi = 0.0;
    Array<double> a;
};

// The whole search of one limit, the walk and the narrowing of its crossing
// (ProfileWalk), on its own copy of the fit. An error raised in it (other
// than a refit's failure, which the walk handles) ends it, with its line
// among the search's lines.
struct LimitResult {
    // Halted in the bisection: the outermost value known inside the
    // criterion (the limit lies beyond it), if any but the best value;
    // halted on the walk, none (where the walk stood depends on the refits
    // made ahead on other threads).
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

// How far the chi-square at parameters `a` moves, as a fraction of itself,
// when every parameter moves by kChiNudge of its value (the larger of two
// such moves; 0 where it cannot be computed). So small a move changes a
// faithfully computed chi-square only in its last digits; where the model's
// terms all but cancel, the rounding of each term is what moves it.
inline constexpr double kChiNudge = 1e-13;
double ChiScatter(const FitProblem& problem, const Array<double>& a,
                  const std::function<double(const Array<double>&)>& chiAt);

// The walk of one side (dir +1 upper, -1 lower) of parameter p (an index in
// fit.a) on its own copy of the fit, which holds the best fit on entry: the
// rule at the top of this file.
class ProfileWalk {
public:
    ProfileWalk(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                RefitsAhead* ahead = nullptr);
    LimitResult Run();
    long refits() const { return refits_; }
    long iterations() const { return iterations_; }
    // The lowest refit of the side below the best fit's chi-square by more
    // than a report shows (LimitResult::below), whatever start it came from.
    const std::optional<Trial>& below() const { return below_; }
    // The refits made before the bisection began (all of them where it did
    // not).
    long refitsBeforeBisection() const { return refitsBeforeBisection_ >= 0 ? refitsBeforeBisection_ : refits_; }

    // What bounds a side's work: the range of numbers (a constant's
    // logarithm as far as the constant's square is a normal number, from
    // -354.2 to 354.9; any other value to 1e300), at most kMaxWalkPoints
    // values refitted on the walk (steps that are shortened and refitted
    // again count) and kMaxBisections midpoints, each from 3 + 2 x (the
    // other free global parameters) + (the data sets) starts at most, each
    // refit at most kMaxRefitIterations;
    // and before that the side ends, not found, once its refits have
    // iterated kMaxSideIterations times in all.
    static constexpr int kMaxWalkPoints = 120;
    static constexpr int kMaxBisections = 40;
    static constexpr long kMaxSideIterations = 100000;
    // Steps whose refits fail from every start are halved this often in
    // all; the next such step ends the side there, not found.
    static constexpr int kWallHalvings = 6;
    // A step into another basin or over which the profile fell is halved
    // this often in a row at most, to look for a barrier between.
    static constexpr int kBasinHalvings = 4;
    static constexpr double kBarrierStep = 0.01;
    // A step inside holds where the profile rose by at most kStepChange of
    // the criterion's margin chisqMin * (ratio - 1) (else it is halved and
    // refitted); so is one into another basin or over which the profile
    // fell by more than kStepChange, kBasinHalvings times in a row at most
    // and while longer than kBarrierStep of the parameter's scale. The next
    // step is as long as moves the profile by about kGrowChange (half to
    // twice the last; no longer than the last where that was halved for
    // rising through the criterion by more than kCrossRise, where the
    // refits lose the profile). The step outward through the criterion
    // counts where it rose by at most kCrossRise, and the bisection's two
    // ends at the last where they lie at most kStepChange apart. A profile
    // that moved by at most kLevel over the last half of the way walked has
    // levelled off.
    static constexpr double kStepChange = 0.25;
    static constexpr double kGrowChange = 0.15;
    static constexpr double kCrossRise = 0.5;
    static constexpr double kLevel = 1e-3;
    // The shortest step: this fraction of the value (of the parameter's
    // scale, where that is larger); the bisection's final width: this
    // fraction of the value (of a thousandth of the scale, at least).
    static constexpr double kRelativeTolerance = 3e-5;
    // The first step: a quarter of the way to the criterion on the fit's
    // covariance, at most kFirstStep of the value (of 1 at least).
    static constexpr double kFirstStep = 0.01;
    // The other starts: each other free constant moved this far either
    // way, each other free molar mass this many times and 1 / this as large.
    static constexpr double kSpreadLnK = 2.5;
    static constexpr double kSpreadMass = 4.0;
    // The lowest refit changed basin where it lies below the continued one
    // by more than kBasinGain of the margin, in a solution apart from it
    // (a constant moved by more than kApartLnK, another parameter halved
    // or changing sign).
    static constexpr double kBasinGain = 0.01;
    static constexpr double kApartLnK = 1.0;
    // The other starts are refitted on the first step, where the
    // continuation failed or passed the criterion, at a point where the
    // side would end not found, and (the best fit and A and B traded alone,
    // with the traded sets) where it rose by more than kProbeRise of the
    // margin above the last point so refitted: a lower basin matters only
    // where the profile would pass the criterion or end. Elsewhere the walk
    // follows the continuation alone.
    static constexpr double kProbeRise = 0.4;
    // The other basins the walk follows along besides the lowest.
    static constexpr std::size_t kTrackedBasins = 1;

private:
    struct Point {
        double x = 0.0, chi = 0.0;
        Array<double> a;
        // The lowest refit lies apart from the last point's solution, or from
        // the continued refit's and lower by kBasinGain of the margin.
        bool changedBasin = false;
        // Refitted from every start.
        bool probed = false;
        // The lowest refits at x in other basins than a, which the next
        // point's refits follow too.
        std::vector<Array<double>> others;
    };
    enum class RefitEnd { Done, Halted, Failed, Exhausted };
    enum class PointEnd { Done, Halted, Failed, Exhausted };
    // aheadId: the refit was queued to be made ahead (RefitsAhead::Queue).
    RefitEnd RefitFrom(const Array<double>& from, double x, double goal, double& chi, Array<double>& solution,
                       std::string& why, std::optional<long> aheadId);
    static std::vector<std::uint64_t> KeyOf(const Array<double>& a, double goal);
    // Which free global parameters the basins are told apart by (Apart), a
    // copy that refits on other threads may read.
    struct Basins {
        long first = 0;
        int p = 0;
        std::vector<char> free, isLn;
        bool Apart(const Array<double>& a, const Array<double>& b) const;
    };
    Basins basins_;
    // x refitted from `from`'s solution (and `other`'s) and, by `probe`,
    // from the other starts: the lowest of them (Failed: none converged,
    // why says why). Where every continuation fails, the other starts are
    // refitted whatever `probe` says.
    enum class Probe { Always, WhereNeeded, Never };
    PointEnd Refit(double x, const Point& from, Point& out, std::string& why, Probe probe,
                   const Point* other = nullptr);
    std::vector<Array<double>> OtherStarts();
    // `a` with set ds's reference concentrations of A and B traded, scaled
    // so that each species' signal stays.
    Array<double> TradedSet(const Array<double>& a, int ds) const;
    bool Apart(const Array<double>& a, const Array<double>& b) const;
    bool Outside(double chi) const;
    double ChiAt(const Array<double>& v) const;
    double MinStep(double x) const;

    SearchFit fit_;
    Array<double> best_;
    double chisqMin_, ratio_, margin_;
    int p_, dir_;
    RefitFn refit_;
    RefitsAhead* ahead_;
    std::vector<Array<double>> starts_;
    bool tradable_ = false;  // A and B trade where the model allows
    std::vector<std::string> names_;  // of the global parameters
    double scale_ = 0.0, firstStep_ = 0.0;
    double end_ = 0.0;  // the last value of the range of numbers on this side
    double probedChi_ = 0.0;  // of the last point inside refitted from every start
    struct Made {
        RefitEnd end;
        double chi;
        Array<double> solution;
        std::string why;
    };
    std::map<std::vector<std::uint64_t>, Made> made_;
    long refits_ = 0, iterations_ = 0, refitsBeforeBisection_ = -1;
    std::optional<Trial> below_;
};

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
