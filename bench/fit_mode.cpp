#include "bench/fit_mode.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "fit/fit_description.h"
#include "fit/fit_state.h"

namespace {

// The log holds Latin-1 text with CR LF line breaks; the terminal wants UTF-8
// and plain line feeds.
std::string ForTerminal(const std::string& latin1)
{
    std::string out;
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(latin1[i]);
        if (c == '\r' && i + 1 < latin1.size() && latin1[i + 1] == '\n') continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void PrintResults()
{
    const kv::FitRunSummary& run = kv::LastFitRun();
    if (!run.completed) {
        std::printf("RESULT fit not completed\n");
        return;
    }
    int p = 0;
    for (int m = 1; m <= kv::gMA; ++m) p += kv::gIA(m) != 0;
    const double s2 = kv::gChiSq / (kv::gNumPoints - p);
    for (int m = 1; m <= kv::gMA; ++m) {
        const double v = s2 * kv::gCovar(m, m);
        std::printf("RESULT param %s %.17g ", kv::gParamNames(m).trimmed().c_str(), kv::gA(m));
        if ((kv::gCovarSingular && kv::gIA(m) != 0) || v < 0)
            std::printf("n/a\n");
        else
            std::printf("%.17g\n", std::sqrt(v));
    }
    std::printf("RESULT chisq %.17g\n", kv::gChiSq);
    std::printf("RESULT iterations %d\n", run.iterations);
    std::printf("RESULT time %.6f\n", run.seconds);
}

}  // namespace

int RunFitMode(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fitbench: cannot read %s\n", path.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    kv::FitDescription d;
    try {
        d = kv::ParseFitDescription(text.str(), std::filesystem::path(path).parent_path().string());
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "fitbench: %s: %s\n", path.c_str(), e.what());
        return 2;
    }
    kv::hooks().printIt = [](const std::string& t) { std::printf("%s\n", ForTerminal(t).c_str()); };
    if (!kv::RunDescribedFit(d)) {
        std::fprintf(stderr, "fitbench: no data set to fit\n");
        return 1;
    }
    PrintResults();
    return kv::LastFitRun().completed ? 0 : 1;
}
