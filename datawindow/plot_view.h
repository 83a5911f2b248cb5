// A plain plot of points in data coordinates, with optional vertical marker
// lines and hatched radius bands: the preview and edit charts of the data
// window draw on it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class PlotView final : public QWidget {
public:
    struct Point {
        double x = 0.0, y = 0.0;
        std::int32_t color = 0;  // 0x00BBGGRR
    };
    struct Band {
        double x1 = 0.0, x2 = 0.0;
        bool rising = true;  // hatch rising (backward diagonal) or falling
    };

    explicit PlotView(QWidget* parent = nullptr);

    std::vector<Point> points;
    std::vector<double> markers;   // vertical lines at these x values
    std::vector<Band> bands;
    std::string title;
    bool joinPoints = false;       // a line through the points instead of dots
    bool showAxes = true;

    // Pixel <-> data along x over the current point range.
    double XRangeMin() const;
    double XRangeMax() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Range(double& x0, double& x1, double& y0, double& y1) const;
};

}  // namespace kv
