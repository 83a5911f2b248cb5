#include "platform/event_pump.h"

#include <QCoreApplication>

namespace kvp {

void PumpEvents()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kvp
