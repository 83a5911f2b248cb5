// How stored values are shown: equilibrium constants in the chosen K format
// and buoyant molar masses as molar masses. Display only: stored values never
// change.
#pragma once

#include <string>

namespace kv {

// A stored ln K as the box shows it in format f (0 ln K, 1 log10 K, 2 K),
// through FormatForDisplay. A value with no finite display (exp overflow)
// gives the error's description instead of a number.
std::string LnKDisplay(double lnK, int format);
// A plain K (the simulation's constants) in format f; a K that is not
// positive has no logarithm: the error's description.
std::string KDisplay(double k, int format);
// Mb / (1 - vbar * density) through FormatForDisplay; with vbar * density
// exactly 1 the division's error description.
std::string MolarMassDisplay(double buoyantMass, double vbar, double density);

// Captions of the K labels for format f and the model-list index m:
// which = 1, 2 or 3 for the first, second and third constant. The empty text
// when the label keeps its caption for that model.
std::string KLabel(int which, int format, int model);

}  // namespace kv
