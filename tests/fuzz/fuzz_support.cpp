#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

std::string WriteInput(const std::string& name, std::string_view bytes)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace kvfuzz
