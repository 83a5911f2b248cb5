// The iteration of a fit: Levenberg-Marquardt steps until the stop rule holds
// or the user halts.
#pragma once

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/array.h"
#include "engine/fit_problem.h"
#include "engine/levenberg_marquardt.h"

namespace kv {

// Convergence. The loop ends converged at the accepted parameters when
// - the full Gauss-Newton step from them (GaussNewtonGain) predicts a
//   decrease of chi-square below kGainTolerance of chi-square. That step's
//   length in any parameter is at most sqrt(gain / s²) of the parameter's
//   standard error (Cauchy-Schwarz in the metric of the curvature matrix;
//   s² = chi-square / ν, ν the degrees of freedom), so what is left of the
//   way to the minimum is below sqrt(1e-12 ν) standard errors in every
//   parameter: under a thousandth for any fit the program can hold (at most
//   some 200,000 points), nothing any report or confidence limit shows. Near
//   the minimum each step squares what is left, so the last one costs next
//   to nothing. Checked at the start and after every accepted step; or
// - the damping has grown to kMaxDamping: a step that short cannot lower
//   chi-square by a representable amount, so no trial can lower it any more,
//   and a Gauss-Newton step predicts no decrease of kStuckGain of chi-square
//   or more. Where it still predicts one, the fit is stuck, not at a minimum:
//   the trials cannot be computed (the edge of what the model can compute) or
//   the derivatives do not describe chi-square there; it ends Stuck.
// Rejected steps change neither the parameters nor the prediction; they grow
// the damping.
// Derivatives that do not describe chi-square can also predict no gain
// where there is one: next to the isodesmic pole (K·c1 -> 1) the step rule's
// error grows like (1 - K·c1)^-3 and outweighs the gradient, and such fits
// met the gain test or reached the ceiling 3 % to 28 times above their
// minimum. So where the loop would end, converged or stuck, it first takes
// the curvature sums at the accepted parameters with derivative steps ten
// times as short (kShorterSteps of the rule's, engine/step_rule.h). Where
// their Gauss-Newton gain is kStuckGain of chi-square or more, or the fit
// would end stuck, it goes on with them (the damping started again, the
// rest of the fit, its covariance included, with those steps); at most
// twice. Otherwise it ends as it would have, with its own sums: a fit whose
// shorter steps agree with its own keeps its numbers bit for bit. Shorter
// steps are taken only as far as they confirm: their rounding error grows
// as they shrink (a fit of 16 scans with strong constants that ends at the
// ceiling predicts 1e-10 of chi-square with the rule's steps, 1e-8 with a
// tenth, up to 1.3e-6 with a hundredth).
struct StopRule {
    static constexpr double kGainTolerance = 1e-12;
    // The same at the damping ceiling, where no step can move the fit any
    // more.
    static constexpr double kStuckGain = 1e-6;
    // The shorter derivative steps, as scales of the rule's step, in turn.
    static constexpr double kShorterSteps[] = {0.1, 0.01};
    // A relative change of chi-square that no report shows (the confidence
    // search's tolerance for refits that end apart).
    static constexpr double kRelativeTolerance = 1e-6;
    static constexpr double kAbsoluteFloor = 1e-30;

    // Whether a Gauss-Newton step predicting `gain` from parameters of
    // chi-square chiSq has nothing left to change.
    static bool AtMinimum(double chiSq, double gain);
    // The same at the damping ceiling.
    static bool AtMinimumWhenStuck(double chiSq, double gain);
};

// How many iterations (counted as FitData counts them) the fit command runs
// before it looks at why it has not converged. A well-posed fit converges in
// tens to a few hundred; one crawling along a curved valley may take some
// thousands (an incompetent N-mer fit of 12 scans: 8,066), and goes on
// while chi-square still falls; one that runs a parameter off stops here,
// and says so in its report (fit/fit_run.h).
inline constexpr int kMaxFitIterations = 5000;

// How a fit loop ended.
enum class FitLoopEnd {
    Converged,     // the stop rule held
    Halted,        // the user halted it, or its DropWhen flag was set
    NotConverged,  // it reached its iteration limit first (AtLimit::Finish)
    Stuck,         // no step lowers chi-square, though a Gauss-Newton step predicts it falls
};

// What a fit loop does at its iteration limit.
enum class AtLimit {
    Raise,   // raise FitNotConverged, without the final call
    Finish,  // make the final call at the last accepted parameters and end NotConverged
};

// What ends a fit loop that is given an iteration limit and reaches it before
// the stop rule holds. The parameters are those of the last accepted step, and
// chiSq, when given, is their chi-square; no final call was made.
class FitNotConverged : public std::runtime_error {
public:
    explicit FitNotConverged(int iterations, std::optional<double> chiSq = std::nullopt);
    int iterations() const { return iterations_; }
    std::optional<double> chiSq() const { return chiSq_; }

private:
    int iterations_;
    std::optional<double> chiSq_;
};

// While one lives, the fit loops of the thread that made it end at their
// next step once `dropped` is set, as they end on a halt (iterations 0): a
// refit made ahead on that thread that is no longer wanted stops there.
// Scopes nest; only the innermost one counts.
class DropWhen {
public:
    explicit DropWhen(const std::atomic<bool>& dropped);
    ~DropWhen();
    DropWhen(const DropWhen&) = delete;
    DropWhen& operator=(const DropWhen&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// Where a fit started and where it stood halfway and three quarters of the
// way to its iteration limit, with its chi-square there: what tells a
// parameter running away from one coming back or converging slowly.
struct FitTrail {
    Array<double> start, half, threeQuarters;
    double chiHalf = 0.0, chiThreeQuarters = 0.0;
    // The iteration limit the fit stands at (as many iterations again each
    // time goOn lets it go on), and the Gauss-Newton step from the
    // parameters there (parameter order, 0 for a held one; empty where it
    // cannot be computed): where the quadratic model puts the minimum.
    int limit = 0;
    Array<double> toward;
    // Asked at the iteration limit with the parameters and chi-square there:
    // whether the fit goes on for as many iterations again (halfway and
    // three quarters are then those of the new limit).
    std::function<bool(const FitTrail&, const Array<double>& a, double chiSq)> goOn;
};

// Runs the iteration of problem pr from the parameters a (1..pr.ma): one
// start call of MRQMIN1, steps until the stop rule holds, one final call for
// the covariance (covar, made 1..ma square). On return `iterations` is 1 +
// the number of steps, or 0 when the user halted or the thread's DropWhen
// flag was set (then without the final call). After a completed run chiSq is
// the chi-square of the parameters in a (the last accepted step), never a
// rejected trial's. lm is the fit's Levenberg-Marquardt state; its
// covarSingular tells whether the covariance is valid. With maxIterations, a
// fit that reaches it (counted as `iterations` counts) before the stop rule
// holds raises FitNotConverged, or with AtLimit::Finish ends NotConverged
// after the final call; `trail`, when given, then holds the parameters as
// they stood on the way, and its goOn may let the fit go on past the limit.
FitLoopEnd FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
                   int& iterations, int maxIterations = std::numeric_limits<int>::max(),
                   AtLimit atLimit = AtLimit::Raise, FitTrail* trail = nullptr);

}  // namespace kv
