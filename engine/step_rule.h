// The derivative step rule, written once over the number type (internal to
// the engine; engine/partials.h says what it computes).
#pragma once

#include <cmath>
#include <optional>

#include "core/array.h"
#include "core/checked.h"
#include "engine/cdouble.h"
#include "engine/model_point.h"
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
//      h = h·0.01/r, and its size is kept between kMinStepFraction·|aj| and
//      kMaxStepFraction·|aj| (ClampedStep), for aj = 0 between
//      kMinStepFraction·hz and hz (ClampedZeroStep); y1 = f(aj + h) again,
//      final.
//   4. y2 = f(aj − h); dy/da(j) = ((y1 − y2)/2)/h.
// A step scale other than 1 (0.1 or 0.01: a fit whose derivatives with the
// rule's steps do not describe chi-square goes on with shorter ones,
// fit/fit_loop.h) multiplies the step settled in 3, kept or re-scaled, and
// y1 is taken again there; a scale of 1 changes nothing.
// Usually r is close to 1 and a nonzero parameter ends with h = f0·aj/100:
// 1e-4·aj, or 3e-5·aj for the two-component models.
//
// Why the step is that small. A central difference errs by about h²/6 times
// the third derivative: for a term exp(n·ln c), by (n·h)²/6 of itself. The
// rule once clamped every step to at least 0.001·aj (and, comparing signed
// values, sent every negative parameter, most ln c, to 0.001·aj): an ln c of
// -9 was stepped by 0.009, and its derivative was some 1e-4 off. Along a
// valley of many ln c and an ln K (a fit of 16 scans with strong constants)
// such errors bend the Gauss-Newton direction: the fit crept for thousands
// of iterations, each step lowering chi-square a little, and settled where
// the wrong gradient vanishes, some 1e-6 to 1e-5 of chi-square above the
// minimum. At 1e-4·aj the error is some 1e-8 of the derivative and the
// rounding of the difference about 1e-12; the same fit converges in some
// 300 iterations (bench/README.md, "Derivatives that find the minimum").
// f(trial) is `value`, which returns the model value at trial as a D; trial
// equals a again after each phase below (an evaluation reads the whole
// vector, so only the value of trial(j) at that evaluation matters).
//
// The rule in its three phases (1, 2-3, 4), so that the rules of several
// parameters of one point can run side by side (StepRules): each keeps its
// own operations in its own order, and the phases of different parameters
// do not depend on each other, so the processor can overlap their chains of
// divisions and evaluations.
template <class D>
struct StepState {
    long j = 0;
    D aj, h, y1;
    double hz = 0.0;  // the model's step of a parameter at 0
};

template <class D, class V, class T, class Value>
void StepStart(const ModelInfo& model, const V& a, T& trial, StepState<D>& s, const Value& value)
{
    s.aj = a(s.j);
    s.hz = model.hz;
    s.h = Noted(s.aj * D(model.f0));
    if (s.h.v == 0.0) s.h = model.hz;
    trial(s.j) = Noted(s.aj + s.h).v;
    s.y1 = value(s.j, trial);
    trial(s.j) = s.aj.v;
}

// The bounds of a re-scaled step's size, as fractions of |aj|.
inline constexpr double kMaxStepFraction = 0.1;
inline constexpr double kMinStepFraction = 1e-6;

// h with its size kept between kMinStepFraction·|aj| and
// kMaxStepFraction·|aj| (aj != 0): a bound replaces h by that fraction of
// aj, so the step keeps the sign of aj.
template <class D>
D ClampedStep(D h, D aj)
{
    const double size = std::fabs(h.v), of = std::fabs(aj.v);
    if (size > kMaxStepFraction * of) return D(kMaxStepFraction) * aj;
    if (size < kMinStepFraction * of) return D(kMinStepFraction) * aj;
    return h;
}

// The re-scaled step of a parameter at 0 with its size kept between
// kMinStepFraction·hz and hz, the sign of h. Where the first step changed
// the model value by orders of magnitude (a virial term at 0, stepped to
// 0.001 in a model whose exponent it multiplies by some 20,000), the ratio
// r is tiny and h·0.01/r immense: that step, left unbounded, overflowed the
// model and stopped the fit at its start.
template <class D>
D ClampedZeroStep(D h, double hz)
{
    const double size = std::fabs(h.v), sign = h.v < 0.0 ? -1.0 : 1.0;
    if (size > hz) return D(sign * hz);
    if (size < kMinStepFraction * hz) return D(sign * kMinStepFraction * hz);
    return h;
}

// Phases 2-3. A step scale other than 1 multiplies the step the rule
// settles on (kept or re-scaled), and y1 is taken at the scaled step.
template <class D, class T, class Value>
void StepRescale(T& trial, StepState<D>& s, D y0, const Value& value, double scale)
{
    const D aj = s.aj;
    const double r = y0.v != 0.0 ? std::fabs(Noted(s.y1 / y0).v) : std::fabs(s.y1.v);
    const bool kept = 0.0003 < r && r < 0.03;
    if (kept && scale == 1.0) return;
    if (!kept && r <= 1e-5 && aj.v != 0.0) {
        s.h = Noted(D(0.1) * aj);
    } else if (!kept) {
        s.h = Noted(s.h * D(0.01) / D(r));
        s.h = aj.v != 0.0 ? ClampedStep(s.h, aj) : ClampedZeroStep(s.h, s.hz);
    }
    if (scale != 1.0) s.h = Noted(s.h * D(scale));
    trial(s.j) = Noted(aj + s.h).v;
    s.y1 = value(s.j, trial);
    trial(s.j) = aj.v;
}

template <class D, class T, class Value>
double StepFinish(T& trial, const StepState<D>& s, const Value& value)
{
    trial(s.j) = Noted(s.aj - s.h).v;
    const D y2 = value(s.j, trial);
    trial(s.j) = s.aj.v;
    return Noted((s.y1 - y2) / D(2.0) / s.h).v;
}

// The rule for parameter j: value(j, trial) is f(trial); scale is the step
// scale (StepRescale).
template <class D, class Value>
double StepRule(const ModelInfo& model, const Array<double>& a, Array<double>& trial, long j, D y0,
                const Value& value, double scale)
{
    StepState<D> s;
    s.j = j;
    StepStart(model, a, trial, s, value);
    StepRescale(trial, s, y0, value, scale);
    return StepFinish(trial, s, value);
}

// A value that may not be computable, as the number type says so: for CDbl
// the arithmetic error its evaluation raises (any other error passes), for
// FDbl the trouble it notes or a value that is not finite (the caller's note
// of trouble is left as it was). An FDbl value it gives is CDbl's, bit for
// bit, where CDbl gives one at all.
inline std::optional<double> Computable(CDbl, const auto& compute)
{
    try {
        return compute().v;
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        return std::nullopt;
    }
}
inline std::optional<double> Computable(FDbl, const auto& compute)
{
    const bool before = FDbl::trouble;
    FDbl::trouble = false;
    const double v = Noted(compute()).v;
    const bool failed = FDbl::trouble;
    FDbl::trouble = before;
    if (failed) return std::nullopt;
    return v;
}

// The derivative beside a value the model cannot compute (the isodesmic
// pole, alpha at 1, an overflow): the step rule's first, wider step may
// cross it where the point itself lies short of it. Tried in turn with the
// step the rule settles on where the model is smooth (f0/100 of the
// parameter, hz/100 at 0): the central difference; the three-point
// difference on the side above, (-3·y0 + 4·f(aj+h) - f(aj+2h))/(2h); the
// same on the side below. Each is exact to h² as the central one is. Empty
// where none can be computed. Where the FDbl form gives a value, the CDbl
// form gives one too (the same, where the evaluations that the FDbl form
// found computable are the ones the CDbl form uses). A step scale other
// than 1 multiplies that step, as it does the rule's.
template <class D, class V, class T, class Value>
std::optional<double> DerivativeBesideWall(const ModelInfo& model, const V& a, T& trial, long j, double y0,
                                           const Value& value, double scale)
{
    const double aj = a(j);
    const auto at = [&](double h) {
        struct Restore {
            T& trial;
            long j;
            double aj;
            ~Restore() { trial(j) = aj; }
        } restore{trial, j, aj};
        return Computable(D(), [&] {
            trial(j) = Noted(D(aj) + D(h)).v;
            return value(j, trial);
        });
    };
    const double settled = aj != 0.0 ? ClampedStep(D(aj * model.f0 * 0.01), D(aj)).v
                                     : ClampedZeroStep(D(model.hz * 0.01), model.hz).v;
    const double h = scale != 1.0 ? (D(settled) * D(scale)).v : settled;
    const std::optional<double> up = at(h), down = at(-h);
    if (up && down)
        if (const auto d = Computable(D(), [&] { return (D(*up) - D(*down)) / D(2.0) / D(h); })) return d;
    if (up)
        if (const std::optional<double> up2 = at((D(2.0) * D(h)).v))
            if (const auto d = Computable(D(), [&] { return (D(4.0) * D(*up) - D(3.0) * D(y0) - D(*up2)) / (D(2.0) * D(h)); }))
                return d;
    if (down)
        if (const std::optional<double> down2 = at((D(-2.0) * D(h)).v))
            if (const auto d =
                    Computable(D(), [&] { return (D(3.0) * D(y0) - D(4.0) * D(*down) + D(*down2)) / (D(2.0) * D(h)); }))
                return d;
    return std::nullopt;
}

// Whether the derivative of parameter j can be computed, by the rule or
// beside a wall, as the unchecked evaluations see it: true only where the
// checked ones compute it too (CentralDifference raises nothing for it).
// For a parameter whose derivative is not summed (a held one), that is all
// its rule decides.
template <class V, class T, class Value>
bool DerivativeComputable(const ModelInfo& model, const V& a, T& trial, long j, FDbl y0, const Value& value,
                          double scale)
{
    StepState<FDbl> s;
    s.j = j;
    const std::optional<double> byRule = Computable(FDbl(), [&] {
        StepStart(model, a, trial, s, value);
        StepRescale(trial, s, y0, value, scale);
        return FDbl(StepFinish(trial, s, value));
    });
    trial(j) = a(j);
    return byRule || DerivativeBesideWall<FDbl>(model, a, trial, j, y0.v, value, scale);
}

// The derivative of a free parameter whose rule CDbl raises for (its FDbl
// rule noted trouble, none in doubt), as the checked CentralDifference takes
// it beside the wall, without raising: where no evaluation on the way notes a
// doubt, each one that FDbl can compute CDbl computes to the same bits and
// each one it cannot CDbl raises for, so both take the same form. Empty where
// a doubt was noted or no form can be computed (the checked path decides).
template <class V, class T, class Value>
std::optional<double> UncheckedBesideWall(const ModelInfo& model, const V& a, T& trial, long j, double y0,
                                          const Value& value, double scale)
{
    const bool doubt = FDbl::doubt;
    FDbl::doubt = false;
    std::optional<double> d = DerivativeBesideWall<FDbl>(model, a, trial, j, y0, value, scale);
    if (FDbl::doubt) d.reset();
    FDbl::doubt = doubt || FDbl::doubt;
    return d;
}

// The rules for parameters js[0..n) side by side, phase by phase, into
// dyda[js[k]]: every value is the one the rules one after the other give.
// a and trial are read and written unchecked (the caller has checked that
// they hold every index js and the equation can name, as for RawParams), and
// value(j, t) receives the trial vector as a model::RawVector.
// Only for the unchecked evaluations, whose trouble is noted whatever its
// order; a checked evaluation must raise the first error of the rules one
// after the other.
template <class Value>
void StepRules(const ModelInfo& model, const Array<double>& a, Array<double>& trial, const int* js, int n,
               FDbl y0, const Value& value, double scale, double* dyda)
{
    constexpr int kBatch = 8;
    const model::RawParams av(a);
    const model::RawVector tv(trial);
    // The batch's states: the thread's own, made once, since most points
    // have fewer parameters than kBatch (each rule sets every member it reads).
    static thread_local StepState<FDbl> s[kBatch];
    for (int first = 0; first < n; first += kBatch) {
        const int count = n - first < kBatch ? n - first : kBatch;
        for (int k = 0; k < count; ++k) {
            s[k].j = js[first + k];
            StepStart(model, av, tv, s[k], value);
        }
        for (int k = 0; k < count; ++k) StepRescale(tv, s[k], y0, value, scale);
        for (int k = 0; k < count; ++k) dyda[s[k].j] = StepFinish(tv, s[k], value);
    }
}

}  // namespace kv
