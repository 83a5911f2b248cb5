#include "core/qt/number_locale.h"

#include <QLocale>

#include <clocale>

namespace kv {

void UseClassicNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

}  // namespace kv
