// Window geometry designed in twips (1440 per logical inch).
#pragma once

class QWidget;

namespace kv {

// Twips to device-independent pixels of the primary screen.
int Tw(int twips);
// Sets w's geometry from a design in twips.
void Place(QWidget* w, int left, int top, int width, int height);

}  // namespace kv
