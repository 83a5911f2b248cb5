// The derivative step rule, written once over the number type (internal to
// the engine; engine/partials.h says what it computes).
#pragma once

#include <cmath>

#include "core/array.h"
#include "engine/cdouble.h"
#include "engine/models.h"

namespace kv {

// x itself for CDbl (already checked); for FDbl, a non-finite x is noted as
// trouble, since the step rule's comparisons could otherwise hide it.
inline CDbl Noted(CDbl x) { return x; }
inline FDbl Noted(FDbl x)
{
    if (!std::isfinite(x.v)) FDbl::trouble = true;
    return x;
}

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
// f(trial) is `value`, which returns the model value at trial as a D.
template <class D, class Value>
double StepRule(const ModelInfo& model, const Array<double>& a, Array<double>& trial, long j, D y0,
                const Value& value)
{
    const D aj = a(j);
    D h = Noted(aj * D(model.f0));
    if (h.v == 0.0) h = model.hz;
    trial(j) = Noted(aj + h).v;
    D y1 = value(trial);
    const double r = y0.v != 0.0 ? std::fabs(Noted(y1 / y0).v) : std::fabs(y1.v);
    if (!(0.0003 < r && r < 0.03)) {
        if (r <= 1e-5 && aj.v != 0.0) {
            h = Noted(D(0.1) * aj);
        } else {
            h = Noted(h * D(0.01) / D(r));
            if (aj.v != 0.0) {
                if ((D(0.1) * aj).v < h.v) h = D(0.1) * aj;
                if ((D(0.001) * aj).v > h.v) h = D(0.001) * aj;
            }
        }
        trial(j) = Noted(aj + h).v;
        y1 = value(trial);
    }
    trial(j) = Noted(aj - h).v;
    const D y2 = value(trial);
    trial(j) = aj.v;
    return Noted((y1 - y2) / D(2.0) / h).v;
}

}  // namespace kv
