#include "tests/support/reference_minimum.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "engine/models.h"

namespace kv {

namespace {

using Vec = std::vector<double>;

// The free parameters a point's value can depend on: its set's baseline, its
// set's and its linked set's reference concentrations, and the globals
// (engine/models.h gives the layout). The others' derivatives are 0.
std::vector<int> Relevant(const FitProblem& pr, long i, const std::vector<int>& compact)
{
    const int S = pr.numSets, k = pr.pointSet(i);
    const int link = pr.linkTo.ubound() >= k - 1 && pr.linkTo.lbound() <= k - 1 ? pr.linkTo(k - 1) + 1 : k;
    std::vector<int> params = {k};
    for (int block = 1; block < pr.parPerSet; ++block) {
        params.push_back(block * S + k);
        if (link != k) params.push_back(block * S + link);
    }
    for (int g = pr.parPerSet * S + 1; g <= pr.ma; ++g) params.push_back(g);
    std::vector<int> out;
    for (const int l : params)
        if (l >= 1 && l <= pr.ma && compact[static_cast<std::size_t>(l)] >= 0) out.push_back(l);
    return out;
}

// dy/da(l) at point i: Richardson's extrapolation of two central differences,
// (4 D(h/2) - D(h)) / 3, whose error is of order h^4.
double Derivative(const FitProblem& pr, long i, Array<double>& a, int l)
{
    const double al = a(l);
    for (double h = 1e-3 * std::max(std::fabs(al), 1e-2);; h *= 0.1) {
        try {
            const auto central = [&](double step) {
                a(l) = al + step;
                const double up = ModelValue(pr, i, a);
                a(l) = al - step;
                const double down = ModelValue(pr, i, a);
                a(l) = al;
                return (up - down) / (2.0 * step);
            };
            return (4.0 * central(h / 2.0) - central(h)) / 3.0;
        } catch (const RuntimeError&) {
            a(l) = al;
            if (h < 1e-9 * std::max(std::fabs(al), 1e-2)) throw;  // nowhere near a computes
        }
    }
}

struct Sums {
    double chi = 0.0;
    Vec alpha, beta;  // JᵀJ and Jᵀr over the free parameters (compact order)
};

Sums SumsAt(const FitProblem& pr, Array<double>& a, const std::vector<int>& compact, int n)
{
    Sums s;
    s.alpha.assign(static_cast<std::size_t>(n) * n, 0.0);
    s.beta.assign(static_cast<std::size_t>(n), 0.0);
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double r = pr.y(i) - ModelValue(pr, i, a);
        const std::vector<int> params = Relevant(pr, i, compact);
        std::vector<double> d;
        for (const int l : params) d.push_back(Derivative(pr, i, a, l));
        for (std::size_t p = 0; p < params.size(); ++p) {
            const int j = compact[static_cast<std::size_t>(params[p])];
            s.beta[static_cast<std::size_t>(j)] += d[p] * r;
            for (std::size_t q = 0; q < params.size(); ++q)
                s.alpha[static_cast<std::size_t>(j) * n + compact[static_cast<std::size_t>(params[q])]] += d[p] * d[q];
        }
        s.chi += r * r;
    }
    return s;
}

// The solution of (S + ridge·I) x = b, S the curvature matrix scaled to a
// unit diagonal; empty where the factorisation fails.
std::optional<Vec> Solve(const Vec& scaled, int n, double ridge, Vec b)
{
    Vec l = scaled;
    for (int j = 0; j < n; ++j) {
        double d = l[static_cast<std::size_t>(j) * n + j] + ridge;
        for (int k = 0; k < j; ++k) d -= l[static_cast<std::size_t>(j) * n + k] * l[static_cast<std::size_t>(j) * n + k];
        if (!(d > 0.0)) return std::nullopt;
        d = std::sqrt(d);
        l[static_cast<std::size_t>(j) * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double t = l[static_cast<std::size_t>(i) * n + j];
            for (int k = 0; k < j; ++k) t -= l[static_cast<std::size_t>(i) * n + k] * l[static_cast<std::size_t>(j) * n + k];
            l[static_cast<std::size_t>(i) * n + j] = t / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[static_cast<std::size_t>(i)] -= l[static_cast<std::size_t>(i) * n + k] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= l[static_cast<std::size_t>(i) * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[static_cast<std::size_t>(i)] -= l[static_cast<std::size_t>(k) * n + i] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= l[static_cast<std::size_t>(i) * n + i];
    }
    return b;
}

double Dot(const Vec& x, const Vec& y)
{
    double s = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) s += x[k] * y[k];
    return s;
}

}  // namespace

double ReferenceChiSquare(const FitProblem& pr, const Array<double>& a)
{
    double chi = 0.0;
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double r = pr.y(i) - ModelValue(pr, i, a);
        chi += r * r;
    }
    return chi;
}

ReferenceEnd ReferenceMinimum(const FitProblem& pr, Array<double> a, int maxIterations)
{
    std::vector<int> compact(static_cast<std::size_t>(pr.ma) + 1, -1), free;
    for (int l = 1; l <= pr.ma; ++l) {
        if (pr.ia(l) != 0) {
            compact[static_cast<std::size_t>(l)] = static_cast<int>(free.size());
            free.push_back(l);
        }
    }
    const int n = static_cast<int>(free.size());
    ReferenceEnd end;
    Sums s = SumsAt(pr, a, compact, n);
    double lambda = 1e-3, nu = 2.0;
    for (end.iterations = 0; end.iterations < maxIterations; ++end.iterations) {
        // In variables scaled to the curvature's diagonal (Marquardt's scaling).
        Vec scale(static_cast<std::size_t>(n)), scaled(s.alpha.size()), g(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            const double d = s.alpha[static_cast<std::size_t>(j) * n + j];
            scale[static_cast<std::size_t>(j)] = d > 0.0 ? std::sqrt(d) : 1.0;
        }
        for (int j = 0; j < n; ++j) {
            g[static_cast<std::size_t>(j)] = s.beta[static_cast<std::size_t>(j)] / scale[static_cast<std::size_t>(j)];
            for (int k = 0; k < n; ++k)
                scaled[static_cast<std::size_t>(j) * n + k] =
                    s.alpha[static_cast<std::size_t>(j) * n + k] / (scale[static_cast<std::size_t>(j)] * scale[static_cast<std::size_t>(k)]);
        }
        // What a Gauss-Newton step would still gain (a direction the data do
        // not determine adds next to nothing under the tiny ridge).
        const std::optional<Vec> gn = Solve(scaled, n, 1e-12, g);
        const double gain = gn ? Dot(*gn, g) : HUGE_VAL;
        if (gain < kReferenceGain * s.chi) {
            end.converged = true;
            break;
        }
        const std::optional<Vec> step = Solve(scaled, n, lambda, g);
        bool lowered = false;
        double rho = 0.0;
        Array<double> trial = a;
        if (step) {
            for (int j = 0; j < n; ++j)
                trial(free[static_cast<std::size_t>(j)]) += (*step)[static_cast<std::size_t>(j)] / scale[static_cast<std::size_t>(j)];
            // The quadratic model's decrease: 2 δ·g - δ·Sδ = δ·g + λ δ·δ.
            const double predicted = Dot(*step, g) + lambda * Dot(*step, *step);
            try {
                const double chi = ReferenceChiSquare(pr, trial);
                lowered = chi < s.chi;
                rho = (s.chi - chi) / predicted;
            } catch (const RuntimeError&) {
                lowered = false;  // a step the model cannot be computed at: rejected
            }
        }
        if (lowered) {
            a = trial;
            s = SumsAt(pr, a, compact, n);
            lambda *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
            nu = 2.0;
        } else {
            lambda *= nu;
            nu *= 2.0;
            if (lambda > 1e16) {
                end.converged = gain < 1e-9 * s.chi;
                break;
            }
        }
    }
    end.chiSq = s.chi;
    end.a = a;
    return end;
}

}  // namespace kv
