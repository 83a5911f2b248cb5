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
    alamda = 0.001;
    st.unevaluableTrials = 0;
    st.accepted = false;
    st.trialUnevaluable = false;
    MRQCOF(pr, a, ma, alpha, st.beta, nca, chisq, st.threads);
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

// The trial was better: keep it, and trust the quadratic model more.
void AcceptStep(Array<double>& a, int ma, Array2<double>& covar, Array2<double>& alpha, double chisq,
                double& alamda, MrqState& st)
{
    alamda = std::max(alamda / 10.0, kMinDamping);
    st.ochisq = chisq;
    for (long j = 1; j <= st.mfit; ++j) {
        for (long k = 1; k <= st.mfit; ++k) alpha(j, k) = covar(j, k);
        st.beta(j, 1) = st.da(j, 1);
    }
    for (long l = 1; l <= ma; ++l) a(l) = st.atry(l);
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

double GaussNewtonGain(const Array2<double>& alpha, const Array2<double>& beta, int mfit)
{
    // Cholesky factor of the slightly damped curvature matrix, row by row;
    // a pivot that is not positive marks a direction without information,
    // whose increment is left at zero.
    const auto n = static_cast<std::size_t>(mfit);
    std::vector<double> l(n * n, 0.0);
    std::vector<bool> used(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = alpha(static_cast<long>(i + 1), static_cast<long>(j + 1));
            if (i == j) sum *= 1.0 + 1e-12;
            if (!std::isfinite(sum)) return std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            if (i == j) {
                const double d = alpha(static_cast<long>(i + 1), static_cast<long>(i + 1));
                used[i] = sum > 1e-14 * std::fabs(d) && sum > 0.0;
                l[i * n + i] = used[i] ? std::sqrt(sum) : 0.0;
            } else {
                l[i * n + j] = used[j] ? sum / l[j * n + j] : 0.0;
            }
        }
    }
    // gain = |L⁻¹·beta|²: the forward substitution alone.
    double gain = 0.0;
    std::vector<double> y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!used[i]) continue;
        double sum = beta(static_cast<long>(i + 1), 1);
        for (std::size_t k = 0; k < i; ++k) sum -= l[i * n + k] * y[k];
        y[i] = sum / l[i * n + i];
        gain += y[i] * y[i];
    }
    return std::isfinite(gain) ? gain : std::numeric_limits<double>::infinity();
}

// One Levenberg-Marquardt step (Numerical Recipes' mrqmin, unweighted):
//   start (alamda < 0): mfit, alamda = 0.001, alpha/beta/chisq at a
//   solve (alpha with diagonal × (1 + alamda))·da = beta: GAUSSJ's
//     increments, by its elimination restricted to the fit's structure in a
//     step call (engine/damped_step.h), by GAUSSJ itself in the final call
//   final (alamda = 0): covariance and curvature to parameter order, return
//   trial atry = a + da over the free parameters; chi-square there
//   accept (chisq < ochisq, strict): alamda / 10 (not below kMinDamping)
//   reject: alamda × 10; chisq keeps the trial's value for the caller
//   unevaluable trial (an arithmetic error in its model values or sums):
//   rejected as above, chisq = ochisq
// Both tests of alamda use its single-precision value.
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
    st.trialUnevaluable = false;
    // After an accepted step, with the damping just lowered, the next trial
    // mostly overshoots; after a rejected one it mostly lands.
    const bool likelyRejected = st.accepted;
    st.accepted = false;
    try {
        if (!st.sumsOnlyWhereLower || !likelyRejected || TrialMayLower(pr, ma, chisq, st))
            MRQCOF(pr, st.atry, ma, covar, st.da, nca, chisq, st.threads);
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
    if (st.accepted)
        AcceptStep(a, ma, covar, alpha, chisq, alamda, st);
    else
        alamda = Mul(alamda, 10.0);
}

}  // namespace kv
