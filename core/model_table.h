// The association models, one row each: everything the program says and
// decides about a model that is not its equation.
//
// A model is registered once, here (its row) and in engine/models.cpp (its
// equation and derivative steps). Every other place asks this table: the
// model lists, the data window's parameter rows, the parameter vector, the
// confidence window's rows, the fit report and the simulation. The count of
// models is the length of the table; the engine's registry must match it, so
// a missing row does not compile.
//
// The table lives in core because the model list's names are a shared
// variable (gModelNames) that InitConstants fills; core is plain C++.
#pragma once

#include <array>
#include <cstddef>

#include "core/records.h"

namespace kv {

// The global parameters a model can have, in the order of the data window's
// rows (and of its fix/float and entry boxes).
enum class ModelGlobal { MWB, MWB2, VirialC, N1mer, N2mer, LnK1, LnK2, LnK3, Alpha };
inline constexpr int kModelGlobalCount = 9;

// The gFitParams field that seeds a global parameter and receives its fitted value.
using FitParamsField = double FitParamsRecord::*;
FitParamsField FitParamsFieldOf(ModelGlobal g);

// One global parameter of a model, in the parameter vector's order.
struct ModelParam {
    ModelGlobal global;
    const char* name;  // its gParamNames entry
    const char* unit;  // "" for a pure number
    const char* kName = nullptr;  // an equilibrium constant's name in the data window ("K1", "Ki", ...)
};

// One row of the confidence-limits window: the designed row that shows it
// (0 Buoyant MW, 1 virial coefficient, 2 N1, 3 LnK1, 4 N2, 5 LnK2, 6 LnK3,
// 7 Alpha), the caption the window sets on it (nullptr: the designed one
// stays), and its name in the report when that is not the trimmed caption.
struct ModelCiRow {
    int designed;
    const char* caption = nullptr;
    const char* reportName = nullptr;
};

// The model-specific section of the fit report.
enum class ModelReport { None, Virial, Nmer, NmerMmer, Incompetent, Isodesmic, HeteroAB, HeteroAB2, HeteroAB3, SelfHetero };

// The profile generator of the simulation window (simulation/ maps each to its routine).
enum class SimGenerator { Ideal, NonIdeal, Nmer, NmerMmer, Incompetent, Hetero, Isodesmic };

inline constexpr std::size_t kMaxModelParams = 5;

// An equilibrium constant of the simulation window: the name its label shows
// after the Ln/Log prefix, and the name its tool tip gives.
struct SimConstant {
    const char* name;
    const char* toolTip;
};

struct ModelRow {
    const char* name;     // the model lists' text (gModelNames) and the report's "Model ::" line
    const char* caption;  // the simulation window's option caption and line 1 of a simulated scan
    // The items line 1 of a simulated scan gives after the caption: {1} the
    // one-component entries, {2} those of A and B, {BM} {N} {M} {alpha} the
    // entry texts, {K1} {K2} {K3} ln of the simulation's constants.
    const char* simItems;
    bool twoComponent;    // components A and B: a third entry per set, linked sets
    bool radii;           // needs each set's meniscus and base radius (incompetent species)
    bool massConservation;  // offers soft mass conservation
    std::size_t paramCount;
    std::array<ModelParam, kMaxModelParams> params;
    std::array<ModelCiRow, kMaxModelParams> ciRows;  // one per parameter, same order
    ModelReport report;
    SimGenerator generator;
    // The data window's K-ratio constraint box caption (nullptr: no such box).
    const char* kRatioCaption = nullptr;
    // Fix/float boxes that can be greyed (value 2, the parameter held), one
    // bit per ModelGlobal: they free their parameter only when ticked (1).
    unsigned greyableBoxes = 0;
    int simConstantCount = 3;  // the simulation's constants the model uses (gSimK1..)
    std::array<SimConstant, 3> simConstants = {{{"K1", "K1"}, {"K2", "K2"}, {"K3", "K3"}}};
};

namespace model_table {
using G = ModelGlobal;
using R = ModelReport;
using S = SimGenerator;
inline constexpr const char* kMass = "g/mol";
inline constexpr const char* kLnK = "ln(M^(1-n))";  // ln of K in molar units
inline constexpr ModelParam kMW{G::MWB, "MW", kMass};
inline constexpr ModelParam kMWA{G::MWB, "MWA", kMass};
inline constexpr ModelParam kMWB{G::MWB2, "MWB", kMass};
inline constexpr ModelParam kN{G::N1mer, "N", ""};
inline constexpr ModelParam kLnK1{G::LnK1, "LnK1", kLnK, "K1"};
inline constexpr ModelParam kLnK2{G::LnK2, "LnK2", kLnK, "K2"};
inline constexpr ModelParam kLnK3{G::LnK3, "LnK3", kLnK, "K3"};
inline constexpr ModelParam kAlpha{G::Alpha, "Alpha", "weight fraction"};
inline constexpr unsigned Bit(G g) { return 1u << static_cast<unsigned>(g); }
inline constexpr unsigned kAllBoxes = (1u << kModelGlobalCount) - 1;
inline constexpr ModelCiRow kCiMWA{0, "BuoyantMW A"};
inline constexpr ModelCiRow kCiMWB{1, "BuoyantMW B"};

// Model m is row m: the model lists' index, the experiment file's model number.
inline constexpr ModelRow kRows[] = {
    {"Ideal", "Ideal",
     "{1}", false, false, false, 1, {{kMW}}, {{{0}}}, R::None, S::Ideal},
    {"Nonideal", "Nonideal",
     "{1}, B*M={BM}", false, false, false, 2, {{kMW, {G::VirialC, "VirialC", "per mass concentration"}}},
     {{{0}, {1}}}, R::Virial, S::NonIdeal},
    {"Monomer-Nmer", "Mon-Nmer",
     "{1}, N={N}, LnK1={K1}", false, false, false, 3, {{kMW, kN, kLnK1}}, {{{0}, {2}, {3}}}, R::Nmer, S::Nmer},
    {"Monomer-Nmer-Mmer", "Mon-Nmer-Mmer",
     "{1}, N={N}, LnK1={K1}, M={M}, LnK2={K2}", false, false, false, 5,
     {{kMW, {G::N1mer, "N1", ""}, kLnK1, {G::N2mer, "N2", ""}, kLnK2}}, {{{0}, {2}, {3}, {4}, {5}}}, R::NmerMmer,
     S::NmerMmer},
    {"Inc.Monomer & Monomer-Nmer", "Inc.Mon.- Mon.-Nmer",
     "{1}, N={N}, LnK1={K1}, Alpha={alpha}", false, true, false, 4, {{kMW, kN, kLnK1, kAlpha}},
     {{{0}, {2}, {3}, {7}}}, R::Incompetent, S::Incompetent},
    {"Monomer-Nmer & Inc.Nmer", "Mon.- Nmer - Inc.Nmer",
     "{1}, N={N}, LnK1={K1}, Alpha={alpha}", false, true, false, 4, {{kMW, kN, kLnK1, kAlpha}},
     {{{0}, {2}, {3}, {7}}}, R::Incompetent, S::Incompetent},
    {"A+B<>AB", "A+B<>AB",
     "{2},LnKAB={K1}", true, false, true, 3, {{kMWA, kMWB, kLnK1}}, {{kCiMWA, kCiMWB, {3, "LnK"}}},
     R::HeteroAB, S::Hetero, nullptr, Bit(G::LnK1)},
    {"A+B<>AB+B<>AB2", "A+B<>AB+B<>AB2",
     "{2},LnKAB={K1},LnKAB2={K2}", true, false, true, 4, {{kMWA, kMWB, kLnK1, kLnK2}},
     {{kCiMWA, kCiMWB, {3, "LnK1"}, {5, "LnK2"}}}, R::HeteroAB2, S::Hetero, "Constrain K2/K1",
     Bit(G::LnK1) | Bit(G::LnK2)},
    {"A+B<>AB+B<>AB2+B<>AB3", "A+B<>AB+B<>AB2+B<>AB3",
     "{2},LnKAB={K1},LnKAB2={K2},LnKAB3={K3}", true, false, true, 5, {{kMWA, kMWB, kLnK1, kLnK2, kLnK3}},
     {{kCiMWA, kCiMWB, {3, "LnK1"}, {5, "LnK2"}, {6, "LnK3"}}}, R::HeteroAB3, S::Hetero,
     "Constrain K2/K1 and K3/K1", kAllBoxes},
    {"Isodesmic Self-association", "Isodesmic Association",
     "{1}, LnKiso={K1}", false, false, false, 2,
     {{{G::MWB, "MWA", kMass}, {G::LnK1, "LnKi", kLnK, "Ki"}}}, {{{0}, {3, nullptr, "LnKi"}}}, R::Isodesmic,
     S::Isodesmic, nullptr, 0, 1, {{{"Ki", "Kisodesmic"}, {"K2", "K2"}, {"K3", "K3"}}}},
    {"nA<>An , An+B<>AnB", "nA<>An+B<>AnB",
     "{2},Nmer={N},LnKAn={K1},LnKAnB={K2}", true, false, true, 5,
     {{kMWA, kMWB, kN, {G::LnK1, "LnK1", kLnK, "Ks"}, {G::LnK2, "LnK2", kLnK, "Kh"}}},
     {{kCiMWA, kCiMWB, {3, "N1"}, {5, "LnKs"}, {6, "LnKh"}}}, R::SelfHetero, S::Hetero, nullptr, 0, 2,
     {{{"Ks", "Kself-assoc."}, {"Kh", "Khetero-assoc."}, {"K3", "K3"}}}},
};
}  // namespace model_table

// The number of models: the length of the table.
inline constexpr int kModelCount = static_cast<int>(std::size(model_table::kRows));

// True for 0 <= model < kModelCount.
constexpr bool IsModel(int model) { return model >= 0 && model < kModelCount; }

// The row of model m; any other number raises error 5.
const ModelRow& ModelRowOf(int model);

// A flag of model m's row (&ModelRow::twoComponent, radii, massConservation);
// false for a number that is no model.
bool ModelFlag(int model, bool ModelRow::*flag);

// Model m's parameter g, or nullptr when m is no model or lacks g.
const ModelParam* FindModelParam(int model, ModelGlobal g);
// True when the model has the global parameter g.
bool ModelHas(int model, ModelGlobal g);

// The model-specific report section of m; None for a number that is no model.
ModelReport ReportSectionOf(int model);

// ω²/RT per rpm², in cgs units: (2π/60)² / 8.314e7 erg/(mol K). Multiplied by
// rpm² and divided by the temperature in K it gives ω²/RT; the reduced molar
// mass σ is that times the buoyant molar mass. Each caller keeps its own order
// of the products, which its stored results depend on bit for bit.
inline constexpr double kOmegaSqPerRpmSqOverR = 1.319007e-10;

}  // namespace kv
