#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.h"
#include "core/shared_state.h"
#include "datasets/data_sets.h"
#include "datasets/ref_radius.h"
#include "tests/support/kv_test.h"

namespace {

class RefRadiusTest : public kvtest::KvTest {
protected:
    int Set(std::vector<double> radii)
    {
        kv::DataSetRecord d;
        d.NumPoints = static_cast<std::int16_t>(radii.size());
        for (std::size_t i = 0; i < radii.size(); ++i) {
            d.Radius(static_cast<long>(i)) = radii[i];
            d.StdErr(static_cast<long>(i)) = 1.0;
        }
        return kv::AppendDataSet(d);
    }
    // Geometry 0: radius 6.0 .. 7.0 by 0.25 with F = 1 + r/10.
    void Table()
    {
        kv::gCellGeomPoints(0) = 5;
        for (int i = 0; i < 5; ++i) {
            kv::gCellGeomRadius(0, i) = static_cast<float>(6.0 + 0.25 * i);
            kv::gCellGeomFactor(0, i) = static_cast<float>(1.0 + (6.0 + 0.25 * i) / 10);
        }
    }
};

float Expected(double first, double last) { return static_cast<float>(first + 2.0 * (last - first) / 3.0); }

TEST_F(RefRadiusTest, TwoThirdsFromFirstToLastPointInUse)
{
    const int i = Set({6.0, 6.3, 6.6, 6.9, 7.2});
    EXPECT_EQ(kv::CalcRefRadius(i), 6.8f);
    kv::gDataSets(i).StdErr(2) = -1.0;  // an interior point: no change
    EXPECT_EQ(kv::CalcRefRadius(i), 6.8f);
    kv::gDataSets(i).StdErr(0) = -1.0;  // the first: r_first moves to 6.3
    EXPECT_FLOAT_EQ(kv::CalcRefRadius(i), Expected(6.3, 7.2));
    kv::gDataSets(i).StdErr(4) = -1.0;
    kv::gDataSets(i).StdErr(3) = -1.0;
    EXPECT_EQ(kv::CalcRefRadius(i), 6.3f);  // one point in use
    kv::gDataSets(i).StdErr(1) = -1.0;
    EXPECT_EQ(kv::CalcRefRadius(i), 0.0f);  // none
    EXPECT_THROW(kv::CalcRefRadius(5), kv::RuntimeError);
}

TEST_F(RefRadiusTest, FactorAtTheTableEdgesAndBetweenRows)
{
    Table();
    struct Case {
        double x;
        double f;
        int lo, hi;
    };
    const float first = kv::gCellGeomFactor(0, 0), last = kv::gCellGeomFactor(0, 4);
    const double below = std::nextafter(6.0f, 0.0f);  // just below 6.0 in single precision
    const Case cases[] = {
        {below, first, 1, 0},
        {6.0, first, 0, 0},
        {7.0, last, 0, 0},
        {7.001, last, 0, 1},
        {6.25, kv::gCellGeomFactor(0, 1), 0, 0},  // an interior table radius: its own factor
    };
    for (const auto& c : cases) {
        int lo = -1, hi = -1;
        EXPECT_DOUBLE_EQ(kv::getFofR(c.x, 0, lo, hi), c.f) << c.x;
        EXPECT_EQ(lo, c.lo) << c.x;
        EXPECT_EQ(hi, c.hi) << c.x;
    }
    int lo, hi;
    // Equal to the last radius in single precision: not beyond the table; the
    // interpolation itself uses the full radius (1e-7 cm past the row: F
    // changes by 0.1 per cm, so by 1e-8).
    EXPECT_NEAR(kv::getFofR(7.0000001, 0, lo, hi), last, 2e-8);
    EXPECT_EQ(lo + hi, 0);
    // Halfway between two rows: the mean of their factors (to single-precision table values).
    const double mid = (kv::getFofR(6.125, 0, lo, hi));
    EXPECT_NEAR(mid, (double(kv::gCellGeomFactor(0, 0)) + kv::gCellGeomFactor(0, 1)) / 2, 1e-12);
}

TEST_F(RefRadiusTest, WithoutAGeometryTableTheFactorIsOne)
{
    int lo = -1, hi = -1;
    EXPECT_EQ(kv::getFofR(6.5, 3, lo, hi), 1.0);  // no cell-geometry file read
    EXPECT_EQ(lo + hi, 0);
    kv::gCellGeomPoints(3) = 1;
    kv::gCellGeomRadius(3, 0) = 6.5f;
    kv::gCellGeomFactor(3, 0) = 2.0f;
    EXPECT_EQ(kv::getFofR(6.5, 3, lo, hi), 1.0);  // a single row is no table
    EXPECT_EQ(lo + hi, 0);
    EXPECT_THROW(kv::getFofR(6.5, 11, lo, hi), kv::RuntimeError);
    EXPECT_THROW(kv::getFofR(6.5, -1, lo, hi), kv::RuntimeError);
}

TEST_F(RefRadiusTest, TwoRowsAtOneRadiusGiveTheLaterFactor)
{
    Table();
    kv::gCellGeomRadius(0, 1) = 6.0f;  // rows 0 and 1 both at 6.0
    int lo, hi;
    EXPECT_EQ(kv::getFofR(6.0, 0, lo, hi), kv::gCellGeomFactor(0, 1));
}

}  // namespace
