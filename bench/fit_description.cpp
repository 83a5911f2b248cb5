#include "bench/fit_description.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/cell_geometry.h"
#include "core/checked.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datapresenter/fit_commands.h"
#include "datapresenter/loaders.h"
#include "fit/fit_loop.h"
#include "fit/fit_window_services.h"
#include "fit/last_fit.h"

namespace kv {
namespace {

const std::map<std::string, GlobalBox>& GlobalNames()
{
    static const std::map<std::string, GlobalBox> names = {
        {"MWB", GlobalBox::MWB},     {"MWB2", GlobalBox::MWB2}, {"VirialC", GlobalBox::VirialC},
        {"N1mer", GlobalBox::N1mer}, {"N2mer", GlobalBox::N2mer}, {"LnK1", GlobalBox::LnK1},
        {"LnK2", GlobalBox::LnK2},   {"LnK3", GlobalBox::LnK3}, {"Alpha", GlobalBox::Alpha}};
    return names;
}

[[noreturn]] void Bad(int line, const std::string& what)
{
    throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

// "." is the decimal point whatever the locale.
double Number(int line, const std::string& text)
{
    const std::optional<double> v = ToNumber(text);
    if (!v) Bad(line, "not a number: " + text);
    return *v;
}

int WholeNumber(int line, const std::string& text)
{
    const double v = Number(line, text);
    if (v != std::floor(v)) Bad(line, "not a whole number: " + text);
    return static_cast<int>(v);
}

bool FreeFlag(int line, const std::string& text)
{
    if (text == "fit") return true;
    if (text == "hold") return false;
    Bad(line, "expected fit or hold: " + text);
}

bool YesNo(int line, const std::string& text)
{
    if (text == "yes") return true;
    if (text == "no") return false;
    Bad(line, "expected yes or no: " + text);
}

FitDescription::Value ValueWithFlag(int line, const std::string& text)
{
    const std::size_t colon = text.find(':');
    FitDescription::Value v;
    v.value = Number(line, text.substr(0, colon));
    if (colon != std::string::npos) v.free = FreeFlag(line, text.substr(colon + 1));
    return v;
}

// KEY=VALUE
std::pair<std::string, std::string> KeyValue(int line, const std::string& word)
{
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) Bad(line, "expected KEY=VALUE: " + word);
    return {word.substr(0, eq), word.substr(eq + 1)};
}

FitDescription::Scan ParseScan(int line, const std::vector<std::string>& w, const std::string& folder)
{
    if (w.size() < 2) Bad(line, "scan needs a file");
    FitDescription::Scan s;
    s.path = (std::filesystem::path(folder) / w[1]).lexically_normal().string();
    for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = KeyValue(line, w[i]);
        if (key == "kind") {
            s.kind = WholeNumber(line, value);
            if (s.kind < 0 || s.kind >= static_cast<int>(scan::FileKinds().size()))
                Bad(line, "no such file kind: " + value);
        } else if (key == "centrepiece") {
            s.centrepiece = WholeNumber(line, value);
        } else if (key == "channels") {
            s.channels = {};
            for (char c : value) {
                if (c < 'A' || c > 'D') Bad(line, "channels are A to D: " + value);
                s.channels[static_cast<std::size_t>(c - 'A')] = true;
            }
        } else {
            Bad(line, "unknown scan option: " + key);
        }
    }
    return s;
}

void ParseRow(int line, const std::vector<std::string>& w, FitDescription& d)
{
    if (w.size() < 2) Bad(line, "set needs a fit row");
    FitDescription::Row& row = d.rows[WholeNumber(line, w[1])];
    static const std::vector<std::string> keys = {"offset", "refconc", "refconc2", "ext",  "ext2",
                                                  "aload",  "bload",   "rmen",     "rbase"};
    for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = KeyValue(line, w[i]);
        if (key == "link")
            row.link = WholeNumber(line, value);
        else if (key == "cell")
            row.cell = WholeNumber(line, value);
        else if (std::find(keys.begin(), keys.end(), key) != keys.end())
            row.entries[key] = ValueWithFlag(line, value);
        else
            Bad(line, "unknown set entry: " + key);
    }
}

FitDescription::Confidence ParseConfidence(int line, const std::vector<std::string>& w)
{
    if (w.size() < 4) Bad(line, "confidence needs a level, a criterion and at least one parameter");
    FitDescription::Confidence c;
    c.level = Number(line, w[1]);
    if (!(c.level > 50.0 && c.level < 100.0)) Bad(line, "the confidence level must be 50 < P < 100: " + w[1]);
    c.criterion = WholeNumber(line, w[2]);
    if (c.criterion != 1 && c.criterion != 2) Bad(line, "the criterion is 1 or 2: " + w[2]);
    c.names.assign(w.begin() + 3, w.end());
    return c;
}

}  // namespace

FitDescription ParseFitDescription(std::string_view text, const std::string& folder)
{
    FitDescription d;
    std::istringstream in{std::string(text)};
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        raw = raw.substr(0, raw.find('#'));
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        const std::string& key = w[0];
        const auto arg = [&](std::size_t i) -> const std::string& {
            if (i >= w.size()) Bad(line, key + " needs a value");
            return w[i];
        };
        if (key == "channels") d.channelsFile = (std::filesystem::path(folder) / arg(1)).lexically_normal().string();
        else if (key == "scan") d.scans.push_back(ParseScan(line, w, folder));
        else if (key == "fitsets") for (std::size_t i = 1; i < w.size(); ++i) d.fitSets.push_back(WholeNumber(line, w[i]));
        else if (key == "model") d.model = WholeNumber(line, arg(1));
        else if (key == "set") ParseRow(line, w, d);
        else if (key == "vbar") d.vbar = Number(line, arg(1));
        else if (key == "vbarb") d.vbarB = Number(line, arg(1));
        else if (key == "density") d.density = Number(line, arg(1));
        else if (key == "kformat") d.kFormat = WholeNumber(line, arg(1));
        else if (key == "buoyant") d.buoyant = YesNo(line, arg(1));
        else if (key == "masscons") d.massConsTol = Number(line, arg(1));
        else if (key == "calcload") d.calcLoad = YesNo(line, arg(1));
        else if (key == "temperature") d.temperature = arg(1);
        else if (key == "confidence") d.confidence = ParseConfidence(line, w);
        else if (GlobalNames().count(key)) d.globals[key] = {Number(line, arg(1)), w.size() > 2 && FreeFlag(line, w[2])};
        else Bad(line, "unknown statement: " + key);
    }
    if (!IsModel(d.model)) Bad(0, "model must be 0 to " + std::to_string(kModelCount - 1));
    return d;
}

namespace {

// The "Source Files" tab with one file chosen; the rest of the window is not there.
class DescribedSourceWindow final : public DataWindowServices {
public:
    explicit DescribedSourceWindow(const FitDescription::Scan& s) : scan_(s) {}
    SourceChoice Source() override
    {
        const std::filesystem::path p(scan_.path);
        return {static_cast<scan::FileKind>(scan_.kind), scan_.centrepiece, scan_.channels,
                p.parent_path().string(), p.filename().string()};
    }
    void setup_datapage() override {}
    void LayoutDataRows() override {}
    void SetRow(const DataRowView&) override {}
    void SetRowName(int, const std::string&) override {}
    void RemoveRow(int) override {}
    bool UseBoxEnabled(int) override { return true; }
    void SetBlankButtonEnabled(int, bool) override {}
    std::string EditButtonCaption(int) override { return "Edit"; }
    void SetEditButtonColor(int, std::int32_t) override {}
    void SetTabEnabled(int, bool) override {}
    void ShowTab(int) override {}
    void ShowEditChart(const EditChartView&) override {}
    void ClearEditChart() override {}
    void SetEditPointColors(std::int32_t) override {}
    void SetSaveMenusEnabled(bool) override {}
    void TakeFocusBack() override {}
    void ValidateFocusedEntry() override {}
    void Refresh() override {}
    void ShowCommentLines(const std::string&) override {}

private:
    FitDescription::Scan scan_;
};

// The Fit Control tab as the description fills it.
class DescribedFitWindow final : public FitWindowServices {
public:
    explicit DescribedFitWindow(const FitDescription& d) : d_(d) {}
    std::string temperature = "20";

    int ModelIndex() override { return d_.model; }
    std::string TemperatureText() override { return temperature; }
    int RowBoxValue(RowBox box, int row) override
    {
        const auto it = d_.rows.find(row + 1);
        if (it == d_.rows.end()) return 0;
        const char* key = box == RowBox::Offset ? "offset" : box == RowBox::RefC ? "refconc" : "refconc2";
        const auto e = it->second.entries.find(key);
        return e != it->second.entries.end() && e->second.free ? 1 : 0;
    }
    int GlobalBoxValue(GlobalBox box) override
    {
        for (const auto& [name, b] : GlobalNames())
            if (b == box) {
                const auto it = d_.globals.find(name);
                return it != d_.globals.end() && it->second.free ? 1 : 0;
            }
        return 0;
    }
    bool UseDataTicked(int i) override
    {
        if (d_.fitSets.empty()) return !gDataSets(i).FileName.trimmed().starts_with("BL_");
        return std::find(d_.fitSets.begin(), d_.fitSets.end(), i + 1) != d_.fitSets.end();
    }
    void SetGlobalText(GlobalText, const std::string&) override {}
    void SetRowTexts(int, const std::string&, const std::string&, const std::string&) override {}
    void SetResultCommandsEnabled(bool) override {}
    void PlotFitData(int) override {}
    void CopyChartToLog() override {}

private:
    const FitDescription& d_;
};

// A global parameter from its display units to its stored form: buoyant
// molar mass M(1 - vbar*rho), natural-log constant (ratios as they are).
double StoredGlobal(const FitDescription& d, const std::string& name, double v)
{
    if (name == "MWB") return d.buoyant ? v : Mul(v, 1.0 - d.vbar * d.density);
    if (name == "MWB2") return d.buoyant ? v : Mul(v, 1.0 - d.vbarB * d.density);
    if (name.starts_with("LnK")) {
        if (d.kFormat == 1) return Mul(v, std::log(10.0));
        if (d.kFormat == 2) return Log(v);
    }
    return v;
}

void EnterRows(const FitDescription& d)
{
    for (const auto& [k, row] : d.rows) {
        if (k < 1 || k > gNumSets) throw std::invalid_argument("set " + std::to_string(k) + " is not a fit row");
        DataSetRecord& r = FitSetRecord(k);
        const std::map<std::string, double DataSetRecord::*> fields = {
            {"offset", &DataSetRecord::Offset}, {"refconc", &DataSetRecord::RefConc},
            {"refconc2", &DataSetRecord::RefConc2}, {"ext", &DataSetRecord::ExtCoeff},
            {"ext2", &DataSetRecord::ExtCoeff2}, {"aload", &DataSetRecord::ALoad},
            {"bload", &DataSetRecord::BLoad}, {"rmen", &DataSetRecord::Rmen}, {"rbase", &DataSetRecord::Rbase}};
        for (const auto& [key, v] : row.entries) r.*fields.at(key) = v.value;
        if (row.link) gLinkTo(k - 1) = *row.link - 1;
        gCellType(k - 1) = row.cell;
    }
}

}  // namespace

bool RunDescribedFit(const FitDescription& d)
{
    ResetSharedState();
    InitConstants();
    InitDefaultFitParams();
    gVbar = d.vbar;
    gVbarB = d.vbarB;
    gDensity = d.density;
    gKFormat = d.kFormat;
    gUseBuoyantMW = d.buoyant;
    if (!d.channelsFile.empty()) {
        gChannelsFile = d.channelsFile;
        LoadCellGeometry();
    }
    for (const FitDescription::Scan& s : d.scans) {
        DescribedSourceWindow source(s);
        cmdLoadFile_Click(source);
    }

    DescribedFitWindow window(d);
    InstallFitWindow(&window);
    struct Uninstall {
        ~Uninstall() { InstallFitWindow(nullptr); }
    } uninstall;
    if (!SetupFitSelection()) return false;
    window.temperature = d.temperature ? *d.temperature : TemperatureText(FitSetRecord(1).Temperature);
    EnterRows(d);
    for (const auto& [name, v] : d.globals) {
        static const std::map<std::string, double FitParamsRecord::*> fields = {
            {"MWB", &FitParamsRecord::MWB},     {"MWB2", &FitParamsRecord::MWB2}, {"VirialC", &FitParamsRecord::VirialC},
            {"N1mer", &FitParamsRecord::N1mer}, {"N2mer", &FitParamsRecord::N2mer}, {"LnK1", &FitParamsRecord::LnK1},
            {"LnK2", &FitParamsRecord::LnK2},   {"LnK3", &FitParamsRecord::LnK3}, {"Alpha", &FitParamsRecord::Alpha}};
        gFitParams.*fields.at(name) = StoredGlobal(d, name, v.value);
    }
    gUseMassCons = d.massConsTol.has_value() && gHeteroModel;
    if (d.massConsTol) gMassConsTol = *d.massConsTol;
    gCalcLoadConc = d.calcLoad && !gHeteroModel;
    cmdFitMe_Click();
    return true;
}

DescribedConfidence RunDescribedConfidence(const FitDescription::Confidence& c, int threads)
{
    ConfidenceChoices choices;
    choices.percent = c.level;
    choices.sameDegreesRatio = c.criterion == 1;
    // The parameters of the fit the calculation will search: the last fit.
    static const FitResult kNoFit;
    const FitResult& fit = TheLastFit() ? TheLastFit()->fit : kNoFit;
    const long b = static_cast<long>(fit.problem.numSets) * fit.problem.parPerSet;
    for (const std::string& name : c.names) {
        long k = 0;
        for (long m = b + 1; m <= fit.problem.ma && k == 0; ++m)
            if (fit.names(m).trimmed() == name) k = m - b;
        if (k == 0 || k > kConfNameCount || fit.problem.ia(b + k) == 0)
            throw std::invalid_argument("confidence: " + name + " is not a global parameter fitted here");
        choices.ticked[static_cast<std::size_t>(k - 1)] = true;
        choices.names[static_cast<std::size_t>(k - 1)] = name;
    }
    DescribedConfidence out;
    // The side a refit belongs to: the global held that the fit left free, the side of its best value.
    std::map<std::pair<long, int>, DescribedConfidence::Side> sides;
    std::mutex mutex;  // the refit runs on the searches' threads
    const RefitFn counted = [&](SearchFit& refit, int& iterations) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        int made = 0;
        const auto count = [&] {
            long p = 0;
            for (long m = b + 1; m <= fit.problem.ma && p == 0; ++m)
                if (fit.problem.ia(m) != 0 && refit.problem.ia(m) == 0) p = m;
            const std::lock_guard<std::mutex> lock(mutex);
            DescribedConfidence::Side& side = sides[{p, p != 0 && refit.a(p) > fit.a(p) ? 1 : -1}];
            ++side.refits;
            side.iterations += made;
            side.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        };
        try {
            TracedSearchRefit(refit, iterations, made, fit.chiSq);
        } catch (...) {
            count();
            throw;
        }
        count();
    };
    out.refusal = ConfidenceRefusal();
    out.end = CalcConfidenceIntervals(choices, counted, &out.limits, threads);
    if (out.end != ConfidenceEnd::Refused) out.refusal.clear();
    for (auto& [key, side] : sides) {
        side.name = (key.first != 0 ? fit.names(key.first).trimmed() : std::string("?")) +
                    (key.second > 0 ? " upper" : " lower");
        out.refits += side.refits;
        out.sides.push_back(side);
    }
    return out;
}

void TracedSearchRefit(SearchFit& fit, int& iterations, int& made, double bestChi)
{
    using Clock = std::chrono::steady_clock;
    static const bool trace = std::getenv("FITBENCH_TRACE") != nullptr;
    static std::mutex printing;
    const auto t0 = Clock::now();
    const long b = static_cast<long>(fit.problem.numSets) * fit.problem.parPerSet;
    const auto globals = [&] {
        std::string text;
        for (long m = b + 1; m <= fit.problem.ma; ++m) text += " " + std::to_string(fit.a(m));
        return text;
    };
    const std::string from = trace ? globals() : std::string();
    const auto show = [&](const std::string& end) {
        if (!trace) return;
        const std::lock_guard<std::mutex> lock(printing);
        std::printf("TRACE from%s to%s it %d %s %.3f s\n", from.c_str(), globals().c_str(), made, end.c_str(),
                    std::chrono::duration<double>(Clock::now() - t0).count());
    };
    made = 0;
    try {
        SearchRefit(fit, iterations);
    } catch (const FitNotConverged& e) {
        made = e.iterations();
        show(e.chiSq() ? "stopped at " + std::to_string(*e.chiSq() / bestChi) : std::string("failed"));
        throw;
    } catch (...) {
        show("failed");
        throw;
    }
    made = iterations;
    show("chi " + std::to_string(fit.chiSq / bestChi));
}

}  // namespace kv
