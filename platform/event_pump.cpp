#include "platform/event_pump.h"

#include <QCoreApplication>

namespace kv {

void PumpEvents()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kv
