// Two-component models (6 A+B<>AB, 7 ...+B<>AB2, 8 ...+B<>AB3, 10 nA<>An,
// An+B<>AnB): the species, the loading-concentration solver and the profile
// generator.
#pragma once

#include <array>

#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"

namespace kv {

// A species of a two-component model, as its row of the model table lists
// them (simSpecies, in slot order: A, B, then the complexes): the number of A
// and of B units it holds and its equilibrium product (K1, K1 K2, ...).
struct HeteroSpecies {
    double unitsA = 0, unitsB = 0, k = 0;
};

// The model's species (2 to 5 of them); count() of them are used.
struct HeteroModel {
    explicit HeteroModel(const SimState& s, int model);
    int model = 6;
    int count = 0;
    std::array<HeteroSpecies, 5> species{};
    // Molar concentration of species j at r0 for the free concentrations
    // cA0, cB0 there: k cA0^unitsA cB0^unitsB.
    double Amount(int j, double cA0, double cB0) const;
    // Its exponent unitsA sigmaA + unitsB sigmaB: the species is
    // Amount exp(Exponent xi), xi = (r^2 - r0^2)/2.
    double Exponent(const SimState& s, int j) const;
    // Molar concentration of species j at xi.
    double Conc(const SimState& s, int j, double cA0, double cB0, double xi) const;
    // Signal per molar of species j: unitsA epsA + unitsB epsB.
    double SignalCoeff(const SimState& s, int j) const;
};

// Solves for the free concentrations of A and B at the two-thirds radius whose
// profiles have cell averages of total A and total B equal to m_LoadC and
// m_LoadCB: a two-parameter Levenberg-Marquardt fit of the two cell averages,
// on the logarithms (ln cA0, ln cB0) for every model, finished by Newton
// steps on the exact cell averages down to rounding. The model is fixed for
// the whole solve, the solver keeps its own gradient and lets no events run;
// a solve that has not settled after kMaxSteps steps, or that ends with a
// cell average more than kMatchTolerance (relative) from its loading
// concentration, ends with an error.
class LoadConcSolver {
public:
    static constexpr int kMaxSteps = 200;
    static constexpr double kMatchTolerance = 1e-10;

    LoadConcSolver(SimState& s, int model, int maxSteps = kMaxSteps);
    // Runs the solve (m_R must hold the grid); returns cA0 and cB0, and leaves
    // the parameters in m_ParamCT and the last chi-square in m_ChiSqCT.
    std::array<double, 2> Solve();
    // Cell-averaged total of A (point 1) or B (point 2) for the parameters
    // a = (ln cA0, ln cB0): the sum over the species of their exact cell
    // means between the entered meniscus and base (profile_numerics.h).
    double Total(int point, const std::array<double, 2>& a) const;
    int steps() const { return steps_; }

private:
    // Cell means of the species (amount times the mean of its exponential).
    std::array<double, 5> SpeciesMeans(const std::array<double, 2>& a) const;
    // Relative misses Total(point)/load - 1 of both loading concentrations.
    std::array<double, 2> Misses(const std::array<double, 2>& a) const;
    void Polish(std::array<double, 2>& a) const;
    void Partials(int point, const std::array<double, 2>& a, std::array<double, 2>& dyda) const;
    void NormalEquations(const std::array<double, 2>& a, double alpha[2][2], double g[2], double& chisq) const;
    void Step();

    SimState& s_;
    HeteroModel model_;
    double r0_ = 0;
    int maxSteps_ = kMaxSteps;
    int steps_ = 0;
    // Levenberg-Marquardt state between steps.
    double lambda_ = -1;
    double alpha_[2][2] = {};
    double covar_[2][2] = {};
    double beta_[2] = {};   // gradient of the last accepted step
    double da_[2] = {};
    std::array<double, 2> atry_{};
    double ochisq_ = 0;
};

// Model 6, 7, 8 or 10: solves the reference concentrations, writes the
// species signals (slots 0 .. count-1) and the noisy total signal.
void SimHetero(SimState& s, int model, UniformSource& rng);

}  // namespace kv
