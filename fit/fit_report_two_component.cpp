// The model lines of the two-component models (6, 7, 8 and 10): component B's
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

// Ratio line of a held K ratio: no standard error.
void RatioLine(const std::string& label, int k, int j) { PrintIt(label + Fmt(gA(k + j), "#0.000 ")); }

void Constants(int model, int k, double s2)
{
    switch (ReportSectionOf(model)) {
    case ModelReport::HeteroAB: ConstantBlock("Ln K1 = ", "Log10 K1 = ", "K1 = ", k, 3, s2); break;
    case ModelReport::HeteroAB2:
        ConstantBlock("Ln K1 = ", "Log10 K1 = ", "K1 = ", k, 3, s2);
        if (gConstrainKRatios) {
            PrintIt("The ratios for K2/K1 has been fixed at the following value: ");
            RatioLine("K2/K1 = ", k, 4);
        } else {
            ConstantBlock("Ln K2 = ", "Log10 K2 = ", "K2 = ", k, 4, s2);
        }
        break;
    case ModelReport::HeteroAB3:
        ConstantBlock("Ln K1 = ", "Log10 K1 = ", "K1 = ", k, 3, s2);
        if (gConstrainKRatios) {
            PrintIt("The ratios for K2/K1 and K3/K1 have been fixed at the following values: ");
            RatioLine("K2/K1 = ", k, 4);
            RatioLine("K3/K1 = ", k, 5);
        } else {
            ConstantBlock("Ln K2 = ", "Log10 K2 = ", "K2 = ", k, 4, s2);
            ConstantBlock("Ln K3 = ", "Log10 K3 = ", "K3 = ", k, 5, s2);
        }
        break;
    case ModelReport::SelfHetero:
        ValueLine("Stoichiometry = ", k, 3, "#0.00 ", " #0.00", s2);
        ConstantBlock("Ln Ks = ", "Log10 Ks = ", "Ks = ", k, 4, s2);
        ConstantBlock("Ln Kh = ", "Log10 Kh = ", "Kh = ", k, 5, s2);
        break;
    default: break;
    }
}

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
    if (ReportSectionOf(model) != ModelReport::SelfHetero) SigmaLine("-B", rpmMax, SigmaAt(rpmMax, gA(k + 2)));
    Constants(model, k, s2);
    if (gUseMassCons) MassConservationTable();
}

}  // namespace kv::report
