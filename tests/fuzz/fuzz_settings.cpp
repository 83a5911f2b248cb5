// Values in the settings store, read at start-up. The input holds lines
// "[Section]" and "key=value", stored as given; then the settings and the
// log font are read as start-up reads them, and the store is emptied again.
#include <QSettings>

#include <cstdint>
#include <string>

#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "core/start_values.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kvfuzz::EnsureApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = kvfuzz::AsText(data, size);
    std::string section = "Settings";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0 || section.empty()) continue;
        kv::SaveSetting(section, line.substr(0, eq), line.substr(eq + 1));
    }
    kv::ResetSharedState();
    kv::InitStartValues();
    try {
        kv::LoadSettings();
        kv::LogFont font{"Courier New", 10.0f, false, false};
        kv::LoadLogFont(font);
    } catch (const std::exception&) {
    }
    QSettings("Kestrevan", "Kestrevan").clear();
    return 0;
}
