// Walks the model table: every row is complete, agrees with itself and with
// the engine's registry, and the model list's names are the table's.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <string>

#include "core/errors.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "engine/models.h"

namespace {

using kv::ModelGlobal;
using kv::ModelRow;

TEST(ModelTableTest, EveryRowIsCompleteAndConsistent)
{
    kv::ResetSharedState();
    kv::InitConstants();
    std::set<std::string> names, captions;
    for (int m = 0; m < kv::kModelCount; ++m) {
        SCOPED_TRACE("model " + std::to_string(m));
        const ModelRow& row = kv::ModelRowOf(m);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(captions.insert(row.caption).second);
        EXPECT_EQ(kv::gModelNames(m), row.name);
        ASSERT_NE(kv::ModelEntry(m).equation, nullptr);
        // The equation reads as many global parameters as the row lists.
        EXPECT_EQ(kv::ModelEntry(m).globals, static_cast<int>(row.paramCount));

        // Two components: B's buoyant mass second, soft mass conservation, the
        // two-component generator; radii belong to the incompetent-species models.
        EXPECT_EQ(row.twoComponent, kv::ModelHas(m, ModelGlobal::MWB2));
        EXPECT_EQ(row.twoComponent, row.massConservation);
        EXPECT_EQ(row.twoComponent, row.generator == kv::SimGenerator::Hetero);
        EXPECT_EQ(row.radii, row.generator == kv::SimGenerator::Incompetent);
        EXPECT_EQ(row.radii, kv::ModelHas(m, ModelGlobal::Alpha));
        EXPECT_EQ(row.report == kv::ModelReport::None, m == 0);
        EXPECT_TRUE(row.simConstantCount >= 1 && row.simConstantCount <= 3);
        // Line 1 of a simulated scan: A's (and B's) entries first, then known items.
        const std::string items = row.simItems;
        EXPECT_EQ(items.rfind(row.twoComponent ? "{2}" : "{1}", 0), 0u) << items;
        for (std::size_t open = items.find('{'); open != std::string::npos; open = items.find('{', open + 1)) {
            const std::size_t close = items.find('}', open);
            ASSERT_NE(close, std::string::npos) << items;
            const std::string item = items.substr(open + 1, close - open - 1);
            EXPECT_TRUE(std::set<std::string>({"1", "2", "BM", "N", "M", "alpha", "K1", "K2", "K3"}).count(item)) << item;
        }
        for (const kv::SimConstant& k : row.simConstants) EXPECT_TRUE(k.name && k.toolTip);

        // Each parameter once, with a name and a unit text; each shown in its
        // own row of the confidence window; every K has a name in the data window.
        std::set<ModelGlobal> globals;
        std::set<int> ciRows;
        for (std::size_t i = 0; i < row.paramCount; ++i) {
            const kv::ModelParam& p = row.params[i];
            EXPECT_TRUE(globals.insert(p.global).second) << i;
            ASSERT_NE(p.name, nullptr);
            ASSERT_NE(p.unit, nullptr);
            const bool isK = p.global == ModelGlobal::LnK1 || p.global == ModelGlobal::LnK2 ||
                             p.global == ModelGlobal::LnK3;
            EXPECT_EQ(isK, p.kName != nullptr) << i;
            const int designed = row.ciRows[i].designed;
            EXPECT_TRUE(designed >= 0 && designed <= 7) << i;
            EXPECT_TRUE(ciRows.insert(designed).second) << i;
        }
    }
    EXPECT_EQ(kv::gModelNames(kv::kModelCount), "");
}

// The simulation's part of each row: Calculate reads exactly the entries
// that line 1 of the simulated scan quotes; the species use only what was
// read; every option has its own place in the model frame.
TEST(ModelTableTest, SimulationRowsAgreeWithThemselves)
{
    using kv::SimInput;
    using kv::SimUnits;
    const std::pair<SimInput, const char*> quoted[] = {
        {SimInput::NonId, "{BM}"}, {SimInput::N, "{N}"},   {SimInput::M, "{M}"},   {SimInput::Alpha, "{alpha}"},
        {SimInput::B, "{2}"},      {SimInput::K1, "{K1}"}, {SimInput::K2, "{K2}"}, {SimInput::K3, "{K3}"},
    };
    std::set<std::pair<int, int>> places;
    for (int m = 0; m < kv::kModelCount; ++m) {
        SCOPED_TRACE("model " + std::to_string(m));
        const ModelRow& row = kv::ModelRowOf(m);
        std::set<SimInput> reads;
        for (SimInput in : row.simInputs) EXPECT_TRUE(reads.insert(in).second);
        const std::string items = row.simItems;
        for (const auto& [in, item] : quoted) EXPECT_EQ(reads.count(in) == 1, items.find(item) != std::string::npos) << item;
        EXPECT_EQ(row.twoComponent, row.simSolver != nullptr);
        EXPECT_TRUE(!row.simNBeforeM || (reads.count(SimInput::N) && !reads.count(SimInput::M)));
        const int constants = static_cast<int>(reads.count(SimInput::K1) + reads.count(SimInput::K2) +
                                               reads.count(SimInput::K3));
        for (const kv::SimSpecies& sp : row.simSpecies) {
            ASSERT_NE(sp.title, nullptr);
            EXPECT_TRUE(sp.constants >= 0 && sp.constants <= constants) << sp.title;
            EXPECT_TRUE(sp.unitsA != SimUnits::N || reads.count(SimInput::N)) << sp.title;
            EXPECT_TRUE(sp.unitsA != SimUnits::M || reads.count(SimInput::M)) << sp.title;
            EXPECT_TRUE(sp.unitsB == 0 || row.twoComponent) << sp.title;
        }
        // Two components: free A and free B first; the species plot needs two species at least.
        if (row.twoComponent) {
            ASSERT_GE(row.simSpecies.size(), 3u);
            EXPECT_EQ(std::string(row.simSpecies[0].title), "A");
            EXPECT_EQ(std::string(row.simSpecies[1].title), "B");
        }
        EXPECT_TRUE(row.simSpecies.empty() || row.simSpecies.size() >= 2);
        EXPECT_TRUE(!row.radii || row.simSpecies.size() == 3u);
        EXPECT_TRUE(places.insert({row.simPlace.column, row.simPlace.row}).second);
    }
}

// The report's lines name the row's own parameters: constants' blocks its
// ln K parameters, values the others; ratio lines come with the K-ratio box
// and its sentence; every parameter but the buoyant masses has its line.
TEST(ModelTableTest, ReportLinesNameTheRowsParameters)
{
    for (int m = 0; m < kv::kModelCount; ++m) {
        SCOPED_TRACE("model " + std::to_string(m));
        const ModelRow& row = kv::ModelRowOf(m);
        std::set<int> reported;
        bool ratios = false;
        for (const kv::ReportLine& line : row.reportLines) {
            ASSERT_TRUE(line.param >= 1 && line.param <= static_cast<int>(row.paramCount)) << line.label;
            EXPECT_TRUE(reported.insert(line.param).second) << line.label;
            const ModelGlobal g = row.params[static_cast<std::size_t>(line.param - 1)].global;
            const bool isK = g == ModelGlobal::LnK1 || g == ModelGlobal::LnK2 || g == ModelGlobal::LnK3;
            EXPECT_EQ(line.format == nullptr, isK) << line.label;
            EXPECT_EQ(line.format == nullptr, line.errorFormat == nullptr) << line.label;
            ratios = ratios || line.ratio != nullptr;
        }
        EXPECT_EQ(ratios, row.kRatioCaption != nullptr);
        EXPECT_EQ(ratios, row.kRatioNote != nullptr);
        const std::size_t masses = row.twoComponent ? 2 : 1;
        EXPECT_EQ(reported.size(), row.paramCount - masses);
        EXPECT_TRUE(row.sigmaBLine || row.twoComponent);
    }
}

TEST(ModelTableTest, ANumberThatIsNoModel)
{
    for (int m : {-1, kv::kModelCount}) {
        EXPECT_FALSE(kv::IsModel(m));
        EXPECT_FALSE(kv::IsTwoComponentModel(m));
        EXPECT_FALSE(kv::ModelFlag(m, &ModelRow::radii));
        EXPECT_FALSE(kv::ModelHas(m, ModelGlobal::MWB));
        EXPECT_EQ(kv::ReportSectionOf(m), kv::ModelReport::None);
        try {
            kv::ModelRowOf(m);
            ADD_FAILURE() << m;
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
}

}  // namespace
