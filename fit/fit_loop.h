// The iteration of a fit: Levenberg-Marquardt steps until the stop rule holds
// or the user halts.
#pragma once

#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/array.h"
#include "engine/fit_problem.h"
#include "engine/levenberg_marquardt.h"

namespace kv {

// Convergence. The loop ends converged at the last accepted parameters when
// either
// - two accepted steps have each lowered chi-square by less than 1e-6 of its
//   value before the step (or by less than a tiny absolute floor, for an
//   exact fit), and a full Gauss-Newton step from there predicts a decrease
//   of less than kGainTolerance of chi-square (GaussNewtonGain), so that a
//   fit that merely creeps along a valley goes on; or
// - the damping has grown to kMaxDamping: a step that short cannot lower
//   chi-square by a representable amount, so no trial can lower it any more,
//   and a Gauss-Newton step predicts no decrease of kStuckGain or more.
//   Where it still predicts one, the fit is stuck, not at a minimum: the
//   trials cannot be computed (the edge of what the model can compute) or the
//   derivatives do not describe chi-square there; it ends Stuck.
// Only accepted steps count. A rejected step (a trial that raised chi-square
// or could not be computed) neither counts as a small change nor starts the
// count again; it grows the damping. A larger decrease leaves the count as
// it is.
class StopRule {
public:
    static constexpr double kRelativeTolerance = 1e-6;
    static constexpr double kAbsoluteFloor = 1e-30;
    // The predicted decrease below which a fit with two small changes is at
    // its minimum, relative to chi-square: well below the small change, so
    // that a fit still moving along a valley goes on until it is at the
    // bottom (quadratic convergence takes it far below this in a step).
    static constexpr double kGainTolerance = 1e-9;
    // The same at the damping ceiling, where no step can move the fit any
    // more and only a gain beyond the small change itself says it is stuck.
    static constexpr double kStuckGain = kRelativeTolerance;

    // Records an accepted step from chi-square `before` to `after`.
    void Accepted(double before, double after);
    // Two small changes so far: the fit ends if the predicted gain is small.
    bool SmallEnough() const { return small_ >= 2; }
    int SmallChanges() const { return small_; }

    static bool IsSmallChange(double before, double after);
    static bool IsSmallGain(double chiSq, double gain, double tolerance = kGainTolerance);

private:
    int small_ = 0;
};

// How many iterations (counted as FitData counts them) the fit command runs
// before it stops without converging. A well-posed fit converges in tens to
// a few hundred; a poorly determined one may creep for a few thousand (an
// A + B <> AB fit without mass conservation: 2265). One that needs more is
// running a parameter off without end, and says so in its report.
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

// Where a fit stood halfway and three quarters of the way to its iteration
// limit: what tells a parameter running away from one converging slowly.
struct FitTrail {
    Array<double> half, threeQuarters;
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
// they stood on the way.
FitLoopEnd FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
                   int& iterations, int maxIterations = std::numeric_limits<int>::max(),
                   AtLimit atLimit = AtLimit::Raise, FitTrail* trail = nullptr);

}  // namespace kv
