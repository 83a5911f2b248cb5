// Axis tick labels written with a classic number pattern ("#,##0.00",
// "0.00E+00"), the same rule that writes the numbers of the reports.
#pragma once

#include <string>

#include <qcustomplot.h>

namespace kv {

class LabelTicker : public QCPAxisTicker {
public:
    // An empty pattern leaves QCustomPlot's general labels.
    explicit LabelTicker(std::string pattern) : pattern_(std::move(pattern)) {}

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    std::string pattern_;
    double step_ = 0.0;
};

}  // namespace kv
