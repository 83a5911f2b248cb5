// The eleven association models: one equation each, registered once.
//
// Every equation returns the signal that its model predicts at one fitted
// point i (1-based) for a parameter vector a laid out as the fit lays it out:
//   a(ds)            baseline of fit set ds (signal units)
//   a(S + ds)        ln of the reference concentration of set ds (of A)
//   a(2S + ds)       ln of the reference concentration of B (two-component models)
//   a(NP·S + k)      the model's global parameters g1..g5
// with S = numSets and NP = parPerSet of the fit's problem, whose point and
// per-set arrays (engine/fit_problem.h) supply the rest.
//
// Model m (the model list's index) uses FUNCSm for m = 0..3 and FUNCS(m+1)
// for m = 4..10; each PARTIALSk estimates the derivatives of FUNCSk by central
// differences (engine/partials.h).
#pragma once

#include "core/array.h"
#include "engine/fit_problem.h"

namespace kv {

// The arrays of the points that the unchecked evaluation of a point reads
// directly, element 0 being point 1; the caller has checked that they hold
// every point.
struct PointArrays {
    const int* pointSet = nullptr;
    const int* noPlot = nullptr;
    const double* y = nullptr;
};

// One registered model.
struct ModelInfo {
    const char* funcName;      // "FUNCS0" ... "FUNCS11", the label in gCurProc
    const char* partialsName;  // "PARTIALS0" ...
    double (*equation)(const FitProblem& pr, long i, const Array<double>& a);  // every step checked: raises
    // For the curvature sums' hot loop only (engine/curvature.cpp): the same
    // operations unchecked (engine/cdouble.h), giving `equation`'s value bit
    // for bit unless FDbl::trouble is set or the value is not finite, where
    // `equation` might raise. They keep the point's arrays between calls in
    // the thread's memo (model::ForgetPoint) and set no gCurProc.
    double (*unchecked)(const FitProblem& pr, long i, const Array<double>& a);
    // One point of the curvature sums (engine/unchecked_point.h): y0 at a,
    // dy = y(i) − y0 and CentralDifference (engine/partials.h) over
    // `unchecked` for the parameters all[0..n) at point i, side by side
    // (StepRules, engine/step_rule.h, with the step scale stepScale), into
    // dyda[all[k]], in one call: where a rule cannot be computed unchecked,
    // a free parameter's derivative is taken checked and of a held one,
    // whose derivative the sums do not read, only that it can be computed
    // (DerivativeComputable). False where `equation` might raise (the
    // caller computes the point checked).
    // trial equals a on entry and again on return; a and trial are read and
    // written without bounds checks (the caller has checked every index the
    // equation can name).
    bool (*uncheckedPoint)(const ModelInfo& model, const FitProblem& pr, const PointArrays& arrays, long i,
                           const Array<double>& a, Array<double>& trial, const int* all, int n, double& y0,
                           double& dy, double* dyda, double stepScale);
    double f0;  // initial derivative step, as a fraction of the parameter
    double hz;  // derivative step of a parameter equal to 0
    int globals;  // the number of global parameters g1.. the equation reads
    // The equation's last step adds the baseline a(ds) to a value that does
    // not read it (at a mass-conservation point it is not read at all).
    bool baselineLast;
    // The ratio of the series the equation sums in closed form at point i,
    // which must stay below 1 for the point's value to be computed (model
    // 9's K·c1: beyond 1 the series diverges); nullptr for a model whose
    // points have none. Raises as the equation does where it cannot be
    // computed itself.
    double (*seriesRatio)(const FitProblem& pr, long i, const Array<double>& a) = nullptr;
};

// The entry of model m (0..10); any other number raises error 5.
const ModelInfo& ModelEntry(int model);

// Sets gCurProc to the model function's name, then evaluates its equation.
double EvaluateModel(const ModelInfo& model, const FitProblem& pr, long i, const Array<double>& a);

// The model dispatch: the value of the problem's model at point i.
double ModelValue(const FitProblem& pr, long i, const Array<double>& a);

// The model functions by their own names: ymod receives the value (left as
// it was when the evaluation raises).
void FUNCS0(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS1(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS2(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS3(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS5(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS6(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS7(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS8(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS9(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS10(const FitProblem& pr, long i, const Array<double>& a, double& ymod);
void FUNCS11(const FitProblem& pr, long i, const Array<double>& a, double& ymod);

}  // namespace kv
