// Confidence limits of the global parameters of the last fit, by the
// F-statistic criterion.
//
// The limit of a parameter on one side is the value x at which the chi-square
// of a refit with the parameter held at x (every other free parameter
// refitted) reaches chisqMin * ratio, where ratio is a variance ratio from the
// F distribution at the chosen confidence level:
//   F(NDF, NDF, P)                    or
//   1 + (Nparm / NDF) * F(Nparm, NDF, P),
// Nparm the number of free parameters of the fit, NDF = points - Nparm.
// BRACKETCI steps away from the best value until the criterion is passed on
// each side; RTBIS narrows each side by bisection to 3e-5 of the trial value.
// Every trial value costs one complete refit (FitData), started from the best
// fit with the parameter held at the trial value, so one refit that wanders
// off cannot decide where the next one starts. The refits work on the
// search's own copy of the fit (SearchFit): the fit's result in the shared
// state (gA, gIA, gChiSq, gCovar, gCovarSingular) is never written. A refit that has not converged
// within kMaxRefitIterations ends its side unfound, with the reason in the
// log; a side whose search never got inside the criterion is reported as not
// found, never as a limit equal to the best value.
//
// Plain C++: the confidence-interval window fills ConfidenceChoices and calls
// CalcConfidenceIntervals; the results go to the log.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/array.h"
#include "engine/fit_problem.h"
#include "engine/levenberg_marquardt.h"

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

// What the search refits: the problem of the last fit (its free flags
// included), the parameter vector, chi-square and covariance, and the
// Levenberg-Marquardt state of the refit. Taken from the shared fit result
// when the search starts; only the search changes it.
struct SearchFit {
    FitProblem problem;
    Array<double> a;
    double chiSq = 0.0;
    Array2<double> covar;
    MrqState lm;
};

// The last fit as the shared state holds it, for the fit's model.
SearchFit SearchFitFromSharedState();

// One refit of `fit` with its current free flags (iterations 0 when the halt
// flag was cleared during the refit). It may raise FitNotConverged
// (fit_loop.h) to give up on the refit.
using RefitFn = std::function<void(SearchFit& fit, int& iterations)>;

// The calculation's own refit: FitData, given up (FitNotConverged) after
// kMaxRefitIterations.
inline constexpr int kMaxRefitIterations = 2000;
void SearchRefit(SearchFit& fit, int& iterations);

// One side of a bracket: the bracketing trial value and the chi-square of its
// refit, when the side passed the criterion.
struct BracketSide {
    bool bracketed = false;
    double x = 0.0;
    double chi = 0.0;
};

struct Bracket {
    BracketSide high;
    BracketSide low;
    bool halted = false;
};

// Steps parameter p (index in fit.a) upward from its value, then downward,
// each side for at most 30 refits, until the refit's chi-square exceeds
// chisqMin * ratio. Every refit starts from fit.a as on entry (the best fit)
// with p at its trial value. A side that does not pass the criterion within
// its refits, whose next trial value would leave the double range, whose
// refit did not converge, or whose start value is exactly 0 (relative steps
// never move it) is returned not bracketed. Leaves p held (ia(p) = 0) and
// fit.a as on entry; fit.chiSq = chisqMin at the end (after a halt, fit.a and
// fit.chiSq as the halted refit left them).
Bracket BRACKETCI(SearchFit& fit, double chisqMin, double ratio, int p, const RefitFn& refit);

struct Bisection {
    // The last trial value found inside the criterion; empty when the side was
    // not bracketed or the halt came during the first refit.
    std::optional<double> limit;
    bool halted = false;
};

// Bisects between the best value x1 and the bracketing value of `side`, to a
// relative width of 3e-5 or at most 40 halvings ("too many bisections").
// Every refit starts from fit.a as on entry with p at its trial value; fit.a
// is put back afterwards (p held). A refit that does not converge ends the
// side without a limit. A side not bracketed writes "Root must be bracketed
// for bisection." and makes no refit. When no halving got inside the
// criterion the limit is x1 itself, which the report shows as not found.
Bisection RTBIS(SearchFit& fit, double chisqMin, double ratio, int p, double x1, const BracketSide& side,
                const RefitFn& refit);

// Why a confidence calculation may not start now ("" when it may): a fit or
// calculation running, no completed fit (none yet, halted or failed), a
// singular covariance, or a parameter vector too short for the fit's model.
std::string ConfidenceRefusal();

enum class ConfidenceEnd { Refused, Done, Halted, Error };

// The limits of one parameter as its report line shows them (empty: "not
// found"), in the stored units.
struct ConfidenceLimits {
    int p = 0;  // element of gA
    std::string name;
    double best = 0.0;
    std::optional<double> lower, upper;
};

// The "Calculate" command: variance ratio lines (gFRatio), one line per
// ticked free global parameter, the time line; the halt and error blocks. The
// refits work on a SearchFit taken from the fit at the start, so gA, gIA,
// gChiSq, gCovar and gCovarSingular stay those of the fit. Whatever the
// ending, gFitRunning is False and the status text " " afterwards. A refusal
// shows its message and changes nothing. With `limits`, it receives one entry per
// parameter whose search began (a halted one with what it reached).
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices, const RefitFn& refit,
                                      std::vector<ConfidenceLimits>* limits = nullptr);

// The same with the calculation's own refit, SearchRefit.
ConfidenceEnd CalcConfidenceIntervals(const ConfidenceChoices& choices);

}  // namespace kv
