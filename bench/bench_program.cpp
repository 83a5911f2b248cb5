#include "bench/bench_program.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dialogs/qt_dialogs.h"

namespace bench {

BenchDialogs::BenchDialogs(std::vector<std::string> files, std::string experiment)
    : files_(std::move(files)), experiment_(std::move(experiment))
{
}

int BenchDialogs::MsgBox(const std::string& text, int style, const std::string&)
{
    if ((style & 7) == kv::mb::YesNo) return kv::mb::Yes;
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return kv::mb::OK;
}

std::optional<std::string> BenchDialogs::InputBox(const std::string&, const std::string&, const std::string&)
{
    return std::nullopt;
}

std::vector<std::string> BenchDialogs::OpenFile(const kv::FileDialogRequest& req)
{
    return req.multiSelect ? files_ : std::vector<std::string>{experiment_};
}

std::optional<std::string> BenchDialogs::SaveFile(const kv::FileDialogRequest&) { return experiment_; }

std::string BenchDialogs::BrowseForFolder(const std::string&, const std::string&) { return {}; }

std::optional<kv::FontChoice> BenchDialogs::ChooseFont(const kv::FontChoice&, const std::string&) { return std::nullopt; }

std::optional<kv::PageSetupChoice> BenchDialogs::PrinterSetup(const kv::PageSetupChoice&) { return std::nullopt; }

std::optional<int> BenchDialogs::ChooseColor(int) { return std::nullopt; }

int BenchDialogs::PopupMenu(const std::vector<std::string>&) { return -1; }

std::unique_ptr<kv::Progress> BenchDialogs::ShowProgress(const std::string& text, const std::string& title, int total)
{
    return kv::QtDialogs().ShowProgress(text, title, total);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> WriteScanCopies(const std::string& folder, int count)
{
    std::ofstream(folder + "/channels.txt", std::ios::binary) << ReadAll(KV_SOURCE_DIR "/data/channels.txt");
    const std::string scan = ReadAll(KV_SOURCE_DIR "/tests/fit/data/00101.RA1");
    std::vector<std::string> files;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%05d.RA1", i % 100000);
        files.push_back(folder + name);
        std::ofstream(files.back(), std::ios::binary) << scan;
    }
    return files;
}

}  // namespace bench
