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
#include <initializer_list>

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

// The kind of the model-specific section of the fit report (its lines are
// the row's reportLines).
enum class ModelReport { None, Virial, Nmer, NmerMmer, Incompetent, Isodesmic, HeteroAB, HeteroAB2, HeteroAB3, SelfHetero };

// A line of the model's section of the fit report, for the global parameter
// gA(k + param) (k the per-set entries): a value with its standard error, or
// an equilibrium constant's block ("Ln K1 = " with its error, "Log10 K1 = ",
// "K1 = "). With the K ratios held, a line that has a ratio label is the
// ratio's line instead ("K2/K1 = 0.250 "), after the row's kRatioNote.
struct ReportLine {
    const char* label;  // a value's label ("Stoichiometry = "), or a constant's name ("K1")
    int param;
    const char* format = nullptr;       // the value's format; nullptr: a constant's block
    const char* errorFormat = nullptr;  // its standard error's format
    const char* ratio = nullptr;
};

// The profile generator of the simulation window (simulation/profiles.cpp
// registers a routine for each).
enum class SimGenerator { Ideal, NonIdeal, Nmer, NmerMmer, Incompetent, Hetero, Isodesmic };

inline constexpr std::size_t kMaxModelParams = 5;

// An equilibrium constant of the simulation window: the name its label shows
// after the Ln/Log prefix, and the name its tool tip gives.
struct SimConstant {
    const char* name;
    const char* toolTip;
};

// An entry the simulation's Calculate command reads for a model, beyond the
// entries every model reads: the nonideality B*M, the stoichiometries N and
// M, the weight fraction alpha, component B's four entries, a constant.
enum class SimInput { NonId, N, M, Alpha, B, K1, K2, K3 };

// Units of monomer A in a simulated species: none, one, or the entries N or M.
enum class SimUnits { None, One, N, M };

// A species of a simulated profile, in the order of its slot in the profile
// (slot j is series j + 1 of the "Species Signal" plot): its series title,
// the units of A and of B it holds, and how many of the constants K1, K2, K3
// its equilibrium product takes (K1 K2 ... in that order; 0: a free component).
struct SimSpecies {
    const char* title = nullptr;
    SimUnits unitsA = SimUnits::None;
    int unitsB = 0;
    int constants = 0;
};

// The place of a model's option in the simulation window's model frame.
struct SimPlace {
    int column = 0;
    int row = 0;
};

// A short constant list: up to N items, written as a braced list.
template <class T, std::size_t N>
class ShortList {
public:
    constexpr ShortList() = default;
    constexpr ShortList(std::initializer_list<T> list)
    {
        for (const T& x : list) items_[count_++] = x;  // more than N items does not compile
    }
    constexpr const T* begin() const { return items_.data(); }
    constexpr const T* end() const { return items_.data() + count_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr const T& operator[](std::size_t i) const { return items_[i]; }

private:
    std::array<T, N> items_{};
    std::size_t count_ = 0;
};

struct ModelRow {
    const char* name;     // the model lists' text (gModelNames) and the report's "Model ::" line
    const char* caption;  // the simulation window's option caption and line 1 of a simulated scan
    // The items line 1 of a simulated scan gives after the caption: {1} the
    // one-component entries, {2} those of A and B, {BM} {N} {M} {alpha} the
    // entry texts, {K1} {K2} {K3} ln of the simulation's constants.
    const char* simItems;
    bool twoComponent = false;  // components A and B: a third entry per set, linked sets
    bool radii = false;         // needs each set's meniscus and base radius (incompetent species)
    bool massConservation = false;  // offers soft mass conservation
    std::size_t paramCount;
    std::array<ModelParam, kMaxModelParams> params;
    std::array<ModelCiRow, kMaxModelParams> ciRows;  // one per parameter, same order
    ModelReport report;
    ShortList<ReportLine, 5> reportLines = {};
    const char* kRatioNote = nullptr;  // the report's sentence before the ratio lines
    bool sigmaBLine = true;            // two components: the report gives B's reduced molar mass
    SimGenerator generator;
    // The data window's K-ratio constraint box caption (nullptr: no such box).
    const char* kRatioCaption = nullptr;
    // Fix/float boxes that can be greyed (value 2, the parameter held), one
    // bit per ModelGlobal: they free their parameter only when ticked (1).
    unsigned greyableBoxes = 0;
    int simConstantCount = 3;  // the simulation's constants the model uses (gSimK1..)
    std::array<SimConstant, 3> simConstants = {{{"K1", "K1"}, {"K2", "K2"}, {"K3", "K3"}}};
    SimPlace simPlace;
    // The entries Calculate reads for the model, in the order it reads them
    // (the first that cannot be read is the error the user sees).
    ShortList<SimInput, 4> simInputs = {};
    // The species the generator writes (none: no "Species Signal" plot).
    ShortList<SimSpecies, 5> simSpecies = {};
    // Two components: the routine name of the loading-concentration solver.
    const char* simSolver = nullptr;
    // An N equal to M is taken, and M becomes N + 1 (the model has no M);
    // otherwise it is refused.
    bool simNBeforeM = false;
};

namespace model_table {
using G = ModelGlobal;
using R = ModelReport;
using S = SimGenerator;
using In = SimInput;
using U = SimUnits;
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
inline constexpr ReportLine kStoichiometry{"Stoichiometry = ", 2, "#0.00 ", " #0.00"};
// Simulated species.
inline constexpr SimSpecies kMonomer{"monomer", U::One};
inline constexpr SimSpecies kNmer{"n-mer", U::N};
inline constexpr SimSpecies kFreeA{"A", U::One};
inline constexpr SimSpecies kFreeB{"B", U::None, 1};
inline constexpr SimSpecies kAB{"AB", U::One, 1, 1};
inline constexpr SimSpecies kAB2{"AB2", U::One, 2, 2};
inline constexpr SimSpecies kAB3{"AB3", U::One, 3, 3};

// Model m is row m: the model lists' index, the experiment file's model number.
inline constexpr ModelRow kRows[] = {
    {.name = "Ideal", .caption = "Ideal", .simItems = "{1}",
     .paramCount = 1, .params = {{kMW}}, .ciRows = {{{0}}}, .report = R::None, .generator = S::Ideal,
     .simPlace = {0, 0}},
    {.name = "Nonideal", .caption = "Nonideal", .simItems = "{1}, B*M={BM}",
     .paramCount = 2, .params = {{kMW, {G::VirialC, "VirialC", "per mass concentration"}}},
     .ciRows = {{{0}, {1}}}, .report = R::Virial,
     .reportLines = {{"B*M (virial coefficient) = ", 2, "0.000E+00 ", " 0.000E+00 "}}, .generator = S::NonIdeal,
     .simPlace = {0, 1}, .simInputs = {In::NonId}},
    {.name = "Monomer-Nmer", .caption = "Mon-Nmer", .simItems = "{1}, N={N}, LnK1={K1}",
     .paramCount = 3, .params = {{kMW, kN, kLnK1}}, .ciRows = {{{0}, {2}, {3}}}, .report = R::Nmer,
     .reportLines = {kStoichiometry, {"K", 3}},
     .generator = S::Nmer,
     .simPlace = {0, 2}, .simInputs = {In::K1, In::N}, .simSpecies = {kMonomer, kNmer}, .simNBeforeM = true},
    {.name = "Monomer-Nmer-Mmer", .caption = "Mon-Nmer-Mmer", .simItems = "{1}, N={N}, LnK1={K1}, M={M}, LnK2={K2}",
     .paramCount = 5, .params = {{kMW, {G::N1mer, "N1", ""}, kLnK1, {G::N2mer, "N2", ""}, kLnK2}},
     .ciRows = {{{0}, {2}, {3}, {4}, {5}}}, .report = R::NmerMmer,
     .reportLines = {{"Stoichiometry N = ", 2, "#0.00 ", " #0.00"}, {"K1", 3}, {"Stoichiometry M = ", 4, "#0.00 ", " #0.00"}, {"K2", 5}}, .generator = S::NmerMmer,
     .simPlace = {1, 0}, .simInputs = {In::N, In::K1, In::M, In::K2},
     .simSpecies = {kMonomer, kNmer, {"m-mer", U::M}}},
    {.name = "Inc.Monomer & Monomer-Nmer", .caption = "Inc.Mon.- Mon.-Nmer",
     .simItems = "{1}, N={N}, LnK1={K1}, Alpha={alpha}", .radii = true,
     .paramCount = 4, .params = {{kMW, kN, kLnK1, kAlpha}}, .ciRows = {{{0}, {2}, {3}, {7}}},
     .report = R::Incompetent,
     .reportLines = {kStoichiometry, {"K", 3}, {"Alpha = ", 4, "#0.000 ", " #0.000"}}, .generator = S::Incompetent,
     .simPlace = {1, 1}, .simInputs = {In::Alpha, In::N, In::K1},
     .simSpecies = {kMonomer, kNmer, {"inc.monomer", U::One}}},
    {.name = "Monomer-Nmer & Inc.Nmer", .caption = "Mon.- Nmer - Inc.Nmer",
     .simItems = "{1}, N={N}, LnK1={K1}, Alpha={alpha}", .radii = true,
     .paramCount = 4, .params = {{kMW, kN, kLnK1, kAlpha}}, .ciRows = {{{0}, {2}, {3}, {7}}},
     .report = R::Incompetent,
     .reportLines = {kStoichiometry, {"K", 3}, {"Alpha = ", 4, "#0.000 ", " #0.000"}}, .generator = S::Incompetent,
     .simPlace = {1, 2}, .simInputs = {In::Alpha, In::N, In::K1},
     .simSpecies = {kMonomer, kNmer, {"inc.n-mer", U::N}}},
    {.name = "A+B<>AB", .caption = "A+B<>AB", .simItems = "{2},LnKAB={K1}",
     .twoComponent = true, .massConservation = true,
     .paramCount = 3, .params = {{kMWA, kMWB, kLnK1}}, .ciRows = {{kCiMWA, kCiMWB, {3, "LnK"}}},
     .report = R::HeteroAB, .reportLines = {{"K1", 3}}, .generator = S::Hetero, .greyableBoxes = Bit(G::LnK1),
     .simPlace = {2, 0}, .simInputs = {In::B, In::K1}, .simSpecies = {kFreeA, kFreeB, kAB},
     .simSolver = "FitCloadCs"},
    {.name = "A+B<>AB+B<>AB2", .caption = "A+B<>AB+B<>AB2", .simItems = "{2},LnKAB={K1},LnKAB2={K2}",
     .twoComponent = true, .massConservation = true,
     .paramCount = 4, .params = {{kMWA, kMWB, kLnK1, kLnK2}},
     .ciRows = {{kCiMWA, kCiMWB, {3, "LnK1"}, {5, "LnK2"}}}, .report = R::HeteroAB2,
     .reportLines = {{"K1", 3}, {"K2", 4, nullptr, nullptr, "K2/K1 = "}},
     .kRatioNote = "The ratios for K2/K1 has been fixed at the following value: ", .generator = S::Hetero,
     .kRatioCaption = "Constrain K2/K1", .greyableBoxes = Bit(G::LnK1) | Bit(G::LnK2),
     .simPlace = {2, 1}, .simInputs = {In::B, In::K1, In::K2}, .simSpecies = {kFreeA, kFreeB, kAB, kAB2},
     .simSolver = "FitCloadCs2"},
    {.name = "A+B<>AB+B<>AB2+B<>AB3", .caption = "A+B<>AB+B<>AB2+B<>AB3",
     .simItems = "{2},LnKAB={K1},LnKAB2={K2},LnKAB3={K3}", .twoComponent = true, .massConservation = true,
     .paramCount = 5, .params = {{kMWA, kMWB, kLnK1, kLnK2, kLnK3}},
     .ciRows = {{kCiMWA, kCiMWB, {3, "LnK1"}, {5, "LnK2"}, {6, "LnK3"}}}, .report = R::HeteroAB3,
     .reportLines = {{"K1", 3}, {"K2", 4, nullptr, nullptr, "K2/K1 = "}, {"K3", 5, nullptr, nullptr, "K3/K1 = "}},
     .kRatioNote = "The ratios for K2/K1 and K3/K1 have been fixed at the following values: ",
     .generator = S::Hetero, .kRatioCaption = "Constrain K2/K1 and K3/K1", .greyableBoxes = kAllBoxes,
     .simPlace = {2, 2}, .simInputs = {In::B, In::K1, In::K2, In::K3},
     .simSpecies = {kFreeA, kFreeB, kAB, kAB2, kAB3}, .simSolver = "FitCloadCs3"},
    {.name = "Isodesmic Self-association", .caption = "Isodesmic Association", .simItems = "{1}, LnKiso={K1}",
     .paramCount = 2, .params = {{{G::MWB, "MWA", kMass}, {G::LnK1, "LnKi", kLnK, "Ki"}}},
     .ciRows = {{{0}, {3, nullptr, "LnKi"}}}, .report = R::Isodesmic, .reportLines = {{"Ki", 2}}, .generator = S::Isodesmic,
     .simConstantCount = 1, .simConstants = {{{"Ki", "Kisodesmic"}, {"K2", "K2"}, {"K3", "K3"}}},
     .simPlace = {3, 1}, .simInputs = {In::K1}},
    {.name = "nA<>An , An+B<>AnB", .caption = "nA<>An+B<>AnB", .simItems = "{2},Nmer={N},LnKAn={K1},LnKAnB={K2}",
     .twoComponent = true, .massConservation = true, .paramCount = 5,
     .params = {{kMWA, kMWB, kN, {G::LnK1, "LnK1", kLnK, "Ks"}, {G::LnK2, "LnK2", kLnK, "Kh"}}},
     .ciRows = {{kCiMWA, kCiMWB, {3, "N1"}, {5, "LnKs"}, {6, "LnKh"}}}, .report = R::SelfHetero,
     .reportLines = {{"Stoichiometry = ", 3, "#0.00 ", " #0.00"}, {"Ks", 4}, {"Kh", 5}}, .sigmaBLine = false,
     .generator = S::Hetero, .simConstantCount = 2,
     .simConstants = {{{"Ks", "Kself-assoc."}, {"Kh", "Khetero-assoc."}, {"K3", "K3"}}},
     .simPlace = {3, 0}, .simInputs = {In::N, In::K1, In::B, In::K2},
     .simSpecies = {kFreeA, kFreeB, {"An", U::N, 0, 1}, {"AnB", U::N, 1, 2}}, .simSolver = "FitCloadCs4"},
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
