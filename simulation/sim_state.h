// The simulation window's state: every field that the inputs, the run, the
// profile generators and the plots share. The window owns one SimState for as
// long as it is loaded; the numerics in this folder read and write it.
//
// Units: radii in cm, molecular weights in g/mol, concentrations molar,
// reduced molecular weights sigma = omega^2 (1 - vbar rho) M / (R T) in cm^-2,
// signals in the instrument's units (concentration x extinction coefficient).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/array.h"
#include "core/model_table.h"

namespace kv {

// Capacity of the profile arrays: grid points 0 to 2048.
inline constexpr long kSimMaxPoint = 2048;
// Species slots per grid point (0 to 5).
inline constexpr long kSimSpeciesSlots = 6;

// The header line (line 2) of a simulated interference scan as the window
// first shows it; a run rewrites temperature and speed (see scan_text.h).
inline constexpr const char* kSimInitialHeader = "P 8 20.0 20000 0099999 1.0000E12 675 21";

struct SimState {
    SimState();

    double m_SigmaA = 0;    // reduced molecular weight of A, cm^-2
    double m_SigmaB = 0;    // reduced molecular weight of B, cm^-2
    double m_MW = 60000;    // molecular weight of A, g/mol
    double m_MWB = 60000;   // molecular weight of B, g/mol
    double m_ExtCoeff = 197400;   // molar extinction coefficient of A
    double m_ExtCoeffB = 197400;  // molar extinction coefficient of B
    double m_Vbar = 0.73;   // partial specific volume of A, ml/g
    double m_VbarB = 0.73;  // partial specific volume of B, ml/g
    double m_LoadC = 1e-6;  // loading concentration of A, molar
    double m_LoadCB = 1e-6; // loading concentration of B, molar
    double m_C0 = 0;        // meniscus concentration of an ideal species (ideal, incompetent)
    double m_RMS = 0.01;    // noise level, signal units
    double m_Density = 1.0; // buffer density, g/ml
    double m_Temp = 20;     // temperature, deg C
    double m_Speed = 16000; // rotor speed, rpm
    double m_GasConst = 83144000;  // erg/(mol K)
    double m_Rmen = 6.35;   // meniscus radius, cm
    double m_Rbase = 6.65;  // base radius, cm
    double m_RCur = 0;      // radius of the grid point being computed
    double m_NonId = 0.01;  // nonideality term B*M
    double m_Alpha = 0.1;   // weight fraction of incompetent species
    std::int16_t m_NumPts = 0;  // grid points of the current simulation
    std::int16_t m_N1mer = 2;   // stoichiometry N
    std::int16_t m_N2mer = 3;   // stoichiometry M
    std::int16_t m_WaveL = 280; // wavelength, nm

    Array<double> m_R;       // (0 To 2048) radius of each grid point, cm
    Array<double> m_Conc;    // (0 To 2048) total concentration, monomer units, noise included
    Array<double> m_Signal;  // (0 To 2048) total signal, noise included
    Array2<double> m_Species;  // (0 To 2048, 0 To 5) noise-free species values

    double m_KelvinOffset = 273.15;
    std::string m_Header = kSimInitialHeader;  // line 2 of the simulated scan file
    double m_Dr = 0.001;      // grid step, cm
    double m_DrFine = 0.0002; // fine radial step, cm (kept for the window; the
                              // nonideal profile is solved point by point)
    bool m_ZoomPending = false;
    double m_ChiSqCT = 0;     // chi-square of the loading-concentration solver's two matches at its end
    Array<double> m_ParamCT;  // (1 To 2) its parameters: ln cA0, ln cB0
};

// The units of monomer A that u stands for: 0, 1, m_N1mer or m_N2mer.
double SpeciesUnits(SimUnits u, const SimState& s);

}  // namespace kv
