#include <gtest/gtest.h>

#include "fit/point_arrays.h"
#include "tests/fit/fit_fixture.h"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

class PointArraysTest : public FitTest {
protected:
    // Two sets: set 1 has 5 points with point 2 deleted, set 2 has 3 points.
    void TwoSets()
    {
        RawSet a{.name = "A", .radius = {6.0, 6.1, 6.2, 6.3, 6.4}, .signal = {0.1, 0.2, 0.3, 0.4, 0.9}};
        a.refRadius = 6.2;
        RawSet b{.name = "B", .radius = {6.5, 6.6, 6.7}, .signal = {0.5, 0.6, 0.7}};
        b.refRadius = 6.6;
        AddSet(a);
        AddSet(b);
        gDataSets(0).UsePoint(2) = false;
    }
};

TEST_F(PointArraysTest, OneComponentWorkedExample)
{
    TwoSets();
    Select(0, {0, 1});
    BuildPoints();
    EXPECT_EQ(gCurProc, "SetupDataArrays");
    EXPECT_EQ(gNumPoints, 7);
    EXPECT_EQ(gX.ubound(), 12);
    EXPECT_EQ(gSetPoints(1), 4);
    EXPECT_EQ(gSetPoints(2), 3);
    const std::vector<double> x = {6.0, 6.1, 6.3, 6.4, 6.5, 6.6, 6.7};
    const std::vector<int> set = {1, 1, 1, 1, 2, 2, 2};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(gX(i), x[i - 1]);
        EXPECT_EQ(gPointSet(i), set[i - 1]);
        EXPECT_EQ(gCellFactor(i), 1.0);
        EXPECT_EQ(gNoPlot(i), 0);
    }
    EXPECT_EQ(gY(3), 0.4);
    EXPECT_DOUBLE_EQ(gXi(1), (6.0 * 6.0 - 6.2 * 6.2) / 2);
    EXPECT_DOUBLE_EQ(gXi(5), (6.5 * 6.5 - 6.6 * 6.6) / 2);
    for (int i = 8; i <= 12; ++i) EXPECT_EQ(gX(i), 0.0);
    EXPECT_TRUE(log.empty());
}

TEST_F(PointArraysTest, SoftMassConservationAddsTwoEntriesPerSet)
{
    TwoSets();
    Select(6, {0, 1});
    gUseMassCons = true;
    gMassConsTol = 0.25;
    BuildPoints();
    EXPECT_EQ(gNumPoints, 11);
    EXPECT_EQ(gSetPoints(1), 6);
    EXPECT_EQ(gSetPoints(2), 5);
    // Set 1: first taken signal 0.1, last 0.9 -> (0.9 - 0.1) / 0.25 = 3.2.
    EXPECT_EQ(gNoPlot(5), 1);
    EXPECT_EQ(gNoPlot(6), 2);
    EXPECT_DOUBLE_EQ(gY(5), 3.2);
    EXPECT_DOUBLE_EQ(gY(6), 3.2);
    EXPECT_EQ(gX(5), 6.4);
    EXPECT_EQ(gXi(6), gXi(4));
    EXPECT_EQ(gPointSet(6), 1);
    EXPECT_EQ(gCellFactor(5), 0.0);
    EXPECT_EQ(gNoPlot(10), 1);
    EXPECT_EQ(gNoPlot(11), 2);
    EXPECT_DOUBLE_EQ(gY(10), (0.7 - 0.5) / 0.25);
    EXPECT_EQ(gPointSet(11), 2);
}

TEST_F(PointArraysTest, TwoComponentWithoutMassConservationHasNoExtraEntries)
{
    TwoSets();
    Select(7, {0, 1});
    gCalcLoadConc = true;
    BuildPoints();
    EXPECT_EQ(gNumPoints, 7);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(gCellFactor(i), 1.0);
}

TEST_F(PointArraysTest, LinkedSetMeasuresXiFromTheLinkedRowsReferenceRadius)
{
    TwoSets();
    Select(6, {0, 1});
    gLinkTo(1) = 0;
    BuildPoints();
    EXPECT_DOUBLE_EQ(gXi(5), (6.5 * 6.5 - 6.2 * 6.2) / 2);
}

TEST_F(PointArraysTest, SingleSetBuildOfARowIsFitPositionOne)
{
    TwoSets();
    Select(6, {0, 1});
    gUseMassCons = true;
    BuildRowPoints(1);
    EXPECT_EQ(gCurProc, "SetupSingleDatasetArray");
    EXPECT_EQ(gNumPoints, 5);
    EXPECT_EQ(gSetPoints.ubound(), 1);
    EXPECT_EQ(gSetPoints(1), 5);
    EXPECT_EQ(gX.ubound(), 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(gPointSet(i), 1);
    EXPECT_DOUBLE_EQ(gY(4), (0.7 - 0.5) / 0.25);
}

TEST_F(PointArraysTest, MassConservationOnASetWithoutPointsInUseIsRefused)
{
    TwoSets();
    for (int p = 0; p < 3; ++p) gDataSets(1).UsePoint(p) = false;
    Select(6, {0, 1});
    gUseMassCons = true;
    EXPECT_THROW(BuildPoints(), RuntimeError);
    EXPECT_EQ(gCurProc, "SetupDataArrays");
}

TEST_F(PointArraysTest, PointsOutsideTheCellGeometryAreCountedAndReportedPerSet)
{
    // Geometry 1: factor 1 at 6.25 cm rising to 2 at 6.65 cm.
    gCellGeomCount = 2;
    gCellGeomPoints(1) = 2;
    gCellGeomRadius(1, 0) = 6.25f;
    gCellGeomRadius(1, 1) = 6.65f;
    gCellGeomFactor(1, 0) = 1.0f;
    gCellGeomFactor(1, 1) = 2.0f;
    TwoSets();  // set 1: 6.0, 6.1, (6.2 deleted), 6.3, 6.4; set 2: 6.5, 6.6, 6.7
    Select(0, {0, 1});
    gCellType(0) = 1;
    gCellType(1) = 1;
    gCalcLoadConc = true;
    BuildPoints();
    EXPECT_EQ(gCellFactor(1), 1.0);                        // below the table: its first factor
    EXPECT_NEAR(gCellFactor(3), 1.0 + 0.05 / 0.4, 1e-6);  // 6.3 cm, interpolated
    EXPECT_EQ(gCellFactor(7), 2.0);                        // beyond the table: its last factor
    EXPECT_EQ(log, (std::vector<std::string>{
                       "\r\nDataset #1   WARNING :: Datapoints outside the range defined for the chosen cell "
                       "geometry have been found.  This may result in an incorrect calculation of the median cell "
                       "concentration.",
                       "There were 2 points at a lower radius than the cell dimensions defined in the channels.txt "
                       "file.",
                       "\r\nDataset #2   WARNING :: Datapoints outside the range defined for the chosen cell "
                       "geometry have been found.  This may result in an incorrect calculation of the median cell "
                       "concentration.",
                       "There were 1 points at a higher radius than the cell dimensions defined in the channels.txt "
                       "file."}));
    // The same data without the loading-concentration option: factor 1, no lines.
    log.clear();
    gCalcLoadConc = false;
    BuildPoints();
    EXPECT_EQ(gCellFactor(1), 1.0);
    EXPECT_EQ(gCellFactor(7), 1.0);
    EXPECT_TRUE(log.empty());
}

}  // namespace
