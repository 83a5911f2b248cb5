// The arrays of the fit state and the shared records the copy-back writes
// them into, one pair each, so that writing and reading them back (tests)
// name the same pairs.
#pragma once

#include "core/shared_state.h"
#include "fit/fit_result.h"

namespace kv::fields {

// f(the problem's or the result's, the shared record).
template <class R, class F>
void PointArrays(R& fit, F&& f)
{
    auto& p = fit.problem;
    f(p.x, gX);
    f(p.y, gY);
    f(fit.yFit, gYFit);
    f(p.pointSet, gPointSet);
    f(p.xi, gXi);
    f(p.setPoints, gSetPoints);
    f(p.cellFactor, gCellFactor);
    f(p.noPlot, gNoPlot);
    f(p.refRadius, gRefRadius);
    f(fit.setSpeed, gSetSpeed);
    f(p.extA, gSetExtA);
    f(p.extB, gSetExtB);
    f(p.rMen, gSetRMen);
    f(p.rBase, gSetRBase);
    f(p.omegaFactor, gOmegaFactor);
    f(p.numPoints, gNumPoints);
}

template <class R, class F>
void VectorArrays(R& fit, F&& f)
{
    f(fit.a, gA);
    f(fit.problem.ia, gIA);
    f(fit.problem.parPerSet, gParPerSet);
    f(fit.problem.ma, gMA);
}

inline constexpr auto kWrite = [](const auto& mine, auto& shared) { shared = mine; };
inline constexpr auto kRead = [](auto& mine, const auto& shared) { mine = shared; };

}  // namespace kv::fields
