#include "fit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kv {

int Tw(int twips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

void Place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Tw(left), Tw(top), Tw(width), Tw(height));
}

}  // namespace kv
