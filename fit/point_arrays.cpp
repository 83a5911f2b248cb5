#include "fit/point_arrays.h"

#include "core/checked.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datasets/ref_radius.h"

namespace kv {
namespace {

// Dimensions every point array to 1..capacity (all zero) and setPoints to 1..sets.
void DimensionPointArrays(FitResult& fit, long capacity, int sets)
{
    FitProblem& p = fit.problem;
    p.x.ReDim(1, capacity);
    p.y.ReDim(1, capacity);
    fit.yFit.ReDim(1, capacity);
    p.pointSet.ReDim(1, capacity);
    p.xi.ReDim(1, capacity);
    p.setPoints.ReDim(1, sets);
    p.cellFactor.ReDim(1, capacity);
    p.noPlot.ReDim(1, capacity);
}

// The cell-geometry factor enters the loading-concentration and the
// mass-conservation sums only; elsewhere every point weighs 1.
bool CellFactorApplies(const FitSetup& s)
{
    return (s.twoComponent && s.useMassCons) || (!s.twoComponent && s.calcLoadConc);
}

// Appends the taken points of `set` as fit position k, after entry i;
// returns the new last entry. Writes the out-of-table lines under the number
// `shownNumber`.
long AppendSet(const FitSetup& setup, const FitSetSetup& set, int k, int shownNumber, long i, FitProblem& p)
{
    const long start = i;
    if (!set.linkedRefRadius) Raise(err::Subscript);
    const double rref2 = *set.linkedRefRadius * *set.linkedRefRadius;
    const bool weigh = CellFactorApplies(setup);
    const int geometry = weigh ? set.cellType : 0;
    long below = 0, above = 0;
    for (std::size_t q = 0; q < set.radius.size(); ++q) {
        if (!set.use[q]) continue;
        ++i;
        p.x(i) = set.radius[q];
        if (weigh) {
            int b = 0, a = 0;
            p.cellFactor(i) = getFofR(p.x(i), geometry, b, a);
            below += b;
            above += a;
        } else {
            p.cellFactor(i) = 1.0;
        }
        p.y(i) = set.signal[q];
        p.xi(i) = (p.x(i) * p.x(i) - rref2) / 2;
        p.pointSet(i) = k;
        p.noPlot(i) = 0;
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

    if (setup.twoComponent && setup.useMassCons) {
        // A set without a taken point has no first and last signal to constrain.
        if (i == start) Raise(err::InvalidCall, "Dataset #" + std::to_string(shownNumber) + " has no points in use.");
        for (int which = 1; which <= 2; ++which) {
            p.x(i + which) = p.x(i);
            p.y(i + which) = Div(p.y(i) - p.y(start + 1), setup.massConsTol);
            p.xi(i + which) = p.xi(i);
            p.pointSet(i + which) = p.pointSet(i);
            p.noPlot(i + which) = which;
        }
        i += 2;
    }
    return i;
}

// The model, the set count, the links and the options the equations read.
void Frame(const FitSetup& setup, FitProblem& p)
{
    const int n = static_cast<int>(setup.sets.size());
    p.model = setup.model;
    p.numSets = n;
    p.linkTo.ReDim(0, n - 1);
    p.fitSetIndex.ReDim(0, n - 1);
    int lastSet = -1;
    for (const FitSetSetup& s : setup.sets) lastSet = std::max(lastSet, s.dataSet);
    // Loading concentrations are looked up by data set, as the records hold them.
    p.aLoad.ReDim(0, lastSet);
    p.bLoad.ReDim(0, lastSet);
    for (int r = 0; r < n; ++r) {
        const FitSetSetup& s = setup.sets[static_cast<std::size_t>(r)];
        // One row alone is fit position 1 with its own concentrations.
        p.linkTo(r) = setup.singleRow ? r : s.link;
        p.fitSetIndex(r) = s.dataSet;
        p.aLoad(s.dataSet) = s.aLoad;
        p.bLoad(s.dataSet) = s.bLoad;
    }
    p.constrainKRatios = setup.constrainKRatios;
    p.vbar = setup.vbar;
    p.density = setup.density;
}

}  // namespace

void SetupDataArrays(const FitSetup& setup, FitResult& fit)
{
    gCurProc = setup.singleRow ? "SetupSingleDatasetArray" : "SetupDataArrays";
    FitProblem& p = fit.problem;
    Frame(setup, p);
    const int n = p.numSets;
    long capacity = 0;
    for (const FitSetSetup& s : setup.sets) capacity += static_cast<long>(s.radius.size()) + 2;
    DimensionPointArrays(fit, capacity, n);
    long i = 0;
    for (int k = 1; k <= n; ++k) {
        const FitSetSetup& s = setup.sets[static_cast<std::size_t>(k - 1)];
        const long start = i;
        i = AppendSet(setup, s, k, setup.singleRow ? s.row + 1 : k, i, p);
        p.setPoints(k) = static_cast<int>(i - start);
    }
    p.numPoints = static_cast<int>(i);
}

}  // namespace kv
