// Curvature matrix, gradient and chi-square of the unweighted fit:
//   alpha(j,k) = Σ_i dy_i/da_j · dy_i/da_k     (JᵀJ over the free parameters)
//   beta(j,1)  = Σ_i (y_i − ymod_i) · dy_i/da_j (Jᵀr)
//   chisq      = Σ_i (y_i − ymod_i)²
// j and k in compact order (the free parameters numbered in ascending
// parameter order); only the lower triangle is summed, then mirrored.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/shared_state.h"  // gCurProc, kMaxParams, IsTwoComponentModel
#include "engine/levenberg_marquardt.h"
#include "engine/model_point.h"
#include "engine/models.h"
#include "engine/partials.h"
#include "engine/cdouble.h"
#include "engine/raw_block.h"
#include "engine/step_rule.h"

namespace kv {

namespace {

// Compact number of every parameter (0 for a held one); returns mfit.
int CompactOrder(const Array<int>& ia, int ma, std::vector<int>& compact)
{
    compact.assign(static_cast<std::size_t>(ma) + 1, 0);
    int mfit = 0;
    for (long l = 1; l <= ma; ++l)
        if (ia(l) != 0) compact[l] = ++mfit;
    return mfit;
}

void ClearSums(Array2<double>& alpha, Array2<double>& beta, int mfit, double& chisq)
{
    for (long j = 1; j <= mfit; ++j) {
        for (long k = 1; k <= j; ++k) alpha(j, k) = 0.0;
        beta(j, 1) = 0.0;
    }
    chisq = 0.0;
}

void MirrorLowerTriangle(Array2<double>& alpha, int mfit)
{
    for (long j = 2; j <= mfit; ++j)
        for (long k = 1; k <= j - 1; ++k) alpha(k, j) = alpha(j, k);
}

// The parameters that the values of one set's points can depend on.
struct SetParams {
    std::vector<int> all;   // ascending, held ones included
    std::vector<int> free;  // the free ones among them
};

// A point of set ds reads only its set's baseline a(ds), the ln reference
// concentration(s) the model takes for the set (its own a(S + ds); in the
// two-component models a(S + L + 1) and a(2S + L + 1) of the set L it is
// linked to) and the global parameters a(NP·S + 1 .. ma). Any other
// parameter's trial values leave the model value unchanged, so its central
// difference is exactly 0 and its products add nothing to the sums.
// Element 0 (used for a point whose set is out of range) lists every parameter.
std::vector<SetParams> ParamsBySet(const FitProblem& pr, int ma, const std::vector<int>& compact)
{
    const Array<int>& linkTo = pr.linkTo;
    const long S = pr.numSets, G = static_cast<long>(pr.parPerSet) * pr.numSets;
    const bool twoComponent = IsTwoComponentModel(pr.model);
    std::vector<SetParams> sets(static_cast<std::size_t>(std::max(S, 0L)) + 1);
    std::vector<char> used;
    for (long ds = 0; ds <= S; ++ds) {
        used.assign(static_cast<std::size_t>(ma) + 1, ds == 0 ? 1 : 0);
        auto use = [&](long l) {
            if (l >= 1 && l <= ma) used[l] = 1;
        };
        const bool linkKnown = ds >= 1 && ds - 1 >= linkTo.lbound() && ds - 1 <= linkTo.ubound();
        if (ds >= 1 && twoComponent && !linkKnown) used.assign(used.size(), 1);
        if (ds >= 1) {
            use(ds);
            if (twoComponent && linkKnown) {
                use(S + linkTo(ds - 1) + 1);
                use(2 * S + linkTo(ds - 1) + 1);
            } else if (!twoComponent) {
                use(S + ds);
            }
            for (long l = std::max(G + 1, 1L); l <= ma; ++l) use(l);
        }
        for (int l = 1; l <= ma; ++l) {
            if (!used[l]) continue;
            sets[ds].all.push_back(l);
            if (compact[l] != 0) sets[ds].free.push_back(l);
        }
    }
    return sets;
}

// Whether the unchecked evaluations may read the parameters of set ds's
// points without bounds checks (model_point.h, RawParams): every index they
// can read lies within a (and the trial vector, 1..ma). Element 0 stands for
// a point whose set is out of range: never.
std::vector<char> IndicesInRange(const FitProblem& pr, const ModelInfo& entry, int ma, const Array<double>& a)
{
    const Array<int>& linkTo = pr.linkTo;
    const long S = pr.numSets, perSet = static_cast<long>(pr.parPerSet) * S;
    const bool twoComponent = IsTwoComponentModel(pr.model);
    const long highest = std::max(perSet + entry.globals, (twoComponent ? 3 : 2) * S);
    const bool vector = a.lbound() <= 1 && highest <= ma && ma <= a.ubound();
    std::vector<char> ok(static_cast<std::size_t>(std::max(S, 0L)) + 1, 0);
    for (long ds = 1; ds <= S; ++ds) {
        ok[ds] = vector;
        if (twoComponent) {
            const bool linkKnown = ds - 1 >= linkTo.lbound() && ds - 1 <= linkTo.ubound();
            ok[ds] = ok[ds] && linkKnown && linkTo(ds - 1) >= 0 && linkTo(ds - 1) < S;
        }
    }
    return ok;
}

}  // namespace

void MRQCOF_Reference(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
                      int, double& chisq)
{
    gCurProc = "MRQCOF";
    CheckParameterCount(ma);
    Array<double> dyda(1, kMaxParams);
    std::vector<int> compact;
    const int mfit = CompactOrder(pr.ia, ma, compact);
    ClearSums(alpha, beta, mfit, chisq);
    const ModelInfo& entry = ModelEntry(pr.model);
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double ymod = EvaluateModel(entry, pr, i, a);
        const double dy = Sub(pr.y(i), ymod);
        ModelPartials(pr, pr.x(i), a, ymod, dyda, ma, i);
        for (long l = 1; l <= ma; ++l) {
            if (pr.ia(l) == 0) continue;
            const long j = compact[l];
            const double wt = dyda(l);
            for (long m = 1; m <= l; ++m) {
                if (pr.ia(m) == 0) continue;
                alpha(j, compact[m]) = Add(alpha(j, compact[m]), Mul(wt, dyda(m)));
            }
            beta(j, 1) = Add(beta(j, 1), Mul(dy, wt));
        }
        chisq = Add(chisq, Mul(dy, dy));
    }
    MirrorLowerTriangle(alpha, mfit);
}

namespace {

// Where the model adds the baseline d = a(ds) of the point's set last,
// y = rest + d (ModelInfo::baselineLast), every value that differs only in
// d is rest + d, the last step of a full evaluation, so the values are the
// same bits without evaluating the rest again: the baseline's trial values
// and, unless d is −0, y0. rest comes from one evaluation with d = +0 (rest
// + 0 is rest, except that a rest of −0 becomes +0, which changes rest + d
// only for a d of −0; no trial baseline is −0). A two-component model's
// mass-conservation point does not read d: every trial value is y0.
double RestOfModel(const ModelInfo& entry, const FitProblem& pr, long i, const Array<double>& a, Array<double>& trial,
                   long ds)
{
    trial(ds) = 0.0;
    const double rest = entry.unchecked(pr, i, trial);
    trial(ds) = a(ds);
    return rest;
}

// y0, dy and the derivatives of the set's parameters at point i, unchecked
// (engine/cdouble.h). False when any step might have raised: the caller then
// computes the point again through the checked path. trial equals a again
// on return.
bool UncheckedPoint(const ModelInfo& entry, const FitProblem& pr, long i, Array<double>& a, Array<double>& trial,
                    const SetParams& p, double& y0, double& dy, std::vector<double>& dyda)
{
    FDbl::trouble = false;
    try {
        const long ds = pr.pointSet(i);
        const bool baselineLast = entry.baselineLast && !(pr.noPlot(i) != 0 && IsTwoComponentModel(pr.model));
        const bool negativeZero = a(ds) == 0.0 && std::signbit(a(ds));
        double rest = 0.0;
        if (baselineLast && !negativeZero) {
            rest = RestOfModel(entry, pr, i, a, trial, ds);
            y0 = (FDbl(rest) + FDbl(a(ds))).v;
        } else {
            y0 = entry.unchecked(pr, i, a);
            if (baselineLast) rest = RestOfModel(entry, pr, i, a, trial, ds);
        }
        dy = pr.y(i) - y0;
        (void)pr.x(i);
        if (!std::isfinite(y0) || !std::isfinite(dy)) return false;
        if (entry.baselineLast && !baselineLast) {
            // A mass-conservation point: the baseline's rule alone, the others side by side.
            int others[kMaxParams];
            int n = 0;
            for (int l : p.all) {
                if (l != ds) {
                    others[n++] = l;
                    continue;
                }
                const double value = y0;
                dyda[l] = StepRule<FDbl>(entry, a, trial, ds, FDbl(y0),
                                         [value](long, const Array<double>&) { return FDbl(value); });
            }
            entry.uncheckedDerivatives(entry, pr, i, a, trial, others, n, y0, 0, 0.0, dyda.data());
        } else {
            entry.uncheckedDerivatives(entry, pr, i, a, trial, p.all.data(), static_cast<int>(p.all.size()), y0,
                                       baselineLast ? ds : 0, rest, dyda.data());
        }
    } catch (const RuntimeError&) {
        FDbl::trouble = true;  // an index out of range: the checked path raises it in its turn
    }
    if (!FDbl::trouble) return true;
    for (int l : p.all) trial(l) = a(l);
    return false;
}

// Whether the step rule of a parameter that point i's value does not read
// might raise there. The literal loop derives every parameter at every
// point; for an unread one y1 = y2 = y0, so its derivative is 0 and adds
// nothing to the sums, and its rule raises only where aj ± h overflows or h
// vanishes (|aj| beyond 1e300, or below 1e-300 and not 0), or where y0 and
// aj are both exactly 0 (r = 0, then h·0.01/r).
struct UnreadRisk {
    bool zero = false;     // some parameter is exactly 0
    bool extreme = false;  // some parameter is beyond those bounds (or NaN)

    UnreadRisk(const Array<double>& a, int ma)
    {
        for (long l = 1; l <= ma; ++l) {
            const double v = std::fabs(a(l));
            zero = zero || v == 0.0;
            extreme = extreme || (v != 0.0 && !(v > 1e-300 && v < 1e300));
        }
    }
    bool At(double y0) const { return extreme || (zero && y0 == 0.0); }
};

// The point through the checked path: raises exactly what the literal loop
// raises for it, under the same label. Where an unread parameter's rule
// might raise, every parameter is derived, in order (all).
void CheckedPoint(const ModelInfo& entry, const FitProblem& pr, long i, Array<double>& a, Array<double>& trial,
                  const SetParams& p, const SetParams& all, const UnreadRisk& risk, double& y0, double& dy,
                  std::vector<double>& dyda)
{
    y0 = EvaluateModel(entry, pr, i, a);
    dy = Sub(pr.y(i), y0);
    (void)pr.x(i);  // passed to the derivative routine by the literal loop, never read
    for (int l : (risk.At(y0) ? all : p).all) dyda[l] = CentralDifference(entry, pr, i, a, trial, l, y0);
}

}  // namespace

// The same sums as MRQCOF_Reference, bit for bit, and the same errors with
// the same numbers and labels: every nonzero product is added to the same
// element in the same point order, and the skipped ones are exact zeros
// (adding ±0 to a sum that starts at +0 never changes it).
// Per point: y0 once, the central differences of the set's parameters only,
// their products only; nothing is allocated inside the point loop. The model
// values are computed unchecked; a point where a step might have raised is
// computed again through the checked path, which raises as the literal loop
// does. Every error inside the point loop carries the model function's
// label, as in the literal loop, so gCurProc is set once before it.
void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int,
            double& chisq)
{
    gCurProc = "MRQCOF";
    CheckParameterCount(ma);
    std::vector<int> compact;
    const int mfit = CompactOrder(pr.ia, ma, compact);
    ClearSums(alpha, beta, mfit, chisq);
    const ModelInfo& entry = ModelEntry(pr.model);
    const std::vector<SetParams> bySet = ParamsBySet(pr, ma, compact);
    const std::vector<char> unchecked = IndicesInRange(pr, entry, ma, a);
    Array<double> trial(1, ma);
    for (long l = 1; l <= ma; ++l) trial(l) = a(l);
    std::vector<double> dyda(static_cast<std::size_t>(ma) + 1, 0.0);
    RawBlock al(alpha, mfit, mfit), be(beta, mfit, 1);
    model::ForgetPoint();
    const UnreadRisk risk(a, ma);
    const long ndata = pr.numPoints;
    if (ndata >= 1) gCurProc = entry.funcName;
    for (long i = 1; i <= ndata; ++i) {
        const long ds = pr.pointSet(i);
        const std::size_t set = ds >= 1 && ds < static_cast<long>(bySet.size()) ? static_cast<std::size_t>(ds) : 0;
        const SetParams& p = bySet[set];
        double y0 = 0.0, dy = 0.0;
        if (risk.extreme || !unchecked[set] || !UncheckedPoint(entry, pr, i, a, trial, p, y0, dy, dyda) ||
            risk.At(y0))
            CheckedPoint(entry, pr, i, a, trial, p, bySet[0], risk, y0, dy, dyda);
        for (std::size_t u = 0; u < p.free.size(); ++u) {
            const int l = p.free[u];
            const long j = compact[l];
            const double wt = dyda[l];
            double* row = al.row(j);
            for (std::size_t v = 0; v <= u; ++v) {
                const int m = p.free[v];
                row[compact[m] - 1] = Add(row[compact[m] - 1], Mul(wt, dyda[m]));
            }
            be(j, 1) = Add(be(j, 1), Mul(dy, wt));
        }
        chisq = Add(chisq, Mul(dy, dy));
    }
    MirrorLowerTriangle(alpha, mfit);
}

}  // namespace kv
