// Window geometry as the program stores it: twips, 1440 to the logical inch.
#pragma once

namespace kv {

inline constexpr double kTwipsPerInch = 1440.0;

// The screen's logical resolution in dots per inch (96 without a screen).
double LogicalDpi();

// Twips to device-independent pixels, rounded to the nearest pixel.
int TwipsToPixels(double twips);
// Pixels to twips.
double PixelsToTwips(int pixels);

}  // namespace kv
