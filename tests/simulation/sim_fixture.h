// Shared set-up of the simulation tests: the window's default entries with
// noise 0, and independent cell averages of the written profiles.
#pragma once

#include <cmath>
#include <functional>

#include "core/shared_state.h"
#include "simulation/hetero.h"
#include "simulation/sim_state.h"
#include "simulation/simulate.h"
#include "tests/support/kv_test.h"

namespace kvtest {

class SimTest : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::gSimK1 = kv::gSimK2 = kv::gSimK3 = std::exp(12.0);
        s.m_RMS = 0;
        Derive();
    }
    // What the run derives from the entries: grid size and sigmas.
    void Derive()
    {
        s.m_NumPts = kv::SimGridPoints(s.m_Rmen, s.m_Rbase, s.m_Dr);
        s.m_SigmaA = kv::ReducedMolecularWeight(s, s.m_MW, s.m_Vbar);
        s.m_SigmaB = kv::ReducedMolecularWeight(s, s.m_MWB, s.m_VbarB);
    }
    // Sector mean 2 int(c r dr)/(r_last^2 - r0^2), the trapezoid rule on c*r
    // written out here on its own.
    double SectorMean(const std::function<double(long)>& c) const
    {
        double sum = 0;
        for (long i = 1; i < s.m_NumPts; ++i)
            sum += (c(i - 1) * s.m_R(i - 1) + c(i) * s.m_R(i)) / 2.0 * (s.m_R(i) - s.m_R(i - 1));
        const double r0 = s.m_R(0), rl = s.m_R(s.m_NumPts - 1);
        return 2.0 * sum / (rl * rl - r0 * r0);
    }
    // Total A (which = 0) or B (which = 1) at point i from the species signals.
    double HeteroTotal(int model, int which, long i) const
    {
        const kv::HeteroModel hm(s, model);
        double t = 0;
        for (int j = 0; j < hm.count; ++j) {
            const auto& sp = hm.species[static_cast<std::size_t>(j)];
            t += (which == 0 ? sp.unitsA : sp.unitsB) * s.m_Species(i, j) / hm.SignalCoeff(s, j);
        }
        return t;
    }

    kv::SimState s;
};

}  // namespace kvtest
