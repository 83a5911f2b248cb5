// Base class of test fixtures with widget members: the test program's one
// QApplication exists before the members are built.
#pragma once

#include "tests/support/kv_test.h"

namespace kvtest {

struct WithGuiApp {
    WithGuiApp() { EnsureApp(); }
};

}  // namespace kvtest
