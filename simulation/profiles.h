// Profile generators of the one-component models and their cell averages.
//
// Each generator fills the grid m_R, the noise-free profile (m_Conc, and the
// species slots its model has), then draws one deviate per grid point and
// adds the noise (m_Conc noisy, m_Signal = m_Conc * m_ExtCoeff). The scan
// text is built from these arrays afterwards (scan_text.h). Arithmetic
// failures raise RuntimeError to the caller.
//
// Species, totals and cell averages are formed as WideReal, so that no step
// overflows or underflows on the way; each value is written as its nearest
// double (ProfileValue), and a generator refuses to run (error 6) only where
// a value it is to write lies above the largest double, or the reference
// concentration it solves for lies outside the normal doubles.
#pragma once

#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"
#include "simulation/wide_real.h"

namespace kv {

// Runs the profile generator the model's row names (a number that is no
// model runs the ideal model): fills m_R, m_Signal and, by model, m_Conc and
// m_Species (its species in the row's order) for the first m_NumPts grid
// points. m_NumPts, m_SigmaA (and m_SigmaB), the model's inputs and
// gSimK1..gSimK3 must be set.
void RunProfileGenerator(SimState& s, int model, UniformSource& rng);

// Model 0: ideal single species, closed-form meniscus concentration m_C0.
void SimIdeal(SimState& s, UniformSource& rng);

// Model 1: single species with the nonideality term B*M. At radius r the
// concentration solves c = c0 exp(sigma (r^2 - r0^2)/2 - 2 B M (c - c0)),
// B = m_NonId, M = m_MW; c0 at the meniscus is found so that the exact cell
// average of exactly this profile equals m_LoadC.
void SimNonIdeal(SimState& s, UniformSource& rng);

// Model 2 (monomer - N-mer) and 3 (monomer - N-mer - M-mer); the monomer
// concentration is solved at the two-thirds radius.
void SimNmer(SimState& s, UniformSource& rng);
void SimNmerMmer(SimState& s, UniformSource& rng);

// Models 4 (incompetent monomer) and 5 (incompetent N-mer): the third species
// of the model's row is the incompetent one; another model raises error 5.
void SimIncomp(SimState& s, int model, UniformSource& rng);

// Model 9: isodesmic self-association, monomer concentration at the meniscus.
void SimIsoD(SimState& s, UniformSource& rng);

// Concentration of the nonideal model at reduced radius term sx = sigma*xi
// for the meniscus concentration c0 and k = 2 B M (Newton on ln c; the
// equation's left side minus right side increases with c, so the root is unique).
WideReal NonIdealConcentration(double c0, double sx, double k);

// Exact cell averages between the entered meniscus and base radii (the
// reference radius of models 2 and 3 is on the filled grid) for a trial
// concentration at the model's reference radius.
WideReal CavgNonIdeal(const SimState& s, double c0);
WideReal CavgNmer(const SimState& s, double c);
WideReal CavgNmerMmer(const SimState& s, double c);
// Isodesmic total x/(1 - K x)^2, x = c exp(sigma xi), c the monomer at the
// meniscus; needs K x < 1 in the cell.
WideReal CavgIsoD(const SimState& s, double c);

}  // namespace kv
