#include "simulation/sim_state.h"

namespace kv {

SimState::SimState()
    : m_R(0, kSimMaxPoint),
      m_Conc(0, kSimMaxPoint),
      m_Signal(0, kSimMaxPoint),
      m_Species(0, kSimMaxPoint, 0, kSimSpeciesSlots - 1),
      m_ParamCT(1, 2)
{
}

double SpeciesUnits(SimUnits u, const SimState& s)
{
    switch (u) {
    case SimUnits::None: return 0.0;
    case SimUnits::One: return 1.0;
    case SimUnits::N: return s.m_N1mer;
    case SimUnits::M: return s.m_N2mer;
    }
    return 0.0;
}

}  // namespace kv
