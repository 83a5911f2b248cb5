#include "fit/problem_from_state.h"

#include "core/shared_state.h"

namespace kv {

FitProblem FitProblemFromSharedState(int model)
{
    FitProblem p;
    p.model = model;
    p.numSets = gNumSets;
    p.parPerSet = gParPerSet;
    p.numPoints = gNumPoints;
    p.ma = gMA;
    p.x = gX;
    p.y = gY;
    p.xi = gXi;
    p.cellFactor = gCellFactor;
    p.pointSet = gPointSet;
    p.noPlot = gNoPlot;
    p.omegaFactor = gOmegaFactor;
    p.extA = gSetExtA;
    p.extB = gSetExtB;
    p.refRadius = gRefRadius;
    p.rMen = gSetRMen;
    p.rBase = gSetRBase;
    p.setPoints = gSetPoints;
    p.linkTo = gLinkTo;
    p.fitSetIndex = gFitSetIndex;
    p.aLoad.ReDim(gDataSets.lbound(), gDataSets.ubound());
    p.bLoad.ReDim(gDataSets.lbound(), gDataSets.ubound());
    for (long k = gDataSets.lbound(); k <= gDataSets.ubound(); ++k) {
        p.aLoad(k) = gDataSets(k).ALoad;
        p.bLoad(k) = gDataSets(k).BLoad;
    }
    p.constrainKRatios = gConstrainKRatios;
    p.vbar = gVbar;
    p.density = gDensity;
    p.ia = gIA;
    return p;
}

}  // namespace kv
