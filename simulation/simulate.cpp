#include "simulation/simulate.h"

#include <exception>

#include "core/checked.h"
#include "core/dialogs.h"
#include "simulation/profiles.h"

namespace kv {

std::int16_t SimGridPoints(double rmen, double rbase, double dr)
{
    return CInt(Div(rbase - rmen, dr) + 1.0);
}

double ReducedMolecularWeight(const SimState& s, double mw, double vbar)
{
    const double omega = s.m_Speed * 0.10471976;
    return Div(Mul(Mul(omega * omega, 1.0 - s.m_Density * vbar), mw), (s.m_KelvinOffset + s.m_Temp) * s.m_GasConst);
}

std::string Simulate(SimState& s, int model, const SimEntryTexts& texts, UniformSource& rng)
{
    const std::string line1 = SimLine1(model, texts);
    RunProfileGenerator(s, model, rng);
    return SimScanText(s, line1);
}

std::optional<std::string> SimulateReported(SimState& s, int model, const SimEntryTexts& texts, UniformSource& rng)
{
    try {
        return Simulate(s, model, texts, rng);
    } catch (const std::exception& e) {
        dialogs().MsgBox(std::string("Error while Simulating Data!  Error was ") + e.what() +
                             "\r\nPlease try more reasonable values for the simulation parameters.",
                         mb::OKOnly | mb::Critical);
        return std::nullopt;
    }
}

}  // namespace kv
