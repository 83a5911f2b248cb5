#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace kv {

double LogicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0.0 ? dpi : 96.0;
}

int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips * LogicalDpi() / kTwipsPerInch)); }

double PixelsToTwips(int pixels) { return pixels * kTwipsPerInch / LogicalDpi(); }

}  // namespace kv
