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

// The stop rule: a step that changes chi-square by less than 1e-6 of its
// value before the step (or by less than a tiny absolute floor, for an exact
// fit) is a small change; two small changes end the loop. A rise of
// chi-square starts the count again; a larger decrease leaves it as it is.
// The fit command sets no limit on the number of steps.
class StopRule {
public:
    static constexpr double kRelativeTolerance = 1e-6;
    static constexpr double kAbsoluteFloor = 1e-30;

    // Records one step from chi-square `before` to `after`.
    void Step(double before, double after);
    // Records a step whose trial could not be evaluated: counts as a rise.
    void Unevaluable() { small_ = 0; }
    bool Done() const { return small_ >= 2; }
    int SmallChanges() const { return small_; }

    static bool IsSmallChange(double before, double after);

private:
    int small_ = 0;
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

// Runs the iteration of problem pr from the parameters a (1..pr.ma): one
// start call of MRQMIN1, steps until the stop rule holds, one final call for
// the covariance (covar, made 1..ma square). On return `iterations` is 1 +
// the number of steps, or 0 when the user halted or the thread's DropWhen
// flag was set (then without the final call). After a completed run chiSq is the chi-square of the parameters in
// a (the last accepted step), never a rejected trial's. lm is the fit's
// Levenberg-Marquardt state; its covarSingular tells whether the covariance
// is valid. With maxIterations, a fit that reaches it (counted as
// `iterations` counts) before the stop rule holds raises FitNotConverged.
void FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
             int& iterations, int maxIterations = std::numeric_limits<int>::max());

}  // namespace kv
