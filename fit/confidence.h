// Confidence limits of the global parameters of the last fit. A side's limit is
// the first crossing of the lowest profile found: going out from the best value,
// the first x at which the profile (the lowest chi-square of the refits made
// with the parameter held at x) passes chisqMin * ratio, ratio F(NDF, NDF, P) or
// 1 + (Nparm / NDF) * F(Nparm, NDF, P), Nparm the free parameters, NDF = points
// - Nparm. A side that does not cross is "not found", with a line saying where
// and why (never the best value). A refit lower than the fit by the stop rule's
// tolerance shows a lower minimum: the report says so once, after the limits.
// Each side is one walk (ProfileWalk) on its own copy of the fit, the same on
// any number of threads. Each value is refitted from the last one's solution and
// from the other basin found there (kTrackedBasins); where a lower basin could
// matter, from fixed starts too: the best fit, it with A and B traded where that
// leaves every point's value, each other free molar mass times and over
// kSpreadMass and each other free ln K moved kSpreadLnK either way and
// kRemoveLnK down (the last value's solution so moved too where the refits pass
// the criterion, or rose by kProbeRise into another basin), where A and B trade,
// the lowest refit with one set's A and B traded (kept if lower by kBasinGain of
// the margin chisqMin * (ratio - 1)); where every start fails, the line through
// the last two solutions. All fixed starts are refitted on the first step, where
// the continuation fails or passes the criterion, and where the side would end
// not found; the best fit and A and B traded alone where it rose by kProbeRise
// of the margin since they last were; none on a step halved for its rise. Each
// is given up once it cannot come below the continuation or is in its basin. A
// step that rises by more than kStepChange of the margin (through the criterion,
// kCrossRise) is halved, and so is a long step into another basin or over which
// the profile fell, and any at whose ends its tangents pass the criterion (the
// shorter one refitted from its end's solution too); the next moves it by about
// kGrowChange. The walk stops at the first step through the criterion that rose
// by at most kCrossRise; regula falsi from its ends' solutions narrows the
// crossing to kRelativeTolerance of the value. A rise no shortened step resolves
// is a jump, not a limit, as is one whose outer end SimplexSearch (no
// derivatives) finds under the criterion by kStepChange of the margin; refits
// that fail from every start however short the step (alpha 1, the isodesmic
// pole, an overflow), a held value that no longer moves the model and a profile
// that levels off (behind, kLevel, or for a constant's logarithm ahead, as its
// terms fade: kPaceSteps) end it not found. A side's work is bounded: the range
// of numbers (a constant's logarithm while its square is normal, any other value
// to 1e300), kMaxWalkPoints values walked (shortened steps too), kMaxBisections
// narrowing points, each from at most 7 + 6 x (other free globals) + (data sets)
// starts, each refit kMaxRefitIterations, the side kMaxSideIterations.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/array.h"
#include "engine/fit_problem.h"
#include "engine/levenberg_marquardt.h"
#include "fit/fit_loop.h"
#include "fit/last_fit.h"

namespace kv {

// Report names m_ParamNames run 0..10; a model has at most 5 global parameters.
inline constexpr int kConfNameCount = 11;

// What the confidence-interval window hands to the calculation.
struct ConfidenceChoices {
    // Confidence level in percent (the percent box), 50 < percent < 100.
    double percent = 95.46;
    // Criterion: true for F(NDF,NDF,P) (optVRmethod 0), false for 1 + (Nparm/NDF)*F(Nparm,NDF,P) (optVRmethod 1).
    bool sameDegreesRatio = true;
    // ticked[k-1]: global parameter k was ticked (chkParam(k-1)).
    std::array<bool, kConfNameCount> ticked{};
    // names[k-1]: report name of global parameter k (m_ParamNames(k-1)).
    std::array<std::string, kConfNameCount> names;
};

// What a search refits: the last fit's problem (its free flags included), parameters, chi-square and covariance,
// and the refit's Levenberg-Marquardt state; taken from the last fit as the search starts.
struct SearchFit {
    FitProblem problem;
    Array<double> a;
    double chiSq = 0.0;
    Array2<double> covar;
    MrqState lm;
    // A refit with a goal (0: none) counts only at or below it: SearchRefit gives it up once it could not get there
    // at several times its last round's pace, or where giveUpWhere says so of its parameters and chi-square (the
    // walk's other starts, once in the basin of the lowest refit).
    double giveUpAbove = 0.0;
    std::function<bool(const Array<double>& a, double chi)> giveUpWhere;
    // The threads its curvature sums may use now (none: lm.threads throughout), asked as it looks at the goal.
    std::function<int()> sumThreads;
};
SearchFit SearchFitOf(const LastFit& last);

// One refit of `fit` with its free flags (iterations 0 where the halt flag was cleared during it). It may raise
// FitNotConverged (fit_loop.h) or an arithmetic RuntimeError: the search counts either as a failed start.
using RefitFn = std::function<void(SearchFit& fit, int& iterations)>;

// The calculation's own refit: FitData in rounds of kRefitRound iterations, converged once a round lowers
// chi-square by less than the stop rule's tolerance for one step (with the chi-square of its parameters and no
// covariance); given up after kMaxRefitIterations, or earlier by the fit's goal.
inline constexpr int kRefitRound = 200;
inline constexpr int kMaxRefitIterations = 2000;
void SearchRefit(SearchFit& fit, int& iterations);
// A refit that reached kMaxRefitIterations still going down: atPace, the chi-square kGiveUpPace times its last
// round's pace would reach over as many iterations again.
inline constexpr double kGiveUpPace = 4.0;
class RefitCapped : public FitNotConverged {
public:
    RefitCapped(int iterations, double chiSq, double atPace) : FitNotConverged(iterations, chiSq), atPace_(atPace) {}
    double atPace() const { return atPace_; }

private:
    double atPace_;
};

// A value held and the lowest refit there.
struct Trial {
    double x = 0.0;
    double chi = 0.0;
    Array<double> a;
};

// One side's search. An error it raises other than a refit's failure ends it, its line among bracketLines.
struct LimitResult {
    // Halted between the crossing's ends: the outermost value known inside (the limit lies beyond) unless the best
    // value; halted on the walk: none (where it stood depends on refits made ahead on other threads).
    std::optional<double> limit;
    bool halted = false;
    bool notBracketed = false;
    std::vector<std::string> bracketLines, bisectionLines;
    long refits = 0, bracketRefits = 0;  // in all, and before the bisection (all where none began)
    std::optional<Trial> below;  // the side's lowest refit below the fit (the top of this file)
};
class RefitsAhead;  // fit/confidence_searches.h
LimitResult SearchLimit(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                        RefitsAhead* ahead = nullptr);

// The walk's rules and bounds, as the top of this file names them (ProfileWalk, fit/confidence_walk.cpp). A change
// of the profile is a share of the margin chisqMin * (ratio - 1); a step, of the parameter's scale.
struct WalkRules {
    static constexpr int kMaxWalkPoints = 200;
    static constexpr int kMaxBisections = 40;
    static constexpr long kMaxSideIterations = 100000;
    static constexpr int kWallHalvings = 6;   // steps whose refits fail from every start, in all
    static constexpr int kBasinHalvings = 4;  // steps halved to look for a barrier, in a row
    static constexpr double kBarrierStep = 0.01;
    static constexpr double kStepChange = 0.25;
    static constexpr double kGrowChange = 0.15;  // the next step half to twice the last
    static constexpr double kCrossRise = 0.5;
    static constexpr double kLevel = 1e-3;  // over the last half of the way walked
    // The last kPaceSteps rises of a constant's logarithm each shrank by e per unit within kPaceDecay.
    static constexpr std::size_t kPaceSteps = 4;
    static constexpr double kPaceDecay = 0.75;
    static constexpr double kPaceShare = 0.01;
    // The shortest step and the crossing's final width, of the value (of the parameter's scale where larger).
    static constexpr double kRelativeTolerance = 3e-5;
    // The first step: a quarter of the way to the criterion on the covariance, at most kFirstStep of the value.
    static constexpr double kFirstStep = 0.01;
    static constexpr double kSpreadLnK = 2.5;
    static constexpr double kRemoveLnK = 10.0;
    static constexpr double kSpreadMass = 4.0;
    // Another basin: lower than the continued refit by kBasinGain, with a constant moved by more than kApartLnK or
    // another parameter halved or changing sign.
    static constexpr double kBasinGain = 0.01;
    static constexpr double kApartLnK = 1.0;
    static constexpr double kProbeRise = 0.4;
    static constexpr std::size_t kTrackedBasins = 1;
    // The search without derivatives at a crossing's outer end: its evaluations of chi-square, per free parameter
    // and one, and at most kSimplexPointValues values of points in all (about a tenth of a second).
    static constexpr int kSimplexEvaluations = 250;
    static constexpr long kSimplexPointValues = 2000000;
};

// Why a confidence calculation may not start now ("" when it may): a fit or calculation running, no completed fit,
// a singular covariance, or a parameter vector too short for the fit's model.
std::string ConfidenceRefusal();

// Why "Calculate" with these choices has nothing to calculate ("" when it has): no ticked parameter was free in the
// last fit. The window asks before it closes, so that the user can tick one.
std::string NothingChosen(const ConfidenceChoices& choices);
// The title of the calculation's messages.
inline constexpr const char* kConfidenceTitle = "Confidence Intervals";

enum class ConfidenceEnd { Refused, Done, Halted, Error };

// The limits of one parameter as its report line shows them (empty: "not found"). A side that a halt ended or kept
// from starting is unfinished: it holds the outermost value its search knew inside, if any; no limit.
struct ConfidenceLimits {
    int p = 0;  // element of gA
    std::string name;
    double best = 0.0;
    std::optional<double> lower, upper;
    bool lowerUnfinished = false, upperUnfinished = false;
};

// The "Calculate" command: the variance ratio lines (gFRatio), one line per ticked free global parameter, the time
// line; the halt and error blocks. gA, gIA, gChiSq, gCovar and gCovarSingular stay those of the fit; whatever the
// ending, gFitRunning is False and the status text " " afterwards. A refusal (ConfidenceRefusal, NothingChosen)
// shows its message and changes nothing. A halted calculation still writes the line of every parameter searched,
// its unfinished sides marked; `limits` receives one entry per parameter searched. A line the refits write again
// and again is written once, and with its count at the calculation's end (before the halt or error block, or the
// time line). threads: how many sides are searched side by side; the limits and lines are the same for any count.
// With more than one, `refit` is called on several threads at once, and for refits made ahead that no search takes:
// it must give the same result for the same fit whenever called.
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices, const RefitFn& refit,
                                      std::vector<ConfidenceLimits>* limits = nullptr, int threads = 1);

// The command as the program runs it: SearchRefit, the searches on the machine's threads.
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices);

}  // namespace kv
