#include "platform/chart/label_ticker.h"

#include <cmath>

#include "core/format.h"
#include "core/qt/text.h"

namespace kv {

double LabelTicker::getTickStep(const QCPRange& range)
{
    step_ = QCPAxisTicker::getTickStep(range);
    return step_;
}

QString LabelTicker::getTickLabel(double tick, const QLocale&, QChar formatChar, int precision)
{
    // Ticks are multiples of the step; the one at zero may come out as a
    // rounding residue such as 1e-17, which must read as zero.
    if (std::abs(tick) < std::abs(step_) * 1e-9) tick = 0.0;
    // "." whatever locale the chart was given.
    if (pattern_.empty()) return QCPAxisTicker::getTickLabel(tick, QLocale::c(), formatChar, precision);
    return Q(Format(tick, pattern_).c_str());
}

}  // namespace kv
