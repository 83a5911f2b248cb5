// What the model equations read for one point (internal to the engine).
//
// Units: ξ = (r² − r_ref²)/2 in cm²; s = ω²/(RT) in mol/(g·cm²), so that a
// buoyant molar mass Mb in g/mol gives the dimensionless exponent Mb·s·ξ;
// concentrations in signal units per extinction coefficient.
#pragma once

#include "core/array.h"
#include "engine/cdouble.h"

namespace kv::model {

struct Point {
    long i = 0;
    int ds = 0;  // 1-based fit set of the point
    CDbl xi;     // ξ of the point
    CDbl s;      // ω²/(RT) of the point's set
    CDbl eA;     // extinction coefficient of A of the point's set
    CDbl d;      // baseline of the point's set, a(ds)
};

Point ReadPoint(long i, const Array<double>& a);

// g_k = a(NP·S + k), the model's k-th global parameter.
CDbl Global(const Array<double>& a, int k);

// exp(a(S + ds)): reference concentration of the point's own set.
CDbl OwnRefConc(const Array<double>& a, int ds);

// Reference concentrations of A and B of the set that set ds is linked to:
// exp(a(S + L + 1)) and exp(a(2S + L + 1)), L = gLinkTo(ds − 1).
CDbl LinkedConcA(const Array<double>& a, int ds);
CDbl LinkedConcB(const Array<double>& a, int ds);

// What the two-component models (6, 7, 8, 10) read for point i: the point's
// own set gives ξ, s, eA, eB and the baseline; the set it is linked to gives
// the reference concentrations cA and cB.
struct Hetero {
    Point p;
    CDbl eB;      // extinction coefficient of B of the point's set
    CDbl cA, cB;  // reference concentrations of A and B of the linked set
    CDbl sA, sB;  // MbA·s and MbB·s (g1·s, g2·s), 1/cm²
};

Hetero ReadHetero(long i, const Array<double>& a);

// The value at a soft mass-conservation point (gNoPlot(i) != 0) of model
// 6, 7, 8 or 10: the cell-weighted mean total of the component over the set,
// scaled by gY(i)/load (mass_conservation.cpp).
CDbl MassConservationPoint(int model, long i, const Array<double>& a);

// ln K2 and ln K3 of models 7 and 8 from g3, g4, g5 (K-ratio rule).
CDbl LnK2(const Array<double>& a);
CDbl LnK3(const Array<double>& a);

}  // namespace kv::model
