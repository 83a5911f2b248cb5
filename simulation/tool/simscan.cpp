// kvsimscan: one simulated scan file from the command line, made by the same
// code as the simulation window's Calculate and Save commands. Used by
// scripts/make-examples to make the example scans in data/examples/.
//
//   kvsimscan OUT key=value ...
//
// Keys (defaults are the simulation window's): model (0 ideal, 1 nonideal,
// 2 monomer-Nmer, 9 isodesmic), mw (g/mol), vbar (ml/g), density (g/ml),
// conc (loading concentration, molar), ext (extinction coefficient), temp
// (deg C), speed (rpm), rmen, rbase (cm), noise (signal units), wavelength
// (nm), nonid (B*M), n (stoichiometry), lnk1 (natural log of K), seed (noise
// generator); for the models of two components (6, 7 and 10 among those the
// keys describe) mwb, vbarb, concb, extb (component B as mw, vbar, conc and
// ext are A), and lnk2 (natural log of K2). The file is an absorbance scan
// (*.RA8 layout).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/checked.h"
#include "core/format.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "simulation/scan_text.h"
#include "simulation/sim_state.h"
#include "simulation/simulate.h"
#include "simulation/uniform_source.h"

namespace {

std::map<std::string, std::string> ReadArguments(int argc, char** argv)
{
    std::map<std::string, std::string> a = {
        {"model", "0"},    {"mw", "60000"},   {"vbar", "0.730"}, {"density", "1.000"},  {"conc", "1.00E-06"},
        {"ext", "197400"}, {"temp", "20"},    {"speed", "16000"}, {"rmen", "6.35"},     {"rbase", "6.65"},
        {"noise", "0.01"}, {"wavelength", "280"}, {"nonid", "0.01"}, {"n", "2"},       {"lnk1", "0"},
        {"seed", "1"},     {"mwb", "60000"}, {"vbarb", "0.730"}, {"concb", "1.00E-06"}, {"extb", "197400"},
        {"lnk2", "0"},
    };
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos || !a.count(arg.substr(0, eq))) throw std::runtime_error("unknown argument " + arg);
        a[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    return a;
}

// A model whose entries are all among the keys: its Calculate reads nothing
// beyond B*M, N, component B, K1 and K2.
bool Takes(int model)
{
    if (!kv::IsModel(model)) return false;
    for (const kv::SimInput in : kv::ModelRowOf(model).simInputs)
        if (in != kv::SimInput::NonId && in != kv::SimInput::N && in != kv::SimInput::B && in != kv::SimInput::K1 &&
            in != kv::SimInput::K2)
            return false;
    return true;
}

// "0, 1, 2 or 9": the models the keys can describe.
std::string TakenModels()
{
    std::vector<int> models;
    for (int m = 0; m < kv::kModelCount; ++m)
        if (Takes(m)) models.push_back(m);
    std::string text;
    for (std::size_t i = 0; i < models.size(); ++i)
        text += (i == 0 ? "" : i + 1 == models.size() ? " or " : ", ") + std::to_string(models[i]);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvsimscan OUT key=value ... (see the source for the keys)\n");
        return 2;
    }
    try {
        const std::map<std::string, std::string> a = ReadArguments(argc, argv);
        // Numbers with "." as the decimal point, whatever the locale.
        auto num = [&](const char* key) {
            const std::optional<double> v = kv::ToNumber(a.at(key));
            if (!v) throw std::runtime_error(std::string(key) + " is not a number: " + a.at(key));
            return *v;
        };
        auto whole = [&](const char* key, double lo, double hi) {
            const double v = num(key);
            if (v != std::floor(v) || v < lo || v > hi)
                throw std::runtime_error(std::string(key) + " is not a whole number from " + kv::Format(lo, "0") + " to " +
                                         kv::Format(hi, "0") + ": " + a.at(key));
            return v;
        };
        const int model = static_cast<int>(whole("model", 0, kv::kModelCount - 1));
        if (!Takes(model)) throw std::runtime_error("model must be " + TakenModels());

        kv::SimState s;
        s.m_MW = num("mw");
        s.m_Vbar = num("vbar");
        s.m_Density = num("density");
        s.m_LoadC = num("conc");
        s.m_ExtCoeff = num("ext");
        s.m_Temp = num("temp");
        s.m_Speed = num("speed");
        s.m_Rmen = num("rmen");
        s.m_Rbase = num("rbase");
        s.m_RMS = num("noise");
        s.m_NonId = num("nonid");
        s.m_N1mer = static_cast<std::int16_t>(whole("n", 1, 32767));
        kv::gSimK1 = kv::Exp(num("lnk1"));
        kv::gSimK2 = kv::Exp(num("lnk2"));
        s.m_MWB = num("mwb");
        s.m_VbarB = num("vbarb");
        s.m_LoadCB = num("concb");
        s.m_ExtCoeffB = num("extb");
        s.m_NumPts = kv::SimGridPoints(s.m_Rmen, s.m_Rbase, s.m_Dr);
        s.m_Header = kv::SimHeaderLine(false, static_cast<int>(whole("wavelength", 0, 32767)), s.m_Temp, s.m_Speed);
        s.m_SigmaA = kv::ReducedMolecularWeight(s, s.m_MW, s.m_Vbar);
        if (kv::IsTwoComponentModel(model)) s.m_SigmaB = kv::ReducedMolecularWeight(s, s.m_MWB, s.m_VbarB);

        kv::SimEntryTexts t;
        t.txtMW = a.at("mw");
        t.txtLoadC = a.at("conc");
        t.txtVbar = a.at("vbar");
        t.txtExtCoeff = a.at("ext");
        t.txtDensity = a.at("density");
        t.txtNonId = a.at("nonid");
        t.txtN1mer = a.at("n");
        t.txtMWB = a.at("mwb");
        t.txtLoadCB = a.at("concb");
        t.txtVbarB = a.at("vbarb");
        t.txtExtCoeffB = a.at("extb");
        kv::MersenneUniform rng(static_cast<std::uint32_t>(whole("seed", 0, 4294967295.0)));
        const std::string text = kv::Simulate(s, model, t, rng);

        const std::string out = argv[1];
        std::ofstream f(out + ".part", std::ios::binary);
        f << text;
        f.close();
        if (!f || std::rename((out + ".part").c_str(), out.c_str()) != 0) throw std::runtime_error("cannot write " + out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvsimscan: %s\n", e.what());
        return 1;
    }
    return 0;
}
