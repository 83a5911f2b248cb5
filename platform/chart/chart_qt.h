// Model values as Qt sees them: colours and fonts.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/chart/chart_model.h"

namespace kv {

// QColor of a program colour (0x00BBGGRR); `fallback` when it is no colour.
QColor ToQColor(chart::Rgb color, const QColor& fallback = Qt::black);

QFont ToQFont(const chart::Font& f);

}  // namespace kv
