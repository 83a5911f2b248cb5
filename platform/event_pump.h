// Lets pending user-interface events run, as long computations do between steps.
#pragma once

namespace kv {

void PumpEvents();

}  // namespace kv
