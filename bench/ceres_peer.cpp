// The Ceres peer: the fit state solved by Ceres with automatic derivatives
// and its sparse normal Cholesky solver, in the usual layout of one residual
// block per observation (a data point; a model-6 set's two mass-conservation
// points, which read the whole set, form one block).
//
// Models 0, 2 and 6 (with or without soft mass conservation), unlinked sets:
// the models of fitbench's cases. A point's block depends on its set's
// baseline, ln reference concentration(s) and the globals; held parameters
// are held by Ceres (constant blocks, or a subset manifold).
#include <chrono>
#include <memory>
#include <vector>

#include <ceres/ceres.h>

#include "bench/peer.h"
#include "core/shared_state.h"

namespace fitbench {

namespace {

// What the residuals of one set read, copied out of the shared state.
struct SetData {
    std::vector<double> xi, x, y, cellFactor;
    std::vector<int> kind;  // gNoPlot: 0 data point, 1 A point, 2 B point
    double s = 0.0, eA = 0.0, eB = 0.0, aLoad = 1.0, bLoad = 1.0;
};

// One data point of models 0 and 2 (the usual Ceres layout: one residual
// block per observation).
struct OnePoint {
    double xi, y, s, eA;
    int model;
    template <class T>
    bool operator()(const T* d, const T* lnc, const T* g, T* r) const
    {
        const T c0 = exp(lnc[0]);
        const T sx = T(s * xi);
        T v = eA * c0 * exp(g[0] * sx) + d[0];
        if (model == 2) v += g[1] * eA * pow(c0, g[1]) * exp(g[1] * g[0] * sx + g[2]);
        r[0] = y - v;
        return true;
    }
};

// One data point of model 6.
struct HeteroPoint {
    double xi, y, s, eA, eB;
    template <class T>
    bool operator()(const T* d, const T* c, const T* g, T* r) const
    {
        const T cA = exp(c[0]), cB = exp(c[1]);
        const T sA = g[0] * s, sB = g[1] * s;
        r[0] = y - (eA * cA * exp(sA * xi) + eB * cB * exp(sB * xi) +
                    (eA + eB) * cA * cB * exp((sA + sB) * xi + g[2]) + d[0]);
        return true;
    }
};

// The two mass-conservation points of a model-6 set: the set's data points
// give the cell-weighted means of the totals of A and B.
struct HeteroMassConservation {
    SetData set;  // its data points only
    double yA = 0.0, yB = 0.0;  // the values of the A and B points
    template <class T>
    bool operator()(const T* c, const T* g, T* r) const
    {
        const T cA = exp(c[0]), cB = exp(c[1]);
        const T sA = g[0] * set.s, sB = g[1] * set.s;
        T sumA(0.0), sumB(0.0), prevA(0.0), prevB(0.0);
        double sumW = 0.0;
        for (std::size_t k = 0; k < set.xi.size(); ++k) {
            const double xi = set.xi[k];
            const T ab = cA * cB * exp((sA + sB) * xi + g[2]);
            const T tA = cA * exp(sA * xi) + ab, tB = cB * exp(sB * xi) + ab;
            if (k > 0) {
                const double f = set.cellFactor[k - 1] + set.cellFactor[k], dx = set.x[k] - set.x[k - 1];
                sumA += f * ((prevA + tA) / 2.0) * dx / 2.0;
                sumB += f * ((prevB + tB) / 2.0) * dx / 2.0;
                sumW += dx * f / 2.0;
            }
            prevA = tA;
            prevB = tB;
        }
        r[0] = yA - sumA / sumW * yA / set.aLoad;
        r[1] = yB - sumB / sumW * yB / set.bLoad;
        return true;
    }
};

std::vector<SetData> ReadSets()
{
    std::vector<SetData> sets(static_cast<std::size_t>(kv::gNumSets) + 1);
    for (int ds = 1; ds <= kv::gNumSets; ++ds) {
        SetData& s = sets[ds];
        s.s = kv::gOmegaFactor(ds);
        s.eA = kv::gSetExtA(ds);
        s.eB = kv::gSetExtB(ds);
        const kv::DataSetRecord& rec = kv::gDataSets(kv::gFitSetIndex(ds - 1));
        s.aLoad = rec.ALoad;
        s.bLoad = rec.BLoad;
    }
    for (long i = 1; i <= kv::gNumPoints; ++i) {
        SetData& s = sets[kv::gPointSet(i)];
        s.xi.push_back(kv::gXi(i));
        s.x.push_back(kv::gX(i));
        s.y.push_back(kv::gY(i));
        s.cellFactor.push_back(kv::gCellFactor(i));
        s.kind.push_back(kv::gNoPlot(i));
    }
    return sets;
}

// Holds the held entries of a block: the whole block, or a subset.
void Hold(ceres::Problem& problem, double* block, const std::vector<long>& params)
{
    std::vector<int> held;
    for (std::size_t k = 0; k < params.size(); ++k)
        if (kv::gIA(params[k]) == 0) held.push_back(static_cast<int>(k));
    if (held.empty()) return;
    if (held.size() == params.size())
        problem.SetParameterBlockConstant(block);
    else
        problem.SetManifold(block, new ceres::SubsetManifold(static_cast<int>(params.size()), held));
}

}  // namespace

PeerResult SolveWithPeer(int threads)
{
    const int model = kv::gFitModel;
    const bool hetero = model == 6;
    if (model != 0 && model != 2 && !hetero) return {};
    for (int ds = 1; ds <= kv::gNumSets; ++ds)
        if (hetero && kv::gLinkTo(ds - 1) != ds - 1) return {};

    const int S = kv::gNumSets, perSet = kv::gParPerSet * S, nc = hetero ? 2 : 1;
    const int G = kv::gMA - perSet;
    std::vector<double> d(S + 1), c(static_cast<std::size_t>(nc) * (S + 1)), g(G);
    for (int ds = 1; ds <= S; ++ds) {
        d[ds] = kv::gA(ds);
        for (int k = 0; k < nc; ++k) c[ds * nc + k] = kv::gA((k + 1) * S + ds);
    }
    for (int k = 0; k < G; ++k) g[k] = kv::gA(perSet + 1 + k);

    ceres::Problem problem;
    const std::vector<SetData> sets = ReadSets();
    for (int ds = 1; ds <= S; ++ds) {
        const SetData& set = sets[ds];
        auto* mc = new HeteroMassConservation{set};  // the set's data points, then its two points' values
        mc->set.xi.clear();
        mc->set.x.clear();
        mc->set.cellFactor.clear();
        bool massConservation = false;
        for (std::size_t k = 0; k < set.y.size(); ++k) {
            if (set.kind[k] != 0) {
                (set.kind[k] == 1 ? mc->yA : mc->yB) = set.y[k];
                massConservation = true;
                continue;
            }
            mc->set.xi.push_back(set.xi[k]);
            mc->set.x.push_back(set.x[k]);
            mc->set.cellFactor.push_back(set.cellFactor[k]);
            ceres::CostFunction* cost = nullptr;
            if (model == 0)
                cost = new ceres::AutoDiffCostFunction<OnePoint, 1, 1, 1, 1>(
                    new OnePoint{set.xi[k], set.y[k], set.s, set.eA, model});
            else if (model == 2)
                cost = new ceres::AutoDiffCostFunction<OnePoint, 1, 1, 1, 3>(
                    new OnePoint{set.xi[k], set.y[k], set.s, set.eA, model});
            else
                cost = new ceres::AutoDiffCostFunction<HeteroPoint, 1, 1, 2, 3>(
                    new HeteroPoint{set.xi[k], set.y[k], set.s, set.eA, set.eB});
            problem.AddResidualBlock(cost, nullptr, &d[ds], &c[ds * nc], g.data());
        }
        if (massConservation)
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<HeteroMassConservation, 2, 2, 3>(mc), nullptr,
                                     &c[ds * nc], g.data());
        else
            delete mc;
    }
    std::vector<long> globals;
    for (int k = 0; k < G; ++k) globals.push_back(perSet + 1 + k);
    for (int ds = 1; ds <= S; ++ds) {
        Hold(problem, &d[ds], {ds});
        std::vector<long> conc;
        for (int k = 0; k < nc; ++k) conc.push_back((k + 1) * S + ds);
        Hold(problem, &c[ds * nc], conc);
    }
    Hold(problem, g.data(), globals);

    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.max_num_iterations = 1000;
    options.num_threads = threads;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    const auto t0 = std::chrono::steady_clock::now();
    ceres::Solve(options, &problem, &summary);
    PeerResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.ran = summary.IsSolutionUsable();
    r.name = "ceres";
    r.chisq = 2.0 * summary.final_cost;
    r.iterations = static_cast<int>(summary.iterations.size());
    r.a.assign(static_cast<std::size_t>(kv::gMA) + 1, 0.0);
    for (int ds = 1; ds <= S; ++ds) {
        r.a[ds] = d[ds];
        for (int k = 0; k < nc; ++k) r.a[(k + 1) * S + ds] = c[ds * nc + k];
    }
    for (int k = 0; k < G; ++k) r.a[perSet + 1 + k] = g[k];
    return r;
}

}  // namespace fitbench
