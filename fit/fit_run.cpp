#include "fit/fit_run.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "engine/partials.h"
#include "engine/worker_pool.h"
#include "fit/fit_loop.h"
#include "fit/fit_report.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"

namespace kv {
namespace {

constexpr const char* kHaltHint = "Click anywhere in log window to halt fitting.";

// At its iteration limit a fit goes on for as many iterations again while
// chi-square still falls, by more than kStillFalling of itself over the last
// quarter of the iterations, and no parameter runs away (below); at most to
// kLongestFit iterations. A slow fit along a curved valley (an incompetent
// N-mer fit whose fraction turned and comes back: some 8,000 iterations)
// reaches its minimum so, and one that runs a parameter off stops at the
// first limit.
constexpr double kStillFalling = 1e-9;
constexpr int kLongestFit = 4 * kMaxFitIterations;

// A free parameter is running away where chi-square still fell over the
// last quarter of the iterations, and the parameter moved the same way over
// the first half, the third quarter and the last, in the last by at least
// half as far as in the third (a parameter converging to a value slows down
// many times over from one quarter to the next) and by at least kRunAway of
// its size (or of 1), and the Gauss-Newton step from where it stands goes on
// that way further than it came over the second half: the quadratic model
// puts no minimum within reach. A parameter that turned and comes back
// towards where it started is not running away, nor one that crawls along a
// curved valley at a steady pace towards a minimum the model sees near
// ahead. The one that moved most; 0 where none.
constexpr double kRunAway = 1e-3;

double FallOverLastQuarter(const FitTrail& trail, double chiSq)
{
    return (trail.chiThreeQuarters - chiSq) / trail.chiThreeQuarters;
}

int RunningAway(const FitProblem& p, const FitTrail& trail, const Array<double>& a, double chiSq)
{
    if (!(FallOverLastQuarter(trail, chiSq) > 0.0)) return 0;
    int worst = 0;
    double most = 0.0;
    for (int m = 1; m <= p.ma; ++m) {
        if (p.ia(m) == 0) continue;
        const double first = trail.half(m) - trail.start(m), third = trail.threeQuarters(m) - trail.half(m),
                     last = a(m) - trail.threeQuarters(m);
        const double moved = std::fabs(last) / std::max(std::fabs(a(m)), 1.0);
        const bool steady = first * last > 0.0 && third * last > 0.0 && std::fabs(last) >= 0.5 * std::fabs(third);
        const bool noMinimumAhead = trail.toward.empty() ||
                                    (trail.toward(m) * last > 0.0 && std::fabs(trail.toward(m)) > std::fabs(a(m) - trail.half(m)));
        if (steady && noMinimumAhead && moved >= kRunAway && moved > most) {
            most = moved;
            worst = m;
        }
    }
    return worst;
}

bool GoesOn(const FitProblem& p, const FitTrail& trail, const Array<double>& a, double chiSq)
{
    return trail.limit < kLongestFit && FallOverLastQuarter(trail, chiSq) > kStillFalling &&
           RunningAway(p, trail, a, chiSq) == 0;
}

// "set k (its name)", for fit position k of the setup.
std::string SetName(const FitSetup& setup, int k)
{
    const std::string name = k >= 1 && k <= static_cast<int>(setup.sets.size()) ? setup.sets[k - 1].name : "";
    return "set " + std::to_string(k) + (name.empty() ? "" : " (" + name + ")");
}

// Parameter m's name as the report writes it.
std::string ParamName(const FitResult& fit, int m)
{
    return fit.named ? fit.names(m).trimmed() : "parameter " + std::to_string(m);
}

// Where the series a model sums in closed form diverges at the parameters a
// (K·c1 of the isodesmic model at 1 or beyond): what the model needs, the
// largest ratio and where it is reached, and what to lower; "" for a model
// without such a series, or where it converges at every point.
std::string BeyondThePole(const FitSetup& setup, const FitResult& fit, const Array<double>& a)
{
    const FitProblem& p = fit.problem;
    const ModelInfo& model = ModelEntry(p.model);
    if (!model.seriesRatio) return {};
    long worst = 0;
    double largest = 0.0;
    for (long i = 1; i <= p.numPoints; ++i) {
        double ratio = 0.0;
        try {
            ratio = model.seriesRatio(p, i, a);
        } catch (const RuntimeError& e) {
            if (!IsArithmeticError(e)) throw;
            continue;
        }
        if (ratio >= 1.0 && ratio > largest) {
            largest = ratio;
            worst = i;
        }
    }
    if (worst == 0) return {};
    const ModelRow& row = ModelRowOf(p.model);
    std::string lnK = "ln K";
    for (std::size_t g = 0; g < row.paramCount; ++g)
        if (row.params[g].global == ModelGlobal::LnK1)
            lnK = ParamName(fit, p.parPerSet * p.numSets + 1 + static_cast<int>(g));
    const std::string kc = "K\xB7" "c";
    return "the model needs " + kc + " below 1 at every point (c the monomer's concentration there), and at the " +
           "starting values " + kc + " reaches " + FormatForDisplay(largest) + " for " +
           SetName(setup, p.pointSet(worst)) + " at " + FormatForDisplay(p.x(worst)) + " cm: lower " + lnK +
           ", or the Ref.Conc. of each set where " + kc + " reaches 1";
}

// What keeps the iteration from starting at the parameters `start`, in
// words a user can act on, or "" where the start computes (the error then
// arose later). A start where the model's series diverges (BeyondThePole);
// else the first point whose model value, or the first parameter
// whose derivative, cannot be computed; or the parameter whose curvature
// lies beyond what the elimination can take (its pivots are tested in single
// precision, up to some 3.4e38). A nonideal fit of absorbance scans with
// their extinction coefficients left at 1, say, has concentrations of
// thousands in its virial term, whose derivative then runs to 1e30.
std::string StartTrouble(const FitSetup& setup, const FitResult& fit, const Array<double>& start)
{
    // The routine the error arose in stays the one the report names.
    const struct KeepLabel {
        std::string label = gCurProc;
        ~KeepLabel() { gCurProc = label; }
    } keep;
    const FitProblem& p = fit.problem;
    const auto setName = [&](int k) { return SetName(setup, k); };
    const auto paramName = [&](int m) { return ParamName(fit, m); };
    const std::string change = ": change the starting values of its set's Ref.Conc. and Ext.Coeff. (the "
                               "concentrations the model works with are the signal divided by the extinction "
                               "coefficient) or of the global parameters";
    Array<double> a = start, trial = start;
    const ModelInfo& model = ModelEntry(p.model);
    if (const std::string pole = BeyondThePole(setup, fit, a); !pole.empty()) return pole;
    for (long i = 1; i <= p.numPoints; ++i) {
        const int k = p.pointSet(i);
        double y0 = 0.0;
        try {
            y0 = ModelValue(p, i, a);
        } catch (const RuntimeError& e) {
            if (!IsArithmeticError(e)) throw;
            return "the model cannot be computed at the starting values for " + setName(k) + " at " +
                   FormatForDisplay(p.x(i)) + " cm" + change;
        }
        for (int m = 1; m <= p.ma; ++m) {
            if (p.ia(m) == 0) continue;
            try {
                CentralDifference(model, p, i, a, trial, m, y0);
            } catch (const RuntimeError& e) {
                if (!IsArithmeticError(e)) throw;
                trial = a;
                return "the derivative of " + paramName(m) + " cannot be computed at the starting values for " +
                       setName(k) + " at " + FormatForDisplay(p.x(i)) + " cm" + change;
            }
        }
    }
    Array2<double> alpha(1, p.ma, 1, p.ma), beta(1, p.ma, 1, 1);
    double chi = 0.0;
    try {
        MRQCOF(p, a, p.ma, alpha, beta, p.ma, chi);
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        return "the sums of the derivatives overflow at the starting values" + change;
    }
    int j = 0, worst = 0;
    double largest = 0.0;
    for (int m = 1; m <= p.ma; ++m) {
        if (p.ia(m) == 0) continue;
        ++j;
        if (std::fabs(alpha(j, j)) > largest) {
            largest = std::fabs(alpha(j, j));
            worst = m;
        }
    }
    if (largest > std::numeric_limits<float>::max())
        return "the derivatives of " + paramName(worst) + " at the starting values are too large to solve for (the " +
               "sum of their squares is " + FormatForDisplay(largest) + "): change its starting value, or the " +
               "sets' Ref.Conc. and Ext.Coeff. (the concentrations the model works with are the signal divided " +
               "by the extinction coefficient)";
    return {};
}

// Iterates the built fit, then computes its model values.
void Iterate(FitResult& fit)
{
    MrqState lm;
    lm.threads = MachineThreads();  // every core for the points of a large fit; the same results
    fit.threads = lm.threads;
    fit.iterated = true;
    // The flag is the last MRQMIN1 call's however the iteration ends.
    struct Keep {
        FitResult& fit;
        const MrqState& lm;
        ~Keep() { fit.covarSingular = lm.covarSingular; }
    } keep{fit, lm};
    // A singular matrix met at every step is written once, with its count
    // when the iteration ends.
    LogRepeatsOnce once;
    FitTrail trail = FitCommandTrail(fit.problem);
    const FitLoopEnd end =
        FitData(fit.problem, fit.a, fit.chiSq, fit.covar, lm, fit.iterations, kMaxFitIterations, AtLimit::Finish, &trail);
    gFitRunning = false;
    SetLogStatus(" ");
    fit.unevaluableSteps = lm.unevaluableTrials;
    if (fit.iterations == 0) {
        fit.end = FitResult::End::Halted;
        return;
    }
    for (int i = 1; i <= fit.problem.numPoints; ++i) fit.yFit(i) = ModelValue(fit.problem, i, fit.a);
    fit.end = FitResult::End::Completed;
    if (end == FitLoopEnd::NotConverged) {
        fit.converged = false;
        fit.covarSingular = lm.covarSingular;
        fit.notConvergedWhy = NotConvergedWhy(fit, trail);
    } else if (end == FitLoopEnd::Stuck) {
        fit.converged = false;
        fit.notConvergedWhy = lm.trialUnevaluable
                                  ? "no step from here can be computed: the model cannot be evaluated beyond these parameters"
                                  : "no step from here lowers chi-square, although its slope says it should fall";
    }
}

}  // namespace

FitTrail FitCommandTrail(const FitProblem& pr)
{
    FitTrail trail;
    // The problem is the fit's own, alive for as long as its iteration.
    trail.goOn = [&pr](const FitTrail& t, const Array<double>& a, double chiSq) { return GoesOn(pr, t, a, chiSq); };
    return trail;
}

std::string NotConvergedWhy(const FitResult& fit, const FitTrail& trail)
{
    if (fit.covarSingular) return "the final matrix is singular";
    const int worst = RunningAway(fit.problem, trail, fit.a, fit.chiSq);
    if (worst == 0) {
        const double fell = FallOverLastQuarter(trail, fit.chiSq);
        const std::string over = " over the last " + std::to_string(trail.limit / 4) + " iterations)";
        return "what keeps it from converging cannot be told (chi-square " +
               (fell > 0.0 ? "fell by " + FormatForDisplay(fell) + " of itself" : std::string("did not fall")) + over;
    }
    return ParamName(fit, worst) + " is running away (from " + FormatForDisplay(trail.half(worst)) + " to " +
           FormatForDisplay(fit.a(worst)) + " over the last " + std::to_string(trail.limit - trail.limit / 2) +
           " iterations)";
}

FitResult RunFit(const FitSetup& setup)
{
    FitResult fit;
    SetupDataArrays(setup, fit);
    gCurProc = "cmdFit_Me";
    const bool ok = SetupParameterArray(setup, fit);
    gCurProc = "cmdFit_Me";
    if (!ok) {
        dialogs().MsgBox("No Parameters Chosen for Fitting!", mb::OKOnly | mb::Exclamation, "Parameter Choice Error");
        fit.end = FitResult::End::Refused;
        return fit;
    }
    SetLogStatus(kHaltHint);
    gFitRunning = true;
    {
        LogBlock header;
        WriteReportHeader(setup.model);
    }
    DoEvents();
    DoEvents();
    const Array<double> start = fit.a;
    try {
        Iterate(fit);
    } catch (const RuntimeError& e) {
        gFitRunning = false;
        fit.end = FitResult::End::Failed;
        fit.error = e.description();
        // An error at the start says where the starting values fail and what
        // to change; the routine it arose in stays the one named.
        if (IsArithmeticError(e)) {
            const std::string why = StartTrouble(setup, fit, start);
            if (!why.empty()) fit.error += ". The fit cannot start: " + why + ".";
        }
    } catch (const std::exception& e) {
        gFitRunning = false;
        fit.end = FitResult::End::Failed;
        fit.error = e.what();
    }
    return fit;
}

}  // namespace kv
