#include "tests/fuzz/fuzz_support.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/shared_state.h"
#include "mainwindow/experiment_file.h"

namespace kvfuzz {

namespace {

std::string MakeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp ? tmp : "/tmp") + "/kestrevan-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

void RemoveFolder() { std::filesystem::remove_all(Folder()); }

}  // namespace

const std::string& Folder()
{
    static const std::string folder = MakeFolder();
    // Registered once the folder's name exists, so it runs before the name goes.
    static const bool removedAtExit = (std::atexit(RemoveFolder), true);
    (void)removedAtExit;
    return folder;
}

void EnsureApp()
{
    // Never destroyed: widgets of the targets live until the process ends.
    static QApplication* app = nullptr;
    if (app) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (Folder() + "/config").c_str(), 1);
    static int argc = 1;
    static char name[] = "kestrevan-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
}

std::string WriteInput(const std::string& name, std::string_view bytes)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void ReadAndApplyExperiment(const std::string& path)
{
    kv::ResetSharedState();
    kv::InitConstants();
    try {
        kv::ApplyExperiment(kv::ReadExperimentFile(path), nullptr);
    } catch (const std::exception&) {
        // A refusal is an answer; only crashes and undefined behaviour count.
    }
}

}  // namespace kvfuzz
