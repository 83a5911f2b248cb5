#include "engine/partials.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/checked.h"
#include "core/shared_state.h"  // gCurProc
#include "engine/step_rule.h"

namespace kv {

namespace {

// The derivative beside a value the model cannot compute (the isodesmic
// pole, alpha at 1, an overflow): the step rule's first, wider step may
// cross it where the point itself lies short of it. Tried in turn with the
// step the rule settles on where the model is smooth (f0/100 of the
// parameter, hz/100 at 0): the central difference; the three-point
// difference on the side above, (-3·y0 + 4·f(aj+h) - f(aj+2h))/(2h); the
// same on the side below. Each is exact to h² as the central one is. Empty
// where none can be computed.
template <class Value>
std::optional<double> DerivativeBesideWall(const ModelInfo& model, const Array<double>& a, Array<double>& trial,
                                           long j, double y0, const Value& value)
{
    const double aj = a(j);
    const auto at = [&](double h) -> std::optional<double> {
        try {
            trial(j) = Add(aj, h);
            const double y = value(j, trial).v;
            trial(j) = aj;
            return y;
        } catch (const RuntimeError& e) {
            trial(j) = aj;
            if (!IsArithmeticError(e)) throw;
            return std::nullopt;
        }
    };
    const auto formula = [](auto compute) -> std::optional<double> {
        try {
            return compute();
        } catch (const RuntimeError& e) {
            if (!IsArithmeticError(e)) throw;
            return std::nullopt;
        }
    };
    const double h = aj != 0.0 ? ClampedStep(CDbl(aj * model.f0 * 0.01), CDbl(aj)).v
                               : ClampedZeroStep(CDbl(model.hz * 0.01), model.hz).v;
    const std::optional<double> up = at(h), down = at(-h);
    if (up && down)
        if (const auto d = formula([&] { return Div(Div(Sub(*up, *down), 2.0), h); })) return d;
    if (up)
        if (const std::optional<double> up2 = at(Mul(2.0, h)))
            if (const auto d = formula([&] { return Div(Sub(Sub(Mul(4.0, *up), Mul(3.0, y0)), *up2), Mul(2.0, h)); }))
                return d;
    if (down)
        if (const std::optional<double> down2 = at(Mul(-2.0, h)))
            if (const auto d =
                    formula([&] { return Div(Add(Sub(Mul(3.0, y0), Mul(4.0, *down)), *down2), Mul(2.0, h)); }))
                return d;
    return std::nullopt;
}

}  // namespace

double CentralDifference(const ModelInfo& model, const FitProblem& pr, long i, const Array<double>& a,
                         Array<double>& trial, long j, double y0)
{
    const auto value = [&](long, const Array<double>& t) { return CDbl(EvaluateModel(model, pr, i, t)); };
    const std::string label = gCurProc;
    try {
        return StepRule<CDbl>(model, a, trial, j, y0, value);
    } catch (const RuntimeError& e) {
        trial(j) = a(j);
        if (!IsArithmeticError(e)) throw;
        // A point that can be computed can be derived: where a step of the
        // rule cannot be, the derivative is taken beside it.
        const std::string raisedIn = gCurProc;
        if (const std::optional<double> d = DerivativeBesideWall(model, a, trial, j, y0, value)) {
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
                       int ma, long i)
{
    Array<double> trial(1, ma);
    gCurProc = model.partialsName;
    for (long j = 1; j <= ma; ++j) {
        const double y0 = EvaluateModel(model, pr, i, a);
        dyda(j) = 0.0;
        for (long l = 1; l <= ma; ++l) trial(l) = a(l);
        dyda(j) = CentralDifference(model, pr, i, a, trial, j, y0);
    }
}

}  // namespace

void ModelPartials(const FitProblem& pr, double, const Array<double>& a, double, Array<double>& dyda, int ma,
                   long i)
{
    NumericalPartials(ModelEntry(pr.model), pr, a, dyda, ma, i);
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
