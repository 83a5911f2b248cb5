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
#include "fit/copy_back.h"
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

std::optional<double> StdErr(const ReportedFit& r, int m, double s2)
{
    if (r.fit.covarSingular && r.fit.problem.ia(m) != 0) return std::nullopt;
    const double v = Mul(s2, r.fit.covar(m, m));
    if (v < 0.0) return std::nullopt;
    return std::sqrt(v);
}

std::string NameColumn(const std::string& name)
{
    // A name made of a file name counts each written character as one.
    const std::size_t length = TextLength(name);
    if (length > 20) return "..." + TextRight(name, 17);
    return name + std::string(20 - length, ' ');
}

std::string NameColumn(const DataSetRecord& rec) { return NameColumn(rec.FileName.trimmed()); }

std::string CellColumn(const std::string& name)
{
    if (name.size() > 20) return name.substr(0, 17) + "...";
    return name;
}

std::string Position(int i) { return Fmt(i, " ###: "); }

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

void ValueLine(const ReportedFit& r, const std::string& label, int k, int j, std::string_view pv,
               std::string_view pe, double s2)
{
    PrintIt(kCrLf + label + Fmt(r.a(k + j), pv) + kPlusMinus + FmtOr(StdErr(r, k + j, s2), pe));
}

void ConstantBlock(const ReportedFit& r, const std::string& lnLabel, const std::string& logLabel,
                   const std::string& plainLabel, int k, int j, double s2)
{
    ValueLine(r, lnLabel, k, j, "#0.000 ", " #0.00", s2);
    const double lnK = r.a(k + j);
    PrintIt(logLabel + Fmt(Div(lnK, std::log(10.0)), "#0.000 ") + kCrLf + plainLabel +
            Fmt(Exp(lnK), " 0.00E+00;-0.00E+00"));
}

void ModelLines(const ReportedFit& r, int model, int k, double s2)
{
    const ModelRow& row = ModelRowOf(model);
    bool noted = false;
    for (const ReportLine& line : row.reportLines) {
        if (line.ratio && r.setup.constrainKRatios) {
            // A held ratio: its value, no standard error.
            if (!noted) PrintIt(row.kRatioNote);
            noted = true;
            PrintIt(line.ratio + Fmt(r.a(k + line.param), "#0.000 "));
        } else if (line.format) {
            ValueLine(r, line.label, k, line.param, line.format, line.errorFormat, s2);
        } else {
            const std::string name = line.label;
            ConstantBlock(r, "Ln " + name + " = ", "Log10 " + name + " = ", name + " = ", k, line.param, s2);
        }
    }
}

void MolarMassLines(const ReportedFit& r, const std::string& suffix, bool openedByLineBreak, int m, double vbar,
                    double s2)
{
    const double mb = r.a(m);
    const double density = r.constants.density;
    PrintIt((openedByLineBreak ? kCrLf : "") + ("Buoyant MW" + suffix + " = ") + Fmt(mb, "### ") + kPlusMinus +
            FmtOr(StdErr(r, m, s2), " ##0 Da"));
    PrintIt("MW" + suffix + " = " + FmtOr(Quotient(mb, 1.0 - vbar * density), "### ") +
            "using the current values of vbar" + suffix + " = " + Fmt(vbar, "0.###0 ") + "and density = " +
            Fmt(density, "0.####0"));
}

double SigmaAt(int rpm, double buoyantMass, double tempK)
{
    return Div(Mul(Mul(Mul(static_cast<double>(rpm), static_cast<double>(rpm)), buoyantMass), kOmegaSqPerRpmSqOverR),
               tempK);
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
std::string RefConcPiece(const ReportedFit& r, int m, double s2)
{
    const double c = Exp(r.a(m));
    const std::optional<double> se = StdErr(r, m, s2);
    std::optional<double> err;
    if (se) err = std::fabs(c - Exp(r.a(m) - *se));
    return Fmt(c, " 0.00E+00;-0.00E+00") + kPlusMinus + FmtOr(err, "0.00E+00");
}

void PerSetTable(const ReportedFit& r, double s2)
{
    const int n = r.fit.problem.numSets;
    const bool two = r.setup.twoComponent;
    const std::string b2 = Blanks(2), b3 = Blanks(3), b4 = Blanks(4);
    if (!two)
        PrintIt(kCrLf + Blanks(7) + "File" + Blanks(16) + "Baseline" + Blanks(13) + "Ref.Conc." + Blanks(10) +
                "Ref.Dist." + b2 + "Ext.Coeff.");
    else
        PrintIt(kCrLf + Blanks(7) + "File" + Blanks(16) + "Baseline" + Blanks(13) + "Ref.Conc.A" + Blanks(11) +
                "Ref.Conc.B" + Blanks(9) + "Ref.Dist." + b2 + "Ext.Coeff.A" + b2 + "Ext.Coeff.B");
    for (int i = 1; i <= n; ++i) {
        const FitSetSetup& set = r.setup.sets.at(static_cast<std::size_t>(i - 1));
        std::string row = Position(i) + NameColumn(set.name) + b2 + Fmt(r.a(i), " 0.00E+00;-0.00E+00") + kPlusMinus +
                          FmtOr(StdErr(r, i, s2), "0.00E+00") + b3 + RefConcPiece(r, n + i, s2);
        if (!two) {
            row += b3 + Fmt(set.refRadius, "0.0000") + b4 + Fmt(set.extA, "0.000E+00");
        } else {
            row += b3 + RefConcPiece(r, 2 * n + i, s2) + b3 + Fmt(set.linkedRefRadius.value(), "0.0000") + b4 +
                   Fmt(set.extA, "0.000E+00") + b4 + Fmt(set.extB, "0.000E+00");
        }
        PrintIt(row);
    }
}

void LoadingConcentrations(const ReportedFit& r)
{
    const std::vector<std::optional<double>> values = CalcLoadingConcs(r.fit, r.a);
    CopyBackLoadingConcs(values);
    PrintIt(std::string(kCrLf) + "Calculated Loading Concentration for the fitted region:");
    PrintIt(Blanks(7) + "File" + Blanks(16) + "[A]calc      CellType");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const FitSetSetup& set = r.setup.sets.at(i);
        PrintIt(Position(static_cast<int>(i + 1)) + NameColumn(set.name) + "  " + FmtOr(values[i], " 0.00E+00   ") +
                CellColumn(set.cellName));
    }
}

void Statistics(const ReportedFit& r, const FitStatistics& st)
{
    PrintIt(std::string(kCrLf) + "Number of Iterations: " + Fmt(st.iterations, "###"));
    if (st.unevaluableSteps > 0)
        PrintIt("Number of Trial Steps Rejected as Not Computable: " + Fmt(st.unevaluableSteps, "#0"));
    PrintIt("Number of Points: " + Fmt(st.points, "#####"));
    PrintIt("Degrees of Freedom: " + Fmt(st.dof, "#####"));
    PrintIt("RMS Deviation: " + Fmt(Sqrt(Div(r.fit.chiSq, st.dof)), "#0.00000"));
    PrintIt("Number of Parameters Held Constant: " + Fmt(r.fit.problem.ma - st.freeParams, "#0"));
    const double P = 95.46 / 100;
    const double parameters = Add(1.0, Mul(Div(st.freeParams, st.dof), FSTAT(st.freeParams, st.dof, P)));
    const double sameDegrees = FSTAT(st.dof, st.dof, P);
    CopyBackVarianceRatios(sameDegrees, parameters);
    PrintIt(std::string(kCrLf) + "Variance Ratio at the " + Fmt(95.46, "##.0#") + "% confidence level:");
    PrintIt("F(NDF,NDF,1-P) = " + FormatForDisplay(sameDegrees) + kCrLf);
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

FitStatistics ComputeFitStatistics(const FitSetup& setup, const FitResult& fit, int iterations)
{
    const FitProblem& p = fit.problem;
    FitStatistics st;
    st.iterations = iterations;
    for (const FitSetSetup& set : setup.sets)
        if (set.runSpeed > st.rpmMax) st.rpmMax = set.runSpeed;
    for (int m = 1; m <= p.ma; ++m)
        if (p.ia(m) != 0) ++st.freeParams;
    st.sigmaMax = SigmaAt(st.rpmMax, fit.a(p.parPerSet * p.numSets + 1), fit.tempK);
    st.points = p.numPoints;
    st.dof = p.numPoints - st.freeParams;
    st.s2 = Div(fit.chiSq, st.dof);
    return st;
}

void WriteReportHeader(int model)
{
    PrintIt(" ");
    PrintIt(Equals(40));
    PrintIt("Model :: " + std::string(ModelRowOf(model).name) + kCrLf + ReportDateTimeSource()());
}

void WriteHaltLines()
{
    PrintIt(kCrLf + Equals(39));
    PrintIt("** User  Terminated Fitting Process  **");
    PrintIt(Equals(39) + kCrLf);
}

void WriteReportBody(const FitSetup& setup, const FitResult& fit, const FitStatistics& st,
                     const ReportConstants& constants)
{
    const ReportedFit r{setup, fit, constants, FittedVector(setup, fit)};
    const int k = fit.problem.parPerSet * fit.problem.numSets;
    if (fit.covarSingular)
        PrintIt(std::string(kCrLf) +
                "WARNING :: The final matrix is singular: the standard errors below are not valid.");
    PerSetTable(r, st.s2);
    const std::string suffix = setup.twoComponent ? "-A" : "";
    MolarMassLines(r, suffix, true, k + 1, constants.vbar, st.s2);
    SigmaLine(suffix, st.rpmMax, st.sigmaMax);
    if (IsTwoComponentModel(setup.model))
        WriteTwoComponentSection(r, setup.model, st.rpmMax, st.s2);
    else
        ModelLines(r, setup.model, k, st.s2);
    if (!setup.twoComponent && setup.calcLoadConc) LoadingConcentrations(r);
    Statistics(r, st);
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
