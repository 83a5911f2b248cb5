// The section of the two-component models: component B's
// molar masses, the constants, and under soft mass conservation the table of
// entered against implied loading concentrations.
#include <optional>

#include "core/checked.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "fit/fit_report.h"
#include "fit/report_detail.h"

namespace kv::report {
namespace {

// The mean total concentration the fit implies over a set, from the
// mass-conservation point: loading * model value / constraint value. A set
// whose first and last signals are equal has the constraint value 0.
std::optional<double> ImpliedLoading(const ReportedFit& r, double loading, long point)
{
    const std::optional<double> q = Quotient(r.fit.yFit(point), r.fit.problem.y(point));
    if (!q) return std::nullopt;
    return Mul(loading, *q);
}

void MassConservationTable(const ReportedFit& r)
{
    PrintIt(kCrLf + std::string("Using soft mass conservation with a tolerance of ") +
            Fmt(r.constants.massConsTol, "#0.0000"));
    PrintIt(Blanks(7) + "File" + Blanks(16) + "[A]input   [A]calc    [B]input   [B]calc      CellType");
    const FitProblem& p = r.fit.problem;
    long off = 0;
    for (int i = 1; i <= p.numSets; ++i) {
        const FitSetSetup& set = r.setup.sets.at(static_cast<std::size_t>(i - 1));
        const long aPoint = off + p.setPoints(i) - 1;
        const long bPoint = off + p.setPoints(i);
        PrintIt(Position(i) + NameColumn(set.name) + Blanks(2) + Fmt(set.aLoad, " 0.00E+00  ") +
                FmtOr(ImpliedLoading(r, set.aLoad, aPoint), " 0.00E+00  ") + Fmt(set.bLoad, " 0.00E+00  ") +
                FmtOr(ImpliedLoading(r, set.bLoad, bPoint), " 0.00E+00   ") + CellColumn(set.cellName));
        off += p.setPoints(i);
    }
}

}  // namespace

void WriteTwoComponentSection(const ReportedFit& r, int model, int rpmMax, double s2)
{
    const int k = r.fit.problem.parPerSet * r.fit.problem.numSets;
    MolarMassLines(r, "-B", false, k + 2, r.constants.vbarB, s2);
    if (ModelRowOf(model).sigmaBLine) SigmaLine("-B", rpmMax, SigmaAt(rpmMax, r.a(k + 2), r.fit.tempK));
    ModelLines(r, model, k, s2);
    if (r.setup.useMassCons) MassConservationTable(r);
}

}  // namespace kv::report
