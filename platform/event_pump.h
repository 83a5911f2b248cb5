// Lets pending user-interface events run, as long computations do between steps.
#pragma once

namespace kvp {

void PumpEvents();

}  // namespace kvp
