// The iteration of a fit: Levenberg-Marquardt steps until the stop rule holds
// or the user halts.
#pragma once

#include <stdexcept>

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

// Runs the iteration on the current fit state (gX, gY, gNumPoints, gA, gIA,
// gMA) with the fit's model: one start call of MRQMIN1, steps until the stop
// rule holds, one final call for the covariance (gCovar). On return
// `iterations` is 1 + the number of steps, or 0 when the user halted (then
// without the final call). After a completed run gChiSq is the chi-square of
// the parameters in gA (the last accepted step), never a rejected trial's.
void FitData(int& iterations);

// What ends a fit loop that is given an iteration limit and reaches it before
// the stop rule holds. The parameters are those of the last accepted step; no
// final call was made.
class FitNotConverged : public std::runtime_error {
public:
    explicit FitNotConverged(int iterations);
    int iterations() const { return iterations_; }

private:
    int iterations_;
};

// FitData that gives up after maxIterations (counted as FitData counts them)
// by raising FitNotConverged.
void FitData(int& iterations, int maxIterations);

}  // namespace kv
