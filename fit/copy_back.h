// Copying the fitted values back: from gA into the records of the fitted sets
// (Offset, RefConc, RefConc2) and into gFitParams, then into the entry boxes.
#pragma once

namespace kv {

// Precondition: gA holds the final parameters of a fit of the current
// selection, laid out for the fit's model (gFitModel).
void UpdateParameters();

}  // namespace kv
