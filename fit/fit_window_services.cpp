#include "fit/fit_window_services.h"

#include "core/hooks.h"

namespace kv {
namespace {

class HeadlessFitWindow final : public FitWindowServices {
public:
    int ModelIndex() override { return CurrentModelIndex(); }
    std::string TemperatureText() override { return "20"; }
    int RowBoxValue(RowBox, int) override { return 0; }
    int GlobalBoxValue(GlobalBox) override { return 0; }
    bool UseDataTicked(int) override { return true; }
    void SetGlobalText(GlobalText, const std::string&) override {}
    void SetRowTexts(int, const std::string&, const std::string&, const std::string&) override {}
    void SetResultCommandsEnabled(bool) override {}
    void PlotFitData(int) override {}
    void CopyChartToLog() override {}
};

HeadlessFitWindow gHeadless;
FitWindowServices* gInstalled = nullptr;

}  // namespace

FitWindowServices& fitWindow() { return gInstalled ? *gInstalled : gHeadless; }

void InstallFitWindow(FitWindowServices* w) { gInstalled = w; }

}  // namespace kv
