#include "fit/fit_loop.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <string>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"

namespace kv {

bool StopRule::AtMinimum(double chiSq, double gain) { return gain < std::max(kGainTolerance * chiSq, kAbsoluteFloor); }

bool StopRule::AtMinimumWhenStuck(double chiSq, double gain)
{
    return gain < std::max(kStuckGain * chiSq, kAbsoluteFloor);
}

namespace {
// The flag of this thread's innermost DropWhen, if any.
thread_local const std::atomic<bool>* dropFlag = nullptr;
// A step over the free parameters (compact order) in parameter order, 0 for
// the held ones; empty for an empty step.
Array<double> StepInParameterOrder(const FitProblem& pr, const std::vector<double>& compact)
{
    Array<double> step;
    if (compact.empty()) return step;
    step.ReDim(1, pr.ma);
    std::size_t j = 0;
    for (long l = 1; l <= pr.ma; ++l) step(l) = pr.ia(l) != 0 ? compact[j++] : 0.0;
    return step;
}

// The marks of a fit's trail: where it stood halfway and three quarters of
// the way to the limit it stands at. A fit that goes on at its limit L to
// L + step has its new marks at (L + step)/2, which it has passed, and at
// (L + step) - (L + step)/4, passed too from 3 steps on: so the parameters
// and chi-square are kept at every iteration that is a mark of the limit or
// of a limit it may go on to, and the marks of a new limit are taken from
// them. Each test at a limit then compares its third quarter with its last,
// spans of equal length.
class TrailMarks {
public:
    TrailMarks(FitTrail& trail, const Array<double>& start, int limit, int step)
        : trail_(trail), start_(start), step_(step)
    {
        trail_.start = trail_.half = trail_.threeQuarters = start;
        trail_.limit = limit;
    }

    // After step `iteration`, at the accepted parameters a of chi-square chiSq.
    void Passed(int iteration, const Array<double>& a, double chiSq)
    {
        if (iteration == Half(trail_.limit)) {
            trail_.half = a;
            trail_.chiHalf = chiSq;
        }
        if (iteration == ThreeQuarters(trail_.limit)) {
            trail_.threeQuarters = a;
            trail_.chiThreeQuarters = chiSq;
        }
        if (IsLaterMark(iteration)) kept_[iteration] = {a, chiSq};
    }

    // The fit goes on at its limit for another step.
    void GoOn()
    {
        const long long next = static_cast<long long>(trail_.limit) + step_;
        const int passed = trail_.limit;
        trail_.limit = static_cast<int>(std::min<long long>(next, std::numeric_limits<int>::max()));
        if (Half(trail_.limit) <= passed) Take(Half(trail_.limit), trail_.half, trail_.chiHalf);
        if (ThreeQuarters(trail_.limit) <= passed)
            Take(ThreeQuarters(trail_.limit), trail_.threeQuarters, trail_.chiThreeQuarters);
        kept_.erase(kept_.begin(), kept_.lower_bound(Half(trail_.limit)));
    }

private:
    static int Half(long long limit) { return static_cast<int>(limit / 2); }
    static int ThreeQuarters(long long limit) { return static_cast<int>(limit - limit / 4); }

    // Whether iteration i is a mark of a limit beyond the one the fit stands
    // at (limit + k step, k >= 1).
    bool IsLaterMark(int i) const
    {
        const auto isLater = [&](long long limit) {
            return limit > trail_.limit && (limit - trail_.limit) % step_ == 0;
        };
        for (long long limit : {2LL * i, 2LL * i + 1})
            if (Half(limit) == i && isLater(limit)) return true;
        for (long long limit = 4LL * i / 3 - 1; limit <= 4LL * i / 3 + 2; ++limit)
            if (ThreeQuarters(limit) == i && isLater(limit)) return true;
        return false;
    }

    void Take(int iteration, Array<double>& a, double& chiSq) const
    {
        // The start call is iteration 1: a mark there is the start.
        const auto it = kept_.find(iteration);
        a = it != kept_.end() ? it->second.first : start_;
        if (it != kept_.end()) chiSq = it->second.second;
    }

    FitTrail& trail_;
    const Array<double> start_;
    const int step_;
    std::map<int, std::pair<Array<double>, double>> kept_;
};
}  // namespace

DropWhen::DropWhen(const std::atomic<bool>& dropped) : outer_(dropFlag) { dropFlag = &dropped; }

DropWhen::~DropWhen() { dropFlag = outer_; }

FitNotConverged::FitNotConverged(int iterations, std::optional<double> chiSq)
    : std::runtime_error("the fit did not converge within " + std::to_string(iterations) + " iterations"),
      iterations_(iterations),
      chiSq_(chiSq)
{
}

FitLoopEnd FitData(const FitProblem& pr, Array<double>& a, double& chiSq, Array2<double>& covar, MrqState& lm,
                   int& iterations, int maxIterations, AtLimit atLimit, FitTrail* trail)
{
    const int ma = pr.ma;
    Array2<double> alpha(1, ma, 1, ma);
    covar.ReDim(1, ma, 1, ma);
    gCurProc = "FitDATA";
    double alamda = -1.0;
    lm.stepScale = lm.startStepScale;
    MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
    iterations = 1;
    int limit = maxIterations;
    std::optional<TrailMarks> marks;
    if (trail) marks.emplace(*trail, a, limit, maxIterations);
    // alpha and beta are those of the parameters in a after the start call
    // and after every accepted step.
    const auto atMinimum = [&] { return StopRule::AtMinimum(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit)); };
    const auto halted = [&] { return !gFitRunning || (dropFlag && *dropFlag); };
    if (halted()) {
        iterations = 0;
        return FitLoopEnd::Halted;
    }
    // Where the fit would end: the stop rule holds, or the damping has
    // reached its ceiling (stuck: whether the fit's own gain there says it
    // is stuck). Where shorter derivative steps are left, the sums with the
    // next ones decide whether the fit goes on with them (see StopRule).
    std::size_t shortened = 0;  // the shorter steps taken, those of the start included
    while (shortened < std::size(StopRule::kShorterSteps) && StopRule::kShorterSteps[shortened] >= lm.stepScale)
        ++shortened;
    const auto goesOnWithShorterSteps = [&](bool stuck) {
        if (shortened == std::size(StopRule::kShorterSteps)) return false;
        const std::optional<StepScaleSums> s = SumsWithStepScale(pr, a, ma, ma, StopRule::kShorterSteps[shortened], lm);
        if (!s) return false;
        if (!stuck && StopRule::AtMinimumWhenStuck(lm.ochisq, GaussNewtonGain(s->alpha, s->beta, lm.mfit))) return false;
        GoOnWithSums(*s, alpha, alamda, lm);
        ++shortened;
        return true;
    };
    // Whether the stop rule holds, with the fit's steps and the next shorter
    // ones (the fit going on with those where it does not).
    const auto converges = [&] {
        while (atMinimum()) {
            if (!goesOnWithShorterSteps(false)) return true;
        }
        return false;
    };
    bool converged = converges(), stuck = false;
    while (!converged) {
        ++iterations;
        MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
        DoEvents();
        if (halted()) {
            iterations = 0;
            return FitLoopEnd::Halted;
        }
        if (lm.accepted) {
            converged = converges();
        } else if (alamda >= kMaxDamping) {
            const bool endsStuck = !StopRule::AtMinimumWhenStuck(lm.ochisq, GaussNewtonGain(alpha, lm.beta, lm.mfit));
            if (goesOnWithShorterSteps(endsStuck)) {
                converged = converges();
            } else {
                converged = !endsStuck;
                stuck = endsStuck;
                if (stuck) break;
            }
        }
        if (converged) break;
        if (marks) marks->Passed(iterations, a, lm.ochisq);
        if (iterations >= limit) {
            if (trail) trail->toward = StepInParameterOrder(pr, GaussNewtonStep(alpha, lm.beta, lm.mfit));
            if (trail && trail->goOn && trail->goOn(*trail, a, lm.ochisq)) {
                marks->GoOn();
                limit = trail->limit;
                continue;
            }
            if (atLimit == AtLimit::Raise) throw FitNotConverged(iterations, lm.ochisq);
            break;
        }
    }
    alamda = 0.0;
    MRQMIN1(pr, a, ma, covar, alpha, ma, chiSq, alamda, lm);
    DoEvents();
    // A rejected last step leaves its trial's chi-square behind; the fit
    // reports the parameters in a, so its chi-square is theirs: the one the
    // curvature sums computed when a was accepted (lm.ochisq), bit for bit
    // the residual sum of squares of a's model values in point order. The
    // label is the one evaluating those model values leaves behind.
    chiSq = lm.ochisq;
    if (pr.numPoints >= 1) gCurProc = ModelEntry(pr.model).funcName;
    return converged ? FitLoopEnd::Converged : stuck ? FitLoopEnd::Stuck : FitLoopEnd::NotConverged;
}

}  // namespace kv
