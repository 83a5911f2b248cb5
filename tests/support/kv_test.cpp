#include "tests/support/kv_test.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvtest {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path>& tempDirs()
{
    static std::vector<fs::path> dirs;
    return dirs;
}

fs::path NewTempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    tempDirs().push_back(tmpl);
    return tmpl;
}

// Runs before main(): settings of every test program live in a private folder.
struct ConfigRedirect {
    std::string home;
    ConfigRedirect()
    {
        home = NewTempDir().string();
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    ~ConfigRedirect()
    {
        std::error_code ec;
        for (const auto& d : tempDirs()) fs::remove_all(d, ec);
    }
};
ConfigRedirect& redirect()
{
    static ConfigRedirect r;
    return r;
}
const bool kRedirected = (redirect(), true);

}  // namespace

std::string ConfigHome() { return redirect().home; }

std::string MakeTempDir() { return NewTempDir().string(); }

std::string ReadFileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
}

void KvTest::SetUp()
{
    (void)kRedirected;
    // Each test starts as a first run: no settings from an earlier test, and
    // a current folder of its own (the program's start folder follows it).
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ConfigHome(), ec)) fs::remove_all(e.path(), ec);
    fs::current_path(NewTempDir());
    kv::ResetSharedState();
    kv::ResetHooks();
    kv::hooks().printIt = [this](const std::string& s) { log.push_back(s); };
    kv::InstallDialogs(&dialogs);
}

void KvTest::TearDown()
{
    kv::InstallDialogs(nullptr);
    kv::ResetHooks();
    if (requireAllAnswersUsed) {
        EXPECT_TRUE(dialogs.exhausted()) << "some scripted dialog answers were not used";
    }
}

LinkedFile MakePrivateLinkedFile(const std::string& folder, const std::string& name)
{
    LinkedFile f{folder + "/" + name, folder + "/real/" + name};
    WriteFileText(f.target, "old");
    ::chmod(f.target.c_str(), 0600);
    std::filesystem::create_symlink("real/" + name, f.link);
    return f;
}

unsigned FileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

bool IsSymlink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> LeftoverTemporaries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || name.find(".kestrevan") != std::string::npos) names.push_back(name);
    }
    return names;
}

}  // namespace kvtest
