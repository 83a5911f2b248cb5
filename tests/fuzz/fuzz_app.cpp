// The fuzz targets' one Qt application (library kvfuzzapp: only the targets
// that make widgets or read settings link Qt).
#include "tests/fuzz/fuzz_support.h"

#include <QApplication>

#include <cstdlib>

#include "core/qt/number_locale.h"

namespace kvfuzz {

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
    kv::UseClassicNumbers();  // as the program's start-up does
}

}  // namespace kvfuzz
