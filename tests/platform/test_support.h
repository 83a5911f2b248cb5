// Helpers of the platform and window tests.
#pragma once

#include <functional>

#include "core/errors.h"
#include "tests/support/kv_test.h"

namespace kvtest {

// A first base class for fixtures whose members are widgets: the application
// exists before they are made.
struct WithApp {
    WithApp() { EnsureApp(); }
};

// The number of the RuntimeError that f raises, 0 when it raises none.
inline int ErrorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const kv::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kvtest
