// One point of the curvature sums, unchecked (internal to the engine): its
// model value, residual and the derivatives of its parameters, with the
// model's equation inlined (engine/models.cpp instantiates it per model), so
// that the hot loop makes one call a point.
#pragma once

#include <cmath>
#include <optional>

#include "core/errors.h"
#include "core/shared_state.h"  // kMaxParams, IsTwoComponentModel
#include "engine/cdouble.h"
#include "engine/model_point.h"
#include "engine/models.h"
#include "engine/partials.h"
#include "engine/step_rule.h"

namespace kv {

// y0, dy = y − y0 and the derivatives dyda[l] of the parameters all[0..n) at
// point i with the step scale stepScale (see ModelInfo::uncheckedPoint).
//
// Where the model adds the baseline d = a(ds) of the point's set last,
// y = rest + d (ModelInfo::baselineLast), every value that differs only in
// d is rest + d, the last step of a full evaluation, so the values are the
// same bits without evaluating the rest again: the baseline's trial values
// and, unless d is −0, y0. rest comes from one evaluation with d = +0 (rest
// + 0 is rest, except that a rest of −0 becomes +0, which changes rest + d
// only for a d of −0; no trial baseline is −0). A two-component model's
// mass-conservation point does not read d: every trial value of the
// baseline is y0.
template <FDbl (*Equation)(const FitProblem&, long, const model::RawParams&)>
KV_FLATTEN bool UncheckedPointOf(const ModelInfo& entry, const FitProblem& pr, const PointArrays& arrays, long i,
                                 const Array<double>& a, Array<double>& trial, const int* all, int n, double& y0,
                                 double& dy, double* dyda, double stepScale)
{
    FDbl::trouble = false;
    const model::RawParams av(a);
    const model::RawVector tv(trial);
    try {
        const long ds = arrays.pointSet[i - 1];
        const bool massConservation = arrays.noPlot[i - 1] != 0 && IsTwoComponentModel(pr.model);
        const bool baselineLast = entry.baselineLast && !massConservation;
        const double d = av(ds);
        double rest = 0.0;
        const auto restOfModel = [&] {
            tv(ds) = 0.0;
            const double r = Equation(pr, i, tv).v;
            tv(ds) = d;
            return r;
        };
        if (baselineLast && !(d == 0.0 && std::signbit(d))) {
            rest = restOfModel();
            y0 = (FDbl(rest) + FDbl(d)).v;
        } else {
            y0 = Equation(pr, i, av).v;
            if (baselineLast) rest = restOfModel();
        }
        dy = arrays.y[i - 1] - y0;
        if (!std::isfinite(y0) || !std::isfinite(dy) || FDbl::trouble) return false;
        const long baseline = baselineLast ? ds : 0;
        const auto value = [&pr, i, baseline, rest](long j, const model::RawVector& t) {
            return j == baseline ? Noted(FDbl(rest) + FDbl(t(j))) : Noted(Equation(pr, i, model::RawParams(t)));
        };
        const bool baselineAlone = entry.baselineLast && !baselineLast;
        const auto derive = [&](const int* js, int count) {
            if (baselineAlone) {
                // A mass-conservation point: the baseline's rule alone, the others side by side.
                int others[kMaxParams];
                int m = 0;
                for (int k = 0; k < count; ++k) {
                    if (js[k] != ds) {
                        others[m++] = js[k];
                        continue;
                    }
                    const double v0 = y0;
                    dyda[ds] = StepRule<FDbl>(entry, a, trial, ds, FDbl(y0),
                                              [v0](long, const Array<double>&) { return FDbl(v0); }, stepScale);
                }
                StepRules(entry, a, trial, others, m, FDbl(y0), value, stepScale, dyda);
            } else {
                StepRules(entry, a, trial, js, count, FDbl(y0), value, stepScale, dyda);
            }
        };
        derive(all, n);
        // Where some rule cannot be computed (next to a wall, mostly), the
        // point stays on this path parameter by parameter rather than being
        // derived again whole, checked. A rule that can be computed here
        // gives the checked rule's value; a free parameter's that cannot is
        // taken beside the wall, unchecked where the checked rule raises for
        // certain (UncheckedBesideWall), else checked (CentralDifference); a
        // held one's, which the sums do not read, only needs to be
        // computable, by its rule or beside the wall (DerivativeComputable).
        // Anything raised sends the point to the checked path, which raises
        // it in order. A mass-conservation point's unchecked sums take both
        // components' totals, the checked point only its own: its trouble
        // may be the other's, so it is never certain there.
        if (FDbl::trouble) {
            FDbl::trouble = false;
            const auto heldValue = [&](long j, const model::RawVector& t) {
                return baselineAlone && j == ds ? FDbl(y0) : value(j, t);
            };
            for (int k = 0; k < n && !FDbl::trouble; ++k) {
                const int j = all[k];
                if (pr.ia(j) == 0) {
                    FDbl::trouble = !DerivativeComputable(entry, av, tv, j, FDbl(y0), heldValue, stepScale);
                    continue;
                }
                FDbl::doubt = false;
                derive(&all[k], 1);
                if (!FDbl::trouble) continue;
                FDbl::trouble = false;
                std::optional<double> d;
                if (!FDbl::doubt && !massConservation)
                    d = UncheckedBesideWall(entry, av, tv, j, y0, heldValue, stepScale);
                dyda[j] = d ? *d : CentralDifference(entry, pr, i, a, trial, j, y0, stepScale);
            }
        }
    } catch (const RuntimeError&) {
        FDbl::trouble = true;  // an index out of range: the checked path raises it in its turn
    }
    if (!FDbl::trouble) return true;
    for (int k = 0; k < n; ++k) tv(all[k]) = av(all[k]);
    return false;
}

}  // namespace kv
