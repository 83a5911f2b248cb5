// Two-component models (6 A+B<>AB, 7 ...+B<>AB2, 8 ...+B<>AB3, 10 nA<>An,
// An+B<>AnB): the species, the loading-concentration solver and the profile
// generator.
#pragma once

#include <array>

#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"
#include "simulation/wide_real.h"

namespace kv {

// A species of a two-component model, as its row of the model table lists
// them (simSpecies, in slot order: A, B, then the complexes): the number of A
// and of B units it holds and its equilibrium product (K1, K1 K2, ...).
struct HeteroSpecies {
    double unitsA = 0, unitsB = 0;
    WideReal k;
};

// The model's species (2 to 5 of them); count() of them are used.
struct HeteroModel {
    explicit HeteroModel(const SimState& s, int model);
    int model = 6;
    int count = 0;
    std::array<HeteroSpecies, 5> species{};
    // Molar concentration of species j at r0 for the free concentrations
    // cA0 = e^lnA, cB0 = e^lnB there: k cA0^unitsA cB0^unitsB.
    WideReal Amount(int j, double lnA, double lnB) const;
    // Its exponent unitsA sigmaA + unitsB sigmaB: the species is
    // Amount exp(Exponent xi), xi = (r^2 - r0^2)/2.
    double Exponent(const SimState& s, int j) const;
    // Molar concentration of species j at xi.
    WideReal Conc(const SimState& s, int j, double lnA, double lnB, double xi) const;
    // Signal per molar of species j: unitsA epsA + unitsB epsB.
    double SignalCoeff(const SimState& s, int j) const;
};

// Solves for the free concentrations of A and B at the two-thirds radius whose
// profiles have cell averages of total A and total B equal to m_LoadC and
// m_LoadCB, working on their logarithms (ln cA0, ln cB0) = (u, v).
//
// Total A grows with u at a logarithmic rate between the smallest and the
// largest number of A units of its species, so for each v the u that matches
// the loading concentration of A is bracketed at once and found by Brent's
// method. Along that curve total B grows with v (the Jacobian of the totals
// is the positive definite sum over the species of M_j (uA_j, uB_j)
// (uA_j, uB_j)^T), so a second bracket, on v, finds the solution for any
// constants; Newton's steps on the exact cell averages then take both
// matches to rounding. The model is fixed for the whole solve and no events
// run. A solve that ends with a cell average more than kMatchTolerance
// (relative) from its loading concentration ends with an error.
class LoadConcSolver {
public:
    static constexpr double kMatchTolerance = 1e-10;

    LoadConcSolver(SimState& s, int model);
    // Runs the solve (m_R must hold the grid); returns cA0 and cB0 (the
    // nearest doubles), and leaves ln cA0 and ln cB0 in m_ParamCT and the
    // chi-square of the two matches in m_ChiSqCT.
    std::array<double, 2> Solve();
    // Cell-averaged total of A (point 1) or B (point 2) for the parameters
    // a = (ln cA0, ln cB0): the sum over the species of their exact cell
    // means between the entered meniscus and base (profile_numerics.h), as
    // the nearest double.
    double Total(int point, const std::array<double, 2>& a) const;

private:
    using Means = std::array<WideReal, 5>;
    // The second equation beside total A = m_LoadC, as weights (wA, wB) of
    // the two misses: wA (total A - m_LoadC) + wB (total B - m_LoadCB),
    // summed species by species (value), with the size of its terms (scale).
    struct Balance {
        double wA = 0, wB = 1;
        WideReal value, scale;
    };

    // Cell means of the species (amount times the mean of its exponential).
    Means SpeciesMeans(const std::array<double, 2>& a) const;
    WideReal TotalOf(int point, const Means& m) const;
    Balance BalanceOf(const Means& m) const;
    Balance BalanceWith(const Means& m, double wA, double wB) const;
    // ln cA0 that matches the loading concentration of A for ln cB0 = lnB.
    double SolveA(double lnB, double guess) const;
    // Larger of the relative misses of total A and of the balance.
    double Worst(const std::array<double, 2>& a) const;
    void Polish(std::array<double, 2>& a) const;

    SimState& s_;
    HeteroModel model_;
    double r0_ = 0;
    std::array<WideReal, 5> expMeans_{};  // cell mean of each species' exponential
    double minUnitsA_ = 0;
};

// Model 6, 7, 8 or 10: solves the reference concentrations, writes the
// species signals (slots 0 .. count-1) and the noisy total signal.
void SimHetero(SimState& s, int model, UniformSource& rng);

}  // namespace kv
