// Levenberg-Marquardt minimisation of the unweighted chi-square (the plain
// residual sum of squares) of the current global fit.
//
// A fit is one uninterrupted sequence of calls to MRQMIN1: one start call with
// alamda < 0, step calls with alamda as the previous call left it, and one
// final call with alamda = 0 that leaves the covariance matrix in covar (and
// the curvature matrix in alpha), both in parameter order with zero rows and
// columns for held parameters. Free parameters are those with ia(l) != 0 in
// the fit's problem; inside a fit they are numbered 1..mfit in ascending
// parameter order ("compact order"). The points, the model and the free
// flags come from the problem (engine/fit_problem.h); what is kept between
// the calls of one fit lives in an MrqState that the caller owns.
//
// All arrays are 1-based. At most kMaxParams (256) parameters: more raise
// error 9 before anything changes.
//
// Threads: the engine may run on several threads at once, each thread with
// its own MrqState, parameter vector and matrices. It only reads a
// FitProblem, so the threads may share one or each have a copy. What the
// engine keeps between evaluations (the remembered exp and pow values, the
// unchecked evaluations' point and set memos, FDbl's note of trouble) and
// gCurProc are each thread's own; an error is raised on the thread whose
// call met it, with that thread's gCurProc. DoEvents pumps events only on
// the program's own thread. While any thread computes, nothing may change
// the problem, DampedStepSolver() or the hooks.
#pragma once

#include <optional>
#include <vector>

#include "core/array.h"
#include "engine/fit_problem.h"

namespace kv {

// The damping factor a fit starts with.
inline constexpr double kStartDamping = 0.001;

// Smallest damping factor: an accepted step lowers alamda down to this value
// and no further, so a step call can never look like a final call.
inline constexpr double kMinDamping = 1e-30;

// Damping at which a step cannot lower chi-square any more: the increments
// are then at most about 1e-16 of what the gradient asks, so the change of
// chi-square a trial can make is below its last digit. The fit loop ends
// there (fit/fit_loop.h).
inline constexpr double kMaxDamping = 1e16;

// State kept between the calls of one fit; the caller owns it (the fit run
// one, a confidence search one for its refits, each of which starts it anew).
struct MrqState {
    Array2<double> beta{1, 256, 1, 1};  // gradient at the best parameters (compact order)
    Array<double> atry{1, 256};         // trial parameter vector (parameter order)
    Array2<double> da{1, 256, 1, 1};    // right-hand side, then increments / trial gradient
    double ochisq = 0.0;                // chi-square of the last accepted parameters
    int mfit = 0;                       // number of free parameters, counted by the start call
    // Trial steps of this fit rejected because their model values could not
    // be evaluated (overflow, logarithm of a non-positive number, division by
    // zero), and whether the last step call's trial was one of them.
    int unevaluableTrials = 0;
    bool trialUnevaluable = false;
    // Whether the last step call accepted its trial (chi-square fell).
    bool accepted = false;
    // The damping a start call begins with, and the damping the last step
    // call left. A fit continued in rounds (the confidence search's refits)
    // starts each round with the damping the last one reached.
    double startDamping = kStartDamping;
    double damping = 0.0;
    // The factor of the damping's next rise: 2 after an accepted step,
    // doubled by every rejected one (see MRQMIN1).
    double rise = 2.0;
    // Whether the last call met a singular damped matrix (after the final
    // call: whether the covariance is not valid).
    bool covarSingular = false;
    // The threads the curvature sums of this fit may use (MRQCOF's
    // `threads`): 1, the default, computes on the calling thread alone. The
    // fit command sets MachineThreads() (engine/worker_pool.h); a caller
    // that runs several fits side by side sets 1 in each. The results are
    // the same bit for bit whatever the count.
    int threads = 1;
    // A trial whose chi-square does not fall is rejected on its chi-square
    // alone (ChiSquare), its curvature sums never computed: the steps and
    // every accepted value are the same. The check is made after an accepted
    // step, where the next trial, its damping just lowered, mostly
    // overshoots (a refit crawling along a valley rejects some nine trials
    // in ten there, and accepts nearly every trial after a rejected one,
    // which goes straight to its sums). Only the bookkeeping of rejected
    // trials can differ: one whose sums, not its values, cannot be computed
    // counts as a plain rise, not as unevaluable, and leaves its chi-square
    // in chisq. For fits that report no unevaluable steps (the confidence
    // search's refits); off by default.
    bool sumsOnlyWhereLower = false;
    // The scale of the derivative steps of this fit's curvature sums
    // (engine/step_rule.h): 1, but 0.1 or 0.01 once the fit loop has gone
    // on with shorter steps where the rule's did not describe chi-square
    // (GoOnWithSums, fit/fit_loop.h). The fit loop sets startStepScale at
    // each fit's start; MRQMIN1 only reads it.
    double stepScale = 1.0;
    // The scale a fit starts with: 1, or, for a fit that goes on from where
    // another ended (a refit's next round), the scale that one had reached.
    double startStepScale = 1.0;
};

// One step (see above) on the points of problem pr (1..pr.numPoints):
// a: the parameters (1..ma), replaced by the trial when a step is accepted;
// covar, alpha: 1..nca square matrices the caller keeps between calls;
// chisq: the trial's chi-square after a step, accepted or not. A trial whose
// model values cannot be evaluated (an arithmetic error) is rejected like a
// rise of chi-square, and chisq is then that of the accepted parameters; only
// an error at the starting parameters reaches the caller.
void MRQMIN1(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& covar, Array2<double>& alpha, int nca,
             double& chisq, double& alamda, MrqState& st);

// The curvature sums at the accepted parameters a with derivative steps
// stepScale times the rule's (engine/step_rule.h): alpha (its leading mfit
// block) and beta as a step call leaves them, 1..nca. Empty where they
// cannot be computed so (an arithmetic error).
struct StepScaleSums {
    double stepScale;
    Array2<double> alpha, beta;
};
std::optional<StepScaleSums> SumsWithStepScale(const FitProblem& pr, Array<double>& a, int ma, int nca,
                                               double stepScale, const MrqState& st);

// A fit, between its start and final calls, goes on from its accepted
// parameters with those sums (s, taken at them) in place of its own:
// alpha and st.beta replaced, st.stepScale = s.stepScale for every later
// call, the damping started again (alamda = kStartDamping, its next rise
// 2). Chi-square is that of the parameters, unchanged. The fit loop does so
// where the rule's steps may not describe chi-square (fit/fit_loop.h).
void GoOnWithSums(const StepScaleSums& s, Array2<double>& alpha, double& alamda, MrqState& st);

// The decrease of chi-square that a full Gauss-Newton step from the
// accepted parameters predicts: betaᵀ·alpha⁻¹·beta over the leading mfit
// block (compact order), alpha and beta as a step call leaves them. A
// direction the data do not determine (a zero or nearly zero pivot) adds
// nothing: the solve is that of alpha with its diagonal × (1 + 1e-12).
// +infinity where even that cannot be factored (a non-finite entry).
double GaussNewtonGain(const Array2<double>& alpha, const Array2<double>& beta, int mfit);

// That step itself: the increments of the free parameters (compact order,
// 0..mfit-1), 0 in a direction the data do not determine; empty where the
// matrix cannot be factored.
std::vector<double> GaussNewtonStep(const Array2<double>& alpha, const Array2<double>& beta, int mfit);

// Curvature matrix alpha = JᵀJ (leading mfit x mfit block, compact order),
// gradient beta(·,1) = Jᵀr and chisq = rᵀr at a, for the problem's model
// over its points. Computes only the derivatives that can be nonzero for
// each point; bit for bit the same results as MRQCOF_Reference, and the same
// first error with the same sums left behind.
// threads: how many threads may compute the points' model values and
// derivatives (the calling thread and threads of engine/worker_pool.h); the
// calling thread adds them to the sums in point order, so the results do
// not depend on the count. Used only where the call has at least
// kMinPointsPerThreadedCall points; 1 computes on the calling thread alone.
void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int nca,
            double& chisq, int threads);
// With the derivative steps stepScale times the rule's (engine/step_rule.h).
void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int nca,
            double& chisq, int threads, double stepScale);
// On the calling thread alone.
void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int nca,
            double& chisq);

// MRQCOF's chisq at a, bit for bit, from the model values alone (no
// derivatives: some twentieth of the work). Where a point cannot be
// computed it raises, not necessarily the error MRQCOF would raise first.
double ChiSquare(const FitProblem& pr, Array<double>& a, int ma, int threads);

// Fewer points than this are summed on the calling thread alone, whatever
// the thread count: handing blocks of points to other threads would cost
// more than it saves.
inline constexpr long kMinPointsPerThreadedCall = 2048;

// The literal loop: every derivative of every point, mfit² products per
// point. Kept as the reference that MRQCOF is checked against.
void MRQCOF_Reference(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
                      int nca, double& chisq);
void MRQCOF_Reference(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
                      int nca, double& chisq, double stepScale);

// Raises error 9 with a clear text when ma exceeds kMaxParams.
void CheckParameterCount(int ma);

}  // namespace kv
