#include <cstdio>
#include "tests/simulation/sim_fixture.h"
#include "simulation/uniform_source.h"

namespace kvtest {
struct Case { int model; double lnK; double nonid; double density; int n; double loadB; };
TEST_F(SimTest, Explore)
{
    Case cases[] = {
        {1, 12, 1, 1, 2, 1e-6}, {1, 12, 10, 1, 2, 1e-6}, {1, 12, 100, 1, 2, 1e-6}, {1, 12, 0.01, 1.5, 2, 1e-6},
        {2, 20, 0, 1, 2, 1e-6}, {2, 25, 0, 1, 4, 1e-6}, {9, 16, 0, 1, 2, 1e-6}, {9, 18, 0, 1, 2, 1e-6}, {9, 20, 0, 1, 2, 1e-6},
        {9, 30, 0, 1, 2, 1e-6}, {9, 45, 0, 1, 2, 1e-6}, {9, 60, 0, 1, 2, 1e-6}, {9, 18, 0, 1.5, 2, 1e-6}, {9, -5, 0, 1, 2, 1e-6},
        {6, 20, 0, 1, 2, 1e-6}, {7, 18, 0, 1, 2, 1e-6}, {8, 16, 0, 1, 2, 3e-6}, {10, 20, 0, 1, 3, 1e-6}, {10, 30, 0, 1, 4, 1e-7},
        {6, 12, 0, 1.5, 2, 1e-6}, {10, 12, 0, 1.25, 2, 1e-6},
    };
    for (const Case& k : cases) {
        int model = k.model;
        kv::MersenneUniform rng(1);
        kv::SimState fresh; s = fresh; s.m_RMS = 0; s.m_NonId = k.nonid; s.m_Density = k.density; s.m_N1mer = k.n; s.m_LoadCB = k.loadB;
        s.m_Vbar = k.density == 1.25 ? 0.8 : 0.73; s.m_VbarB = s.m_Vbar;
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(k.lnK);
        Derive();
        try {
        kv::RunProfileGenerator(s, model, rng);
        } catch (const std::exception& e) { std::printf("model %d lnK %g: error %s\n", model, k.lnK, e.what()); continue; }
        if (kv::IsSimHeteroModel(model)) {
            double a = InnerRuleMean([&](long i) { return HeteroTotal(model, 0, i); });
            double b = InnerRuleMean([&](long i) { return HeteroTotal(model, 1, i); });
            std::printf("model %d lnK %g sig %g A %.3e B %.3e \n", model, k.lnK, s.m_SigmaA, a / s.m_LoadC - 1, b / s.m_LoadCB - 1);
        } else {
            double o = OuterRuleMean([&](long i) { return s.m_Conc(i); });
            std::printf("model %d lnK %g BM %g sig %g outer %.3e  c0 %.4e clast %.4e\n", model, k.lnK, k.nonid, s.m_SigmaA, o / s.m_LoadC - 1, s.m_Conc(0), s.m_Conc(s.m_NumPts-1));
        }
    }
}
}
