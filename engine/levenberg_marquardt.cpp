#include "engine/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/checked.h"
#include "core/hooks.h"
#include "core/shared_state.h"  // gCurProc, kMaxParams
#include "engine/damped_step.h"
#include "engine/gauss_jordan.h"

namespace kv {

void CheckParameterCount(int ma)
{
    if (ma > kMaxParams)
        Raise(err::Subscript, "Subscript out of range: the fit has " + std::to_string(ma) +
                                  " parameters, at most " + std::to_string(kMaxParams) + " are allowed");
}

namespace {

// Start of a fit: count the free parameters, start the damping at 0.001 and
// take curvature, gradient and chi-square at the starting parameters.
void StartFit(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, int nca, double& chisq,
              double& alamda, MrqState& st)
{
    st.mfit = 0;
    for (long l = 1; l <= ma; ++l)
        if (pr.ia(l) != 0) ++st.mfit;
    alamda = st.startDamping;
    st.rise = 2.0;
    st.unevaluableTrials = 0;
    st.accepted = false;
    st.trialUnevaluable = false;
    MRQCOF(pr, a, ma, alpha, st.beta, nca, chisq, st.threads, st.stepScale);
    st.ochisq = chisq;
    for (long l = 1; l <= ma; ++l) st.atry(l) = a(l);
}

// covar = alpha with its diagonal multiplied by (1 + alamda); da = beta.
void DampedSystem(const Array2<double>& alpha, Array2<double>& covar, double alamda, MrqState& st)
{
    for (long j = 1; j <= st.mfit; ++j) {
        for (long k = 1; k <= st.mfit; ++k) covar(j, k) = alpha(j, k);
        covar(j, j) = Mul(alpha(j, j), Add(1.0, alamda));
        st.da(j, 1) = st.beta(j, 1);
    }
}

// The trial was better: keep it.
void AcceptStep(Array<double>& a, int ma, Array2<double>& covar, Array2<double>& alpha, double chisq, MrqState& st)
{
    st.ochisq = chisq;
    for (long j = 1; j <= st.mfit; ++j) {
        for (long k = 1; k <= st.mfit; ++k) alpha(j, k) = covar(j, k);
        st.beta(j, 1) = st.da(j, 1);
    }
    for (long l = 1; l <= ma; ++l) a(l) = st.atry(l);
}

// The decrease of chi-square that the quadratic model predicts for the
// increments da of the damped system (alpha with its diagonal × (1 +
// alamda))·da = beta: 2 da·beta - da·alpha·da = da·beta + alamda
// Σ alpha(j,j)·da(j)².
double PredictedDecrease(const Array2<double>& alpha, double alamda, const MrqState& st)
{
    double predicted = 0.0;
    for (long j = 1; j <= st.mfit; ++j) {
        const double d = st.da(j, 1);
        predicted += d * st.beta(j, 1) + alamda * alpha(j, j) * d * d;
    }
    return predicted;
}

// The factor by which an accepted step lowers the damping (H. B. Nielsen,
// "Damping parameter in Marquardt's method", IMM-REP-1999-05): with rho the
// decrease of chi-square over the decrease the quadratic model predicted,
// max(1/10, 1 - (2 rho - 1)³). A step the model foresaw well (rho near 1 or
// above) lowers the damping tenfold; one it foresaw poorly keeps it, or
// raises it up to twice (rho near 0).
double FallAfterAcceptance(double decrease, double predicted)
{
    constexpr double kFastest = 0.1;
    if (!(predicted > 0.0)) return kFastest;
    const double rho = decrease / predicted;
    if (rho >= 1.0) return kFastest;
    const double t = 2.0 * rho - 1.0;
    return std::max(kFastest, 1.0 - t * t * t);
}

// Whether the trial may be accepted: false where its chi-square, computed
// from its model values alone, does not fall (then in chisq). Where those
// cannot be computed, the curvature sums decide, as without this check.
bool TrialMayLower(const FitProblem& pr, int ma, double& chisq, MrqState& st)
{
    try {
        chisq = ChiSquare(pr, st.atry, ma, st.threads);
    } catch (const RuntimeError&) {
        return true;
    }
    return chisq < st.ochisq;
}

}  // namespace

namespace {

// The Gauss-Newton step's factorisation: the Cholesky factor of the slightly
// damped curvature matrix, row by row, and the forward substitution of
// beta. A pivot that is not positive marks a direction without information,
// whose increment is left at zero. False where an entry is not finite.
struct GaussNewton {
    std::size_t n = 0;
    std::vector<double> l, y;
    std::vector<bool> used;
};

bool Factor(const Array2<double>& alpha, const Array2<double>& beta, int mfit, GaussNewton& g)
{
    const auto n = static_cast<std::size_t>(mfit);
    g.n = n;
    g.l.assign(n * n, 0.0);
    g.used.assign(n, false);
    g.y.assign(n, 0.0);
    std::vector<double>& l = g.l;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = alpha(static_cast<long>(i + 1), static_cast<long>(j + 1));
            if (i == j) sum *= 1.0 + 1e-12;
            if (!std::isfinite(sum)) return false;
            for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            if (i == j) {
                const double d = alpha(static_cast<long>(i + 1), static_cast<long>(i + 1));
                g.used[i] = sum > 1e-14 * std::fabs(d) && sum > 0.0;
                l[i * n + i] = g.used[i] ? std::sqrt(sum) : 0.0;
            } else {
                l[i * n + j] = g.used[j] ? sum / l[j * n + j] : 0.0;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!g.used[i]) continue;
        double sum = beta(static_cast<long>(i + 1), 1);
        for (std::size_t k = 0; k < i; ++k) sum -= l[i * n + k] * g.y[k];
        g.y[i] = sum / l[i * n + i];
    }
    return true;
}

}  // namespace

std::optional<StepScaleSums> SumsWithStepScale(const FitProblem& pr, Array<double>& a, int ma, int nca,
                                               double stepScale, const MrqState& st)
{
    StepScaleSums s{stepScale, Array2<double>(1, nca, 1, nca), Array2<double>(1, nca, 1, 1)};
    double chisq = 0.0;
    try {
        MRQCOF(pr, a, ma, s.alpha, s.beta, nca, chisq, st.threads, stepScale);
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        return std::nullopt;
    }
    return s;
}

void GoOnWithSums(const StepScaleSums& s, Array2<double>& alpha, double& alamda, MrqState& st)
{
    for (long j = 1; j <= st.mfit; ++j) {
        for (long k = 1; k <= st.mfit; ++k) alpha(j, k) = s.alpha(j, k);
        st.beta(j, 1) = s.beta(j, 1);
    }
    st.stepScale = s.stepScale;
    alamda = kStartDamping;
    st.rise = 2.0;
    st.accepted = false;
    st.damping = alamda;
}

double GaussNewtonGain(const Array2<double>& alpha, const Array2<double>& beta, int mfit)
{
    GaussNewton g;
    if (!Factor(alpha, beta, mfit, g)) return std::numeric_limits<double>::infinity();
    // gain = |L⁻¹·beta|²: the forward substitution alone.
    double gain = 0.0;
    for (std::size_t i = 0; i < g.n; ++i)
        if (g.used[i]) gain += g.y[i] * g.y[i];
    return std::isfinite(gain) ? gain : std::numeric_limits<double>::infinity();
}

std::vector<double> GaussNewtonStep(const Array2<double>& alpha, const Array2<double>& beta, int mfit)
{
    GaussNewton g;
    if (!Factor(alpha, beta, mfit, g)) return {};
    // The back substitution Lᵀ·step = y.
    std::vector<double> step(g.n, 0.0);
    for (std::size_t i = g.n; i-- > 0;) {
        if (!g.used[i]) continue;
        double sum = g.y[i];
        for (std::size_t k = i + 1; k < g.n; ++k) sum -= g.l[k * g.n + i] * step[k];
        step[i] = sum / g.l[i * g.n + i];
    }
    for (const double x : step)
        if (!std::isfinite(x)) return {};
    return step;
}

// One Levenberg-Marquardt step (Numerical Recipes' mrqmin, unweighted):
//   start (alamda < 0): mfit, alamda = startDamping (0.001), alpha/beta/chisq
//     at a
//   solve (alpha with diagonal × (1 + alamda))·da = beta: GAUSSJ's
//     increments, by its elimination restricted to the fit's structure in a
//     step call (engine/damped_step.h), by GAUSSJ itself in the final call
//   final (alamda = 0): covariance and curvature to parameter order, return
//   trial atry = a + da over the free parameters; chi-square there
//   accept (chisq < ochisq, strict): alamda × FallAfterAcceptance (1/10 to
//     2, by how well the quadratic model foresaw the decrease; not below
//     kMinDamping)
//   reject: alamda × rise, rise doubled (2, 4, 8, ... rejections in a row;
//     back to 2 after an acceptance); chisq keeps the trial's value for the
//     caller
//   unevaluable trial (an arithmetic error in its model values or sums):
//   rejected as above, chisq = ochisq
// Both tests of alamda use its single-precision value.
//
// Why the damping follows the prediction. The classic rule divides alamda
// by 10 after every accepted step and multiplies it by 10 after every
// rejected one. In a narrow curved valley (many scans with strong
// constants) that alternates between a trial too long, rejected, and one
// ten times as damped, accepted but short: half the iterations go to
// rejected trials, and the damping that the valley allows, between two
// powers of ten, is never reached. Such fits crept for thousands of
// iterations (bench/README.md, "Derivatives that find the minimum").
void MRQMIN1(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& covar, Array2<double>& alpha, int nca,
             double& chisq, double& alamda, MrqState& st)
{
    gCurProc = "MRQMIN1";
    CheckParameterCount(ma);
    if (CSng(alamda) < 0.0f) StartFit(pr, a, ma, alpha, nca, chisq, alamda, st);
    DoEvents();

    DampedSystem(alpha, covar, alamda, st);
    st.covarSingular = !SolveDampedSystem(covar, st.mfit, nca, st.da, CSng(alamda) == 0.0f);
    if (CSng(alamda) == 0.0f) {
        COVSRT(covar, ma, st.mfit, pr.ia);
        COVSRT(alpha, ma, st.mfit, pr.ia);
        return;
    }

    long j = 0;
    for (long l = 1; l <= ma; ++l) {
        if (pr.ia(l) != 0) st.atry(l) = Add(a(l), st.da(++j, 1));
    }
    const double predicted = PredictedDecrease(alpha, alamda, st);
    st.trialUnevaluable = false;
    // After an accepted step, with the damping just lowered, the next trial
    // mostly overshoots; after a rejected one it mostly lands.
    const bool likelyRejected = st.accepted;
    st.accepted = false;
    try {
        if (!st.sumsOnlyWhereLower || !likelyRejected || TrialMayLower(pr, ma, chisq, st))
            MRQCOF(pr, st.atry, ma, covar, st.da, nca, chisq, st.threads, st.stepScale);
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        // A trial whose model values cannot be evaluated has, in effect, an
        // infinite chi-square: reject it and go on from the accepted
        // parameters, whose chi-square the caller sees.
        st.trialUnevaluable = true;
        ++st.unevaluableTrials;
        chisq = st.ochisq;
    }
    DoEvents();

    st.accepted = !st.trialUnevaluable && chisq < st.ochisq;
    if (st.accepted) {
        const double lower = FallAfterAcceptance(st.ochisq - chisq, predicted);
        AcceptStep(a, ma, covar, alpha, chisq, st);
        alamda = std::max(alamda * lower, kMinDamping);
        st.rise = 2.0;
    } else {
        alamda = Mul(alamda, st.rise);
        st.rise = Mul(st.rise, 2.0);
    }
    st.damping = alamda;
}

}  // namespace kv
