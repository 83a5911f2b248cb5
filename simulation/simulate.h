// What a simulation run derives from the entries before a profile generator
// runs, and the dispatch to the generator of a model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulation/profiles.h"
#include "simulation/scan_text.h"
#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"

namespace kv {

// Grid points from the meniscus to the base: (rbase - rmen)/dr + 1, rounded
// half to even.
std::int16_t SimGridPoints(double rmen, double rbase, double dr);

// Reduced molecular weight sigma = omega^2 (1 - rho vbar) M / (R T) in cm^-2,
// omega = rpm * 0.10471976 rad/s, T = m_Temp + m_KelvinOffset; no factor 1/2
// (the profiles use sigma (r^2 - r_ref^2)/2). Speed, density, temperature
// and constants from s.
double ReducedMolecularWeight(const SimState& s, double mw, double vbar);

// One simulation of the model: line 1 first (a constant that is not positive
// fails here, before any profile value), then the profile, and returns the
// scan-file text of the result (scan_text.h) with m_Header as line 2.
std::string Simulate(SimState& s, int model, const SimEntryTexts& texts, UniformSource& rng);

// Simulate inside the Calculate command's error handler: any failure is
// shown in a message box with the stop icon and the program's title,
// "Error while Simulating Data!  Error was " and the error's description, a
// line break and "Please try more reasonable values for the simulation
// parameters.", and gives nullopt; what was computed before it stays.
std::optional<std::string> SimulateReported(SimState& s, int model, const SimEntryTexts& texts, UniformSource& rng);

}  // namespace kv
