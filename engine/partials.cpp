#include "engine/partials.h"

#include <cmath>

#include "core/checked.h"
#include "core/shared_state.h"

namespace kv {

// The step rule. With aj = a(j) and f0, hz the model's constants:
//   1. h = aj·f0, or hz when that product is exactly 0; y1 = f(aj + h).
//   2. r = |y1/y0| (|y1| when y0 = 0): the ratio of the two model values.
//   3. Inside the window 0.0003 < r < 0.03 the step is kept. Otherwise it is
//      re-scaled once: h = 0.1·aj when r <= 1e-5 and aj != 0; else
//      h = h·0.01/r, clamped for aj != 0 first to at most 0.1·aj and then to
//      at least 0.001·aj (signed comparisons, so a negative aj ends at
//      0.001·aj); y1 = f(aj + h) again, final.
//   4. y2 = f(aj − h); dy/da(j) = ((y1 − y2)/2)/h.
// Usually r is close to 1 and a nonzero parameter ends with h = 0.001·aj.
double CentralDifference(const ModelInfo& model, long i, const Array<double>& a, Array<double>& trial,
                         long j, double y0)
{
    const double aj = a(j);
    double h = Mul(aj, model.f0);
    if (h == 0.0) h = model.hz;
    trial(j) = Add(aj, h);
    double y1 = EvaluateModel(model, i, trial);
    const double r = y0 != 0.0 ? std::fabs(Div(y1, y0)) : std::fabs(y1);
    if (!(0.0003 < r && r < 0.03)) {
        if (r <= 1e-5 && aj != 0.0) {
            h = Mul(0.1, aj);
        } else {
            h = Div(Mul(h, 0.01), r);
            if (aj != 0.0) {
                if (Mul(0.1, aj) < h) h = Mul(0.1, aj);
                if (Mul(0.001, aj) > h) h = Mul(0.001, aj);
            }
        }
        trial(j) = Add(aj, h);
        y1 = EvaluateModel(model, i, trial);
    }
    trial(j) = Sub(aj, h);
    const double y2 = EvaluateModel(model, i, trial);
    trial(j) = aj;
    return Div(Div(Sub(y1, y2), 2.0), h);
}

namespace {

// Every parameter, held ones included, in order; a fresh trial vector per
// call, refilled from a before each parameter. y0 is evaluated anew for
// each parameter, as the classic routine does.
void NumericalPartials(const ModelInfo& model, const Array<double>& a, Array<double>& dyda, int ma, long i)
{
    Array<double> trial(1, ma);
    gCurProc = model.partialsName;
    for (long j = 1; j <= ma; ++j) {
        const double y0 = EvaluateModel(model, i, a);
        dyda(j) = 0.0;
        for (long l = 1; l <= ma; ++l) trial(l) = a(l);
        dyda(j) = CentralDifference(model, i, a, trial, j, y0);
    }
}

}  // namespace

void ModelPartials(int model, double, const Array<double>& a, double, Array<double>& dyda, int ma, long i)
{
    NumericalPartials(ModelEntry(model), a, dyda, ma, i);
}

#define KV_PARTIALS(name, model)                                                                        \
    void name(double x, const Array<double>& a, double ymod, Array<double>& dyda, int ma, long i)      \
    {                                                                                                  \
        ModelPartials(model, x, a, ymod, dyda, ma, i);                                                 \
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
