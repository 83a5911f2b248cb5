#include "bench/floor_loop.h"

#include <cmath>
#include <vector>

#include "engine/raw_block.h"
#include "engine/step_rule.h"

namespace fitbench {

namespace {

// The step rule of engine/step_rule.h in its three phases, for one
// parameter whose trial values f(aj') are given.
struct Rule {
    double aj, h, y1, zeroStep = 0.0;

    template <class F>
    void Start(double f0, double hz, const F& f)
    {
        zeroStep = hz;
        h = aj * f0;
        if (h == 0.0) h = hz;
        y1 = f(aj + h);
    }
    template <class F>
    void Rescale(double y0, const F& f)
    {
        const double r = y0 != 0.0 ? std::fabs(y1 / y0) : std::fabs(y1);
        if (0.0003 < r && r < 0.03) return;
        if (r <= 1e-5 && aj != 0.0) {
            h = 0.1 * aj;
        } else {
            h = h * 0.01 / r;
            h = aj != 0.0 ? kv::ClampedStep(kv::FDbl(h), kv::FDbl(aj)).v : kv::ClampedZeroStep(kv::FDbl(h), zeroStep).v;
        }
        y1 = f(aj + h);
    }
    template <class F>
    double Finish(const F& f) const
    {
        return (y1 - f(aj - h)) / 2.0 / h;
    }
};

}  // namespace

void FloorCurvature(const kv::FitProblem& pr, const kv::Array<double>& a, int ma, kv::Array2<double>& alpha,
                    kv::Array2<double>& beta, double& chisq)
{
    constexpr double f0 = 0.01, hz = 0.001;  // model 0's step constants
    const long S = pr.numSets, G = 2 * S + 1;
    std::vector<int> compact(static_cast<std::size_t>(ma) + 1, 0);
    int mfit = 0;
    for (long l = 1; l <= ma; ++l)
        if (pr.ia(l) != 0) compact[l] = ++mfit;
    for (long j = 1; j <= mfit; ++j) {
        for (long k = 1; k <= j; ++k) alpha(j, k) = 0.0;
        beta(j, 1) = 0.0;
    }
    chisq = 0.0;
    const double* xi = &pr.xi(1);
    const double* y = &pr.y(1);
    const int* set = &pr.pointSet(1);
    // The per-set arrays and the parameters from their element 1.
    const double* omega = &pr.omegaFactor(1);
    const double* extA = &pr.extA(1);
    const double* av = &a(1);
    const double mb = a(G);
    kv::RawBlock al(alpha, mfit, mfit), be(beta, mfit, 1);
    // exp of a trial ln c: its arguments repeat from point to point of a set
    // (the step comes out the same), so the last few are kept.
    double lncArg[4] = {}, lncValue[4] = {1.0, 1.0, 1.0, 1.0};
    const auto lncExp = [&](double t) {
        for (int k = 0; k < 4; ++k)
            if (lncArg[k] == t) return lncValue[k];
        for (int k = 3; k > 0; --k) {
            lncArg[k] = lncArg[k - 1];
            lncValue[k] = lncValue[k - 1];
        }
        lncArg[0] = t;
        return lncValue[0] = std::exp(t);
    };
    for (long i = 0; i < pr.numPoints; ++i) {
        const long ds = set[i];
        const double s = omega[ds - 1], eA = extA[ds - 1], d = av[ds - 1], lnc = av[S + ds - 1];
        const double c0 = lncExp(lnc), e = std::exp(mb * s * xi[i]);
        const double rest = eA * c0 * e, y0 = rest + d;
        const int params[3] = {static_cast<int>(ds), static_cast<int>(S + ds), static_cast<int>(G)};
        double dyda[3];
        const auto fd = [&](double t) { return rest + t; };
        const auto fc = [&](double t) { return eA * lncExp(t) * e + d; };
        const auto fm = [&](double t) { return eA * c0 * std::exp(t * s * xi[i]) + d; };
        // The three rules side by side, phase by phase, so that their chains
        // of divisions and exponentials overlap.
        Rule rd{d, 0.0, 0.0}, rc{lnc, 0.0, 0.0}, rm{mb, 0.0, 0.0};
        rd.Start(f0, hz, fd);
        rc.Start(f0, hz, fc);
        rm.Start(f0, hz, fm);
        rd.Rescale(y0, fd);
        rc.Rescale(y0, fc);
        rm.Rescale(y0, fm);
        dyda[0] = rd.Finish(fd);
        dyda[1] = rc.Finish(fc);
        dyda[2] = rm.Finish(fm);
        const double dy = y[i] - y0;
        for (int u = 0; u < 3; ++u) {
            const long j = compact[params[u]];
            if (j == 0) continue;
            double* row = al.row(j);
            for (int v = 0; v <= u; ++v) {
                const long k = compact[params[v]];
                if (k != 0) row[k - 1] += dyda[u] * dyda[v];
            }
            be(j, 1) += dy * dyda[u];
        }
        chisq += dy * dy;
    }
    for (long j = 2; j <= mfit; ++j)
        for (long k = 1; k < j; ++k) alpha(k, j) = alpha(j, k);
}

}  // namespace fitbench
