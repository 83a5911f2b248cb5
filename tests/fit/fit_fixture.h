// Common ground of the fit tests: a fake data window, data sets made from
// arrays, and the shared state reset for every test.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "datapresenter/fit_commands.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "fit/fit_window_services.h"
#include "fit/parameter_vector.h"
#include "fit/point_arrays.h"
#include "tests/support/kv_test.h"
#include "tests/support/shared_fit.h"

namespace fittest {

// The data window as the fit sees it: boxes set by the test, drives recorded.
class FakeFitWindow final : public kv::FitWindowServices {
public:
    int model = 0;
    std::string temperature = "20";
    std::map<std::pair<kv::RowBox, int>, int> rowBoxes;  // missing: unticked
    std::map<kv::GlobalBox, int> globalBoxes;            // missing: unticked
    std::vector<bool> useData;                           // missing: ticked
    bool allRowBoxes = false;                            // every row box ticked

    std::map<kv::GlobalText, std::string> globalTexts;
    std::map<int, std::vector<std::string>> rowTexts;
    std::vector<bool> resultCommands;  // every SetResultCommandsEnabled call
    std::vector<std::string> chartCalls;

    int ModelIndex() override { return model; }
    std::string TemperatureText() override { return temperature; }
    int RowBoxValue(kv::RowBox box, int row) override
    {
        if (allRowBoxes) return 1;
        const auto it = rowBoxes.find({box, row});
        return it == rowBoxes.end() ? 0 : it->second;
    }
    int GlobalBoxValue(kv::GlobalBox box) override
    {
        const auto it = globalBoxes.find(box);
        return it == globalBoxes.end() ? 0 : it->second;
    }
    bool UseDataTicked(int i) override { return i >= static_cast<int>(useData.size()) || useData[i]; }
    void SetGlobalText(kv::GlobalText box, const std::string& text) override { globalTexts[box] = text; }
    void SetRowTexts(int row, const std::string& a, const std::string& b, const std::string& c) override
    {
        rowTexts[row] = {a, b, c};
    }
    void SetResultCommandsEnabled(bool on) override { resultCommands.push_back(on); }
    void PlotFitData(int k) override { chartCalls.push_back("PlotFitData(" + std::to_string(k) + ")"); }
    void CopyChartToLog() override { chartCalls.push_back("CopyChartToLog"); }

    // Ticks the offset and reference-concentration boxes of rows 0..rows-1.
    void TickRows(int rows, bool refC2 = false)
    {
        for (int r = 0; r < rows; ++r) {
            rowBoxes[{kv::RowBox::Offset, r}] = 1;
            rowBoxes[{kv::RowBox::RefC, r}] = 1;
            if (refC2) rowBoxes[{kv::RowBox::RefC2, r}] = 1;
        }
    }
};

// One data set from its radii and signals (every point in use).
struct RawSet {
    std::string name = "SET";
    std::vector<double> radius;
    std::vector<double> signal;
    int rpm = 20000;
    float temperature = 20.0f;
    double refRadius = 7.0;
    double refConc = 0.5;
    double refConc2 = 0.25;
    double offset = 0.0;
    double ext = 1.0;
    double ext2 = 1.0;
};

class FitTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::InitDefaultFitParams();
        kv::ResetFitState();
        kv::InstallFitWindow(&window);
        kv::hooks().modelIndex = [this] { return window.model; };
    }
    void TearDown() override
    {
        kv::InstallFitWindow(nullptr);
        KvTest::TearDown();
    }

    // Appends a data set record; returns its index.
    static int AddSet(const RawSet& s)
    {
        const int i = kv::gDataSetCount;
        if (kv::gDataSets.empty())
            kv::gDataSets.ReDim(0, 0);
        else
            kv::gDataSets.ReDimPreserve(i);
        kv::DataSetRecord& r = kv::gDataSets(i);
        r.FileName = s.name;
        r.NumPoints = static_cast<std::int16_t>(s.radius.size());
        for (std::size_t p = 0; p < s.radius.size(); ++p) {
            r.Radius(static_cast<long>(p)) = s.radius[p];
            r.Signal(static_cast<long>(p)) = s.signal[p];
            r.StdErr(static_cast<long>(p)) = 0.01;
            r.UsePoint(static_cast<long>(p)) = true;
        }
        r.RunSpeed = s.rpm;
        r.Temperature = s.temperature;
        r.RefRadius = s.refRadius;
        r.RefConc = s.refConc;
        r.RefConc2 = s.refConc2;
        r.Offset = s.offset;
        r.ExtCoeff = s.ext;
        r.ExtCoeff2 = s.ext2;
        r.Rmen = s.radius.empty() ? 0.0 : s.radius.front();
        r.Rbase = s.radius.empty() ? 0.0 : s.radius.back();
        r.ALoad = 1e-6;
        r.BLoad = 1e-6;
        kv::gDataSetCount = i + 1;
        return i;
    }

    // Selects data sets `indices` as fit positions 1.. with model `model`,
    // every row linked to itself and cell geometry 0 (what "Setup Fit" leaves).
    void Select(int model, const std::vector<int>& indices)
    {
        window.model = model;
        kv::gFitModel = model;
        kv::gHeteroModel = kv::IsTwoComponentModel(model);
        kv::gNumSets = static_cast<int>(indices.size());
        kv::gLinkTo.ReDim(0, kv::gNumSets - 1);
        kv::gCellType.ReDim(0, kv::gNumSets - 1);
        for (int r = 0; r < kv::gNumSets; ++r) {
            kv::gFitSetIndex(r) = indices[static_cast<std::size_t>(r)];
            kv::gLinkTo(r) = r;
            kv::gCellType(r) = 0;
        }
    }

    // The steps of a fit's build on the fit selection (or on fit row `row`
    // alone), as the commands run them: the setup the presenter fills, the
    // step, the fit state copied back. The rest of the fit state stays as the
    // shared records hold it.
    static void BuildPoints() { BuildStep(kv::FitSetupOfSelection(), Points); }
    static void BuildRowPoints(int row) { BuildStep(kv::FitSetupOfRow(row), Points); }
    static void BuildParameters(bool& ok) { ok = BuildStep(kv::FitSetupOfSelection(), Parameters); }
    static void BuildRowParameters(int row, bool& ok) { ok = BuildStep(kv::FitSetupOfRow(row), Parameters); }
    // The copy-back of a completed fit whose result the shared records hold.
    static void CopyBackFittedValues()
    {
        kv::UpdateParameters(kv::FitSetupOfSelection(), kv::FitFromSharedRecords(kv::ActiveFitModel()));
    }

    FakeFitWindow window;

private:
    enum Step { Points, Parameters };
    static bool BuildStep(const kv::FitSetup& setup, Step step)
    {
        kv::FitResult fit = kv::FitFromSharedRecords(setup.model);
        bool ok = true;
        if (step == Points)
            kv::SetupDataArrays(setup, fit);
        else
            ok = kv::SetupParameterArray(setup, fit);
        kv::CopyBackFitState(fit);
        return ok;
    }
};

}  // namespace fittest
