// The chart of the fit preview and of the reference-concentration tool:
// measured points in blue diamonds and the model curve as a black line
// through the model values at the same radii.
#pragma once

#include <string>
#include <vector>

#include "fit/preview_run.h"

namespace kv {

class ChartControl;

// The design: white, no legend, one-line title, "Radius (cm)" and
// "Conc. (signal units)"; series 0 blue diamonds of size 3, series 1 a black
// line, both drawn in ascending x. Print margins 15, 14, 15, 14 when
// withPrintMargins (the preview), else the chart's defaults.
void SetUpPreviewChart(ChartControl& chart, bool withPrintMargins);

// "(  k) name : Data Plot" of the chart of fit position `position` showing
// the data set `dataSet` (its name trimmed).
std::string PreviewTitle(int position, int dataSet);

// Title and the two series of one set.
void DrawPreviewChart(ChartControl& chart, const std::string& title, const std::vector<PreviewPoint>& points);

// The display settings applied after every load: mouse zooming off, bottom
// and left axes scaling automatically.
void ApplyPreviewDisplay(ChartControl& chart);

}  // namespace kv
