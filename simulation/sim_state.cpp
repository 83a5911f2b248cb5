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

}  // namespace kv
