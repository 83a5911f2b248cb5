// One series of a chart model, drawn for QCustomPlot.
#pragma once

#include <vector>

#include <qcustomplot.h>

#include "platform/chart/chart_model.h"

namespace kv {

// Each point in its own colour: the marker of point i, and for a line series
// the segment from point i-1 to point i, take point i's colour. QCustomPlot's
// own graphs have one pen per graph, so the chart draws its series itself.
// The plottable reads series `index` of the model at every drawing; the chart
// builds its plottables anew whenever the model changes.
class SeriesPlottable : public QCPAbstractPlottable {
public:
    SeriesPlottable(QCPAxis* key, QCPAxis* value, const chart::ChartModel* model, int index);

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override;

protected:
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    const chart::Series& series() const { return model_->series[static_cast<std::size_t>(index_)]; }
    void DrawLine(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px);
    void DrawMarkers(QCPPainter* painter, const chart::Series& s, const std::vector<QPointF>& px);

    const chart::ChartModel* model_;
    int index_;
};

}  // namespace kv
