// Placing the fit windows' controls: geometry designed in twips (1440 per
// logical inch), grown to the texts of the font in use, and shown inside the
// room the screen or the main window gives.
#pragma once

#include <initializer_list>

class QLabel;
class QWidget;

namespace kv {

// Twips to device-independent pixels of the primary screen (the platform's one conversion).
int Tw(int twips);
// Sets w's geometry from a design in twips.
void Place(QWidget* w, int left, int top, int width, int height);

// Shows w when hidden (without waiting for it) and gives it the focus.
void ShowAndFocus(QWidget& w);

// The design sizes hold for the designed font; with a larger one the texts
// would be cut. Lengthens a word-wrapped label to its text and moves what lies
// below it down by as much, widens each check box to its text (moving what
// lies right of it in its row), and grows the fixed-size window to match.
void FitDesignToText(QWidget* window, QLabel* wrapped, std::initializer_list<QWidget*> sized);

}  // namespace kv
