#include "fit/fit_report.h"

#include <cmath>
#include <ctime>

#include "core/checked.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "engine/f_quantile.h"
#include "fit/fit_selection.h"
#include "fit/loading_conc.h"
#include "fit/report_detail.h"

namespace kv {

namespace report {

std::string Fmt(double x, std::string_view pattern) { return Format(x, pattern); }

std::string FmtOr(const std::optional<double>& x, std::string_view pattern)
{
    if (x) return Fmt(*x, pattern);
    const std::string_view first = pattern.substr(0, pattern.find(';'));
    const std::size_t lead = first.find_first_of("0#.");
    const std::size_t last = first.find_last_of("0#");
    if (lead == std::string_view::npos) return "n/a";
    return std::string(first.substr(0, lead)) + "n/a" + std::string(first.substr(last + 1));
}

std::optional<double> Quotient(double a, double b)
{
    if (b == 0.0) return std::nullopt;
    return Div(a, b);
}

std::optional<double> StdErr(int m, double s2)
{
    if (gCovarSingular && gIA(m) != 0) return std::nullopt;
    const double v = Mul(s2, gCovar(m, m));
    if (v < 0.0) return std::nullopt;
    return std::sqrt(v);
}

std::string NameColumn(const DataSetRecord& rec)
{
    // A name made of a file name counts each written character as one.
    const std::string name = rec.FileName.trimmed();
    const std::size_t length = TextLength(name);
    if (length > 20) return "..." + TextRight(name, 17);
    return name + std::string(20 - length, ' ');
}

std::string CellColumn(int cellType)
{
    const std::string name = gCellGeomName(CInt(cellType)).trimmed();
    if (name.size() > 20) return name.substr(0, 17) + "...";
    return name;
}

std::string Position(int i) { return Fmt(i, " ###: "); }

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

void ValueLine(const std::string& label, int k, int j, std::string_view pv, std::string_view pe, double s2)
{
    PrintIt(kCrLf + label + Fmt(gA(k + j), pv) + kPlusMinus + FmtOr(StdErr(k + j, s2), pe));
}

void ConstantBlock(const std::string& lnLabel, const std::string& logLabel, const std::string& plainLabel, int k,
                   int j, double s2)
{
    ValueLine(lnLabel, k, j, "#0.000 ", " #0.00", s2);
    const double lnK = gA(k + j);
    PrintIt(logLabel + Fmt(Div(lnK, std::log(10.0)), "#0.000 ") + kCrLf + plainLabel +
            Fmt(Exp(lnK), " 0.00E+00;-0.00E+00"));
}

void ModelLines(int model, int k, double s2)
{
    const ModelRow& row = ModelRowOf(model);
    bool noted = false;
    for (const ReportLine& line : row.reportLines) {
        if (line.ratio && gConstrainKRatios) {
            // A held ratio: its value, no standard error.
            if (!noted) PrintIt(row.kRatioNote);
            noted = true;
            PrintIt(line.ratio + Fmt(gA(k + line.param), "#0.000 "));
        } else if (line.format) {
            ValueLine(line.label, k, line.param, line.format, line.errorFormat, s2);
        } else {
            const std::string name = line.label;
            ConstantBlock("Ln " + name + " = ", "Log10 " + name + " = ", name + " = ", k, line.param, s2);
        }
    }
}

void MolarMassLines(const std::string& suffix, bool openedByLineBreak, int m, double vbar, double s2)
{
    const double mb = gA(m);
    PrintIt((openedByLineBreak ? kCrLf : "") + ("Buoyant MW" + suffix + " = ") + Fmt(mb, "### ") + kPlusMinus +
            FmtOr(StdErr(m, s2), " ##0 Da"));
    PrintIt("MW" + suffix + " = " + FmtOr(Quotient(mb, 1.0 - vbar * gDensity), "### ") +
            "using the current values of vbar" + suffix + " = " + Fmt(vbar, "0.###0 ") + "and density = " +
            Fmt(gDensity, "0.####0"));
}

double SigmaAt(int rpm, double buoyantMass)
{
    return Div(Mul(Mul(Mul(static_cast<double>(rpm), static_cast<double>(rpm)), buoyantMass), kOmegaSqPerRpmSqOverR), gTempK);
}

void SigmaLine(const std::string& suffix, int rpmMax, double sigma)
{
    PrintIt("Sigma" + suffix + " at Max. Speed of " + Fmt(rpmMax, "##### RPM = ") + Fmt(sigma, "#0.000 cm-2"));
}

}  // namespace report

using namespace report;

namespace {

std::string Equals(int count) { return std::string(static_cast<std::size_t>(count), '='); }

// Reference concentration with the distance to its lower one-standard-error
// bound, taken back from the logarithm.
std::string RefConcPiece(int m, double s2)
{
    const double c = Exp(gA(m));
    const std::optional<double> se = StdErr(m, s2);
    std::optional<double> err;
    if (se) err = std::fabs(c - Exp(gA(m) - *se));
    return Fmt(c, " 0.00E+00;-0.00E+00") + kPlusMinus + FmtOr(err, "0.00E+00");
}

void PerSetTable(double s2)
{
    const int n = gNumSets;
    const std::string b2 = Blanks(2), b3 = Blanks(3), b4 = Blanks(4);
    if (!gHeteroModel)
        PrintIt(kCrLf + Blanks(7) + "File" + Blanks(16) + "Baseline" + Blanks(13) + "Ref.Conc." + Blanks(10) +
                "Ref.Dist." + b2 + "Ext.Coeff.");
    else
        PrintIt(kCrLf + Blanks(7) + "File" + Blanks(16) + "Baseline" + Blanks(13) + "Ref.Conc.A" + Blanks(11) +
                "Ref.Conc.B" + Blanks(9) + "Ref.Dist." + b2 + "Ext.Coeff.A" + b2 + "Ext.Coeff.B");
    for (int i = 1; i <= n; ++i) {
        const DataSetRecord& r = FitSetRecord(i);
        std::string row = Position(i) + NameColumn(r) + b2 + Fmt(gA(i), " 0.00E+00;-0.00E+00") + kPlusMinus +
                          FmtOr(StdErr(i, s2), "0.00E+00") + b3 + RefConcPiece(n + i, s2);
        if (!gHeteroModel) {
            row += b3 + Fmt(r.RefRadius, "0.0000") + b4 + Fmt(r.ExtCoeff, "0.000E+00");
        } else {
            const DataSetRecord& linked = gDataSets(gFitSetIndex(gLinkTo(i - 1)));
            row += b3 + RefConcPiece(2 * n + i, s2) + b3 + Fmt(linked.RefRadius, "0.0000") + b4 +
                   Fmt(r.ExtCoeff, "0.000E+00") + b4 + Fmt(r.ExtCoeff2, "0.000E+00");
        }
        PrintIt(row);
    }
}

void LoadingConcentrations()
{
    const std::vector<bool> valid = CalcLoadingConcs();
    PrintIt(std::string(kCrLf) + "Calculated Loading Concentration for the fitted region:");
    PrintIt(Blanks(7) + "File" + Blanks(16) + "[A]calc      CellType");
    for (int i = 1; i <= gNumSets; ++i) {
        std::optional<double> c;
        if (valid[static_cast<std::size_t>(i - 1)]) c = gLoadConcCalc(i);
        PrintIt(Position(i) + NameColumn(FitSetRecord(i)) + "  " + FmtOr(c, " 0.00E+00   ") + CellColumn(gCellType(i - 1)));
    }
}

void Statistics(const FitStatistics& st)
{
    PrintIt(std::string(kCrLf) + "Number of Iterations: " + Fmt(st.iterations, "###"));
    if (st.unevaluableSteps > 0)
        PrintIt("Number of Trial Steps Rejected as Not Computable: " + Fmt(st.unevaluableSteps, "#0"));
    PrintIt("Number of Points: " + Fmt(st.points, "#####"));
    PrintIt("Degrees of Freedom: " + Fmt(st.dof, "#####"));
    PrintIt("RMS Deviation: " + Fmt(Sqrt(Div(gChiSq, st.dof)), "#0.00000"));
    PrintIt("Number of Parameters Held Constant: " + Fmt(gMA - st.freeParams, "#0"));
    const double P = 95.46 / 100;
    gFRatio(1) = Add(1.0, Mul(Div(st.freeParams, st.dof), FSTAT(st.freeParams, st.dof, P)));
    gFRatio(0) = FSTAT(st.dof, st.dof, P);
    PrintIt(std::string(kCrLf) + "Variance Ratio at the " + Fmt(95.46, "##.0#") + "% confidence level:");
    PrintIt("F(NDF,NDF,1-P) = " + FormatForDisplay(gFRatio(0)) + kCrLf);
}

}  // namespace

std::function<std::string()>& ReportDateTimeSource()
{
    static std::function<std::string()> source = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char date[64], time[64];
        std::strftime(date, sizeof date, "%x", &local);
        std::strftime(time, sizeof time, "%X", &local);
        return std::string(date) + ", " + time;
    };
    return source;
}

FitStatistics ComputeFitStatistics(int iterations)
{
    FitStatistics st;
    st.iterations = iterations;
    for (int i = 1; i <= gNumSets; ++i)
        if (FitSetRecord(i).RunSpeed > st.rpmMax) st.rpmMax = FitSetRecord(i).RunSpeed;
    for (int m = 1; m <= gMA; ++m)
        if (gIA(m) != 0) ++st.freeParams;
    st.sigmaMax = SigmaAt(st.rpmMax, gA(gParPerSet * gNumSets + 1));
    st.points = gNumPoints;
    st.dof = gNumPoints - st.freeParams;
    st.s2 = Div(gChiSq, st.dof);
    return st;
}

void WriteReportHeader(int model)
{
    PrintIt(" ");
    PrintIt(Equals(40));
    PrintIt("Model :: " + gModelNames(model) + kCrLf + ReportDateTimeSource()());
}

void WriteHaltLines()
{
    PrintIt(kCrLf + Equals(39));
    PrintIt("** User  Terminated Fitting Process  **");
    PrintIt(Equals(39) + kCrLf);
}

void WriteReportBody(int model, const FitStatistics& st)
{
    const int k = gParPerSet * gNumSets;
    if (gCovarSingular)
        PrintIt(std::string(kCrLf) +
                "WARNING :: The final matrix is singular: the standard errors below are not valid.");
    PerSetTable(st.s2);
    const std::string suffix = gHeteroModel ? "-A" : "";
    MolarMassLines(suffix, true, k + 1, gVbar, st.s2);
    SigmaLine(suffix, st.rpmMax, st.sigmaMax);
    if (IsTwoComponentModel(model))
        WriteTwoComponentSection(model, st.rpmMax, st.s2);
    else
        ModelLines(model, k, st.s2);
    if (!gHeteroModel && gCalcLoadConc) LoadingConcentrations();
    Statistics(st);
}

void WriteClosingLines(double seconds)
{
    PrintIt(" ");
    PrintIt(Equals(40));
    PrintIt(" ");
    PrintIt("Fitting Time: " + Fmt(static_cast<float>(seconds), "###.#0 secs"));
    PrintIt(" ");
}

}  // namespace kv
