#include "fit/point_arrays.h"

#include "core/checked.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datasets/ref_radius.h"
#include "fit/fit_selection.h"

namespace kv {
namespace {

// Dimensions every point array to 1..capacity (all zero) and gSetPoints to 1..sets.
void DimensionPointArrays(long capacity, int sets)
{
    gX.ReDim(1, capacity);
    gY.ReDim(1, capacity);
    gYFit.ReDim(1, capacity);
    gPointSet.ReDim(1, capacity);
    gXi.ReDim(1, capacity);
    gSetPoints.ReDim(1, sets);
    gCellFactor.ReDim(1, capacity);
    gNoPlot.ReDim(1, capacity);
}

// The cell-geometry factor enters the loading-concentration and the
// mass-conservation sums only; elsewhere every point weighs 1.
bool CellFactorApplies() { return (gHeteroModel && gUseMassCons) || (!gHeteroModel && gCalcLoadConc); }

// Appends the taken points of row `row` (data set rec) as fit position k,
// after entry i; returns the new last entry. Writes the out-of-table lines
// under the number `shownNumber`.
long AppendSet(const DataSetRecord& rec, int row, int k, int shownNumber, long i)
{
    const long start = i;
    const DataSetRecord& linked = gDataSets(gFitSetIndex(gLinkTo(row)));
    const double rref2 = linked.RefRadius * linked.RefRadius;
    const bool weigh = CellFactorApplies();
    const int geometry = weigh ? CInt(gCellType(row)) : 0;
    long below = 0, above = 0;
    for (int p = 0; p < rec.NumPoints; ++p) {
        if (!rec.UsePoint(p)) continue;
        ++i;
        gX(i) = rec.Radius(p);
        if (weigh) {
            int b = 0, a = 0;
            gCellFactor(i) = getFofR(gX(i), geometry, b, a);
            below += b;
            above += a;
        } else {
            gCellFactor(i) = 1.0;
        }
        gY(i) = rec.Signal(p);
        gXi(i) = (gX(i) * gX(i) - rref2) / 2;
        gPointSet(i) = k;
        gNoPlot(i) = 0;
    }
    if (below > 0 || above > 0)
        PrintIt("\r\nDataset #" + std::to_string(shownNumber) +
                "   WARNING :: Datapoints outside the range defined for the chosen cell geometry have been found."
                "  This may result in an incorrect calculation of the median cell concentration.");
    if (below > 0)
        PrintIt("There were " + std::to_string(below) +
                " points at a lower radius than the cell dimensions defined in the channels.txt file.");
    if (above > 0)
        PrintIt("There were " + std::to_string(above) +
                " points at a higher radius than the cell dimensions defined in the channels.txt file.");

    if (gHeteroModel && gUseMassCons) {
        // A set without a taken point has no first and last signal to constrain.
        if (i == start) Raise(err::InvalidCall, "Dataset #" + std::to_string(shownNumber) + " has no points in use.");
        for (int which = 1; which <= 2; ++which) {
            gX(i + which) = gX(i);
            gY(i + which) = Div(gY(i) - gY(start + 1), gMassConsTol);
            gXi(i + which) = gXi(i);
            gPointSet(i + which) = gPointSet(i);
            gNoPlot(i + which) = which;
        }
        i += 2;
    }
    return i;
}

}  // namespace

void SetupDataArrays()
{
    gCurProc = "SetupDataArrays";
    long capacity = 0;
    for (int k = 1; k <= gNumSets; ++k) capacity += FitSetRecord(k).NumPoints + 2;
    DimensionPointArrays(capacity, gNumSets);
    long i = 0;
    for (int k = 1; k <= gNumSets; ++k) {
        const long start = i;
        i = AppendSet(FitSetRecord(k), k - 1, k, k, i);
        gSetPoints(k) = static_cast<int>(i - start);
    }
    gNumPoints = static_cast<int>(i);
}

void SetupSingleDatasetArray(int row)
{
    gCurProc = "SetupSingleDatasetArray";
    const DataSetRecord& rec = gDataSets(gFitSetIndex(row));
    DimensionPointArrays(rec.NumPoints + 2, 1);
    const long n = AppendSet(rec, row, 1, row + 1, 0);
    gSetPoints(1) = static_cast<int>(n);
    gNumPoints = static_cast<int>(n);
}

}  // namespace kv
