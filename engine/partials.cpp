#include "engine/partials.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/checked.h"
#include "core/shared_state.h"  // gCurProc
#include "engine/step_rule.h"

namespace kv {

double CentralDifference(const ModelInfo& model, const FitProblem& pr, long i, const Array<double>& a,
                         Array<double>& trial, long j, double y0, double stepScale)
{
    const auto value = [&](long, const Array<double>& t) { return CDbl(EvaluateModel(model, pr, i, t)); };
    const std::string label = gCurProc;
    try {
        return StepRule<CDbl>(model, a, trial, j, y0, value, stepScale);
    } catch (const RuntimeError& e) {
        trial(j) = a(j);
        if (!IsArithmeticError(e)) throw;
        // A point that can be computed can be derived: where a step of the
        // rule cannot be, the derivative is taken beside it.
        const std::string raisedIn = gCurProc;
        if (const std::optional<double> d = DerivativeBesideWall<CDbl>(model, a, trial, j, y0, value, stepScale)) {
            gCurProc = label;
            return *d;
        }
        gCurProc = raisedIn;  // the error names where it was raised
        throw;
    }
}

namespace {

// Every parameter, held ones included, in order; a fresh trial vector per
// call, refilled from a before each parameter. y0 is evaluated anew for
// each parameter, as the classic routine does.
void NumericalPartials(const ModelInfo& model, const FitProblem& pr, const Array<double>& a, Array<double>& dyda,
                       int ma, long i, double stepScale = 1.0)
{
    Array<double> trial(1, ma);
    gCurProc = model.partialsName;
    for (long j = 1; j <= ma; ++j) {
        const double y0 = EvaluateModel(model, pr, i, a);
        dyda(j) = 0.0;
        for (long l = 1; l <= ma; ++l) trial(l) = a(l);
        dyda(j) = CentralDifference(model, pr, i, a, trial, j, y0, stepScale);
    }
}

}  // namespace

void ModelPartials(const FitProblem& pr, double, const Array<double>& a, double, Array<double>& dyda, int ma,
                   long i, double stepScale)
{
    NumericalPartials(ModelEntry(pr.model), pr, a, dyda, ma, i, stepScale);
}

#define KV_PARTIALS(name, model)                                                                                 \
    void name(const FitProblem& pr, double, const Array<double>& a, double, Array<double>& dyda, int ma, long i) \
    {                                                                                                            \
        NumericalPartials(ModelEntry(model), pr, a, dyda, ma, i);                                                \
    }
KV_PARTIALS(PARTIALS0, 0)
KV_PARTIALS(PARTIALS1, 1)
KV_PARTIALS(PARTIALS2, 2)
KV_PARTIALS(PARTIALS3, 3)
KV_PARTIALS(PARTIALS5, 4)
KV_PARTIALS(PARTIALS6, 5)
KV_PARTIALS(PARTIALS7, 6)
KV_PARTIALS(PARTIALS8, 7)
KV_PARTIALS(PARTIALS9, 8)
KV_PARTIALS(PARTIALS10, 9)
KV_PARTIALS(PARTIALS11, 10)
#undef KV_PARTIALS

}  // namespace kv
