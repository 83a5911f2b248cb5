// The section of the two-component models: component B's
// molar masses, the constants, and under soft mass conservation the table of
// entered against implied loading concentrations.
#include <optional>

#include "core/checked.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "fit/fit_selection.h"
#include "fit/report_detail.h"

namespace kv::report {
namespace {

// The mean total concentration the fit implies over a set, from the
// mass-conservation point: loading * model value / constraint value. A set
// whose first and last signals are equal has the constraint value 0.
std::optional<double> ImpliedLoading(double loading, long point)
{
    const std::optional<double> q = Quotient(gYFit(point), gY(point));
    if (!q) return std::nullopt;
    return Mul(loading, *q);
}

void MassConservationTable()
{
    PrintIt(kCrLf + std::string("Using soft mass conservation with a tolerance of ") + Fmt(gMassConsTol, "#0.0000"));
    PrintIt(Blanks(7) + "File" + Blanks(16) + "[A]input   [A]calc    [B]input   [B]calc      CellType");
    const int n = gNumSets;
    long off = 0;
    for (int i = 1; i <= n; ++i) {
        const DataSetRecord& r = FitSetRecord(i);
        const long aPoint = off + gSetPoints(i) - 1;
        const long bPoint = off + gSetPoints(i);
        PrintIt(Position(i) + NameColumn(r) + Blanks(2) + Fmt(r.ALoad, " 0.00E+00  ") +
                FmtOr(ImpliedLoading(r.ALoad, aPoint), " 0.00E+00  ") + Fmt(r.BLoad, " 0.00E+00  ") +
                FmtOr(ImpliedLoading(r.BLoad, bPoint), " 0.00E+00   ") + CellColumn(gCellType(i - 1)));
        off += gSetPoints(i);
    }
}

}  // namespace

void WriteTwoComponentSection(int model, int rpmMax, double s2)
{
    const int k = gParPerSet * gNumSets;
    MolarMassLines("-B", false, k + 2, gVbarB, s2);
    if (ModelRowOf(model).sigmaBLine) SigmaLine("-B", rpmMax, SigmaAt(rpmMax, gA(k + 2)));
    ModelLines(model, k, s2);
    if (gUseMassCons) MassConservationTable();
}

}  // namespace kv::report
