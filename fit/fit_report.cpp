#include "fit/fit_report.h"

#include <algorithm>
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

namespace {

// The number's place in a pattern's first section: from its first digit
// placeholder or point to its last placeholder; npos where it has none.
struct NumberPlace {
    std::string_view first;  // the first section
    std::size_t lead = std::string_view::npos, last = std::string_view::npos;
    std::string_view body() const { return first.substr(lead, last + 1 - lead); }
    std::string prefix() const { return std::string(first.substr(0, lead)); }
    std::string suffix() const { return std::string(first.substr(last + 1)); }
};

NumberPlace PlaceOf(std::string_view pattern)
{
    NumberPlace p;
    p.first = pattern.substr(0, pattern.find(';'));
    p.lead = p.first.find_first_of("0#.");
    p.last = p.first.find_last_of("0#");
    if (p.last == std::string_view::npos || p.last < p.lead) p.lead = p.last = std::string_view::npos;
    return p;
}

// Whether a fixed-point pattern would write x without a digit (a value that
// rounds to nothing where the pattern has no compulsory digit) or with more
// digits than a double carries.
bool OutsideFixedRange(double x, const NumberPlace& p)
{
    const std::string_view body = p.body();
    if (body.find_first_of("Ee") != std::string_view::npos) return false;
    if (std::fabs(x) >= 1e15) return true;
    if (body.find('0') != std::string_view::npos) return false;
    const std::size_t point = body.find('.');
    const std::size_t decimals = point == std::string_view::npos ? 0 : body.size() - point - 1;
    return std::fabs(x) < 0.5 * std::pow(10.0, -static_cast<double>(decimals));
}

}  // namespace

// A report never writes a blank or an overlong number: a value outside the
// pattern's fixed range is written in exponent form in the number's place,
// and a zero where the pattern has no compulsory digit as "0".
std::string Fmt(double x, std::string_view pattern)
{
    const NumberPlace p = PlaceOf(pattern);
    if (p.lead == std::string_view::npos || !OutsideFixedRange(x, p)) return Format(x, pattern);
    if (x == 0.0) return p.prefix() + "0" + p.suffix();
    return p.prefix() + Format(x, "0.000E+00") + p.suffix();
}

std::string FmtOr(const std::optional<double>& x, std::string_view pattern)
{
    if (x) return Fmt(*x, pattern);
    const NumberPlace p = PlaceOf(pattern);
    if (p.lead == std::string_view::npos) return "n/a";
    return p.prefix() + "n/a" + p.suffix();
}

std::string FmtWithError(double x, std::string_view pattern, const std::optional<double>& error,
                         std::string_view errorPattern)
{
    const std::string value = Fmt(x, pattern) + kPlusMinus;
    const NumberPlace v = PlaceOf(pattern), e = PlaceOf(errorPattern);
    if (!error || v.lead == std::string_view::npos || e.lead == std::string_view::npos || !OutsideFixedRange(x, v))
        return value + FmtOr(error, errorPattern);
    return value + e.prefix() + Format(*error, "0.000E+00") + e.suffix();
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
    PrintIt(kCrLf + label + FmtWithError(r.a(k + j), pv, StdErr(r, k + j, s2), pe));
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
    PrintIt((openedByLineBreak ? kCrLf : "") + ("Buoyant MW" + suffix + " = ") +
            FmtWithError(mb, "### ", StdErr(r, m, s2), " ##0 Da"));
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

// A free parameter whose standard error is more than this many times its
// size (or than 1, for a value under 1) is not determined by the data.
constexpr double kUndetermined = 100.0;
// A molar mass whose exponent sigma·(r² − r_ref²)/2 spans less than this
// over the fitted points of every set bends the signal by less than the
// noise of any instrument: the baselines and reference concentrations can
// take its place, and the data cannot carry it.
constexpr double kLeastExponentSpan = 0.01;

// The largest span of sigma·(r² − r_ref²)/2 over the points in use of one
// fitted set, for the buoyant molar mass in entry m.
double ExponentSpan(const ReportedFit& r, int m)
{
    double widest = 0.0;
    for (const FitSetSetup& set : r.setup.sets) {
        double lo = 0.0, hi = 0.0;
        bool any = false;
        for (std::size_t i = 0; i < set.radius.size(); ++i) {
            if (i < set.use.size() && !set.use[i]) continue;
            lo = any ? std::min(lo, set.radius[i]) : set.radius[i];
            hi = any ? std::max(hi, set.radius[i]) : set.radius[i];
            any = true;
        }
        if (any)
            widest = std::max(widest, std::fabs(SigmaAt(set.runSpeed, r.fit.a(m), r.fit.tempK)) * (hi * hi - lo * lo) / 2);
    }
    return widest;
}

// The warnings of a fit that ended degenerate or not converged, one line each.
void Warnings(const ReportedFit& r, const FitStatistics& st)
{
    const FitResult& fit = r.fit;
    if (fit.covarSingular)
        PrintIt(std::string(kCrLf) +
                "WARNING :: The final matrix is singular: the standard errors below are not valid.");
    if (!fit.converged)
        PrintIt(std::string(kCrLf) + "WARNING :: The fit stopped without converging after " +
                std::to_string(st.iterations) + " iterations" +
                (fit.notConvergedWhy.empty() ? std::string() : ": " + fit.notConvergedWhy) +
                ". Fit again from here, or hold a parameter.");
    const FitProblem& p = fit.problem;
    const int k = p.parPerSet * p.numSets;
    const ModelRow& row = ModelRowOf(r.setup.model);
    for (std::size_t g = 0; g < row.paramCount; ++g) {
        const int m = k + 1 + static_cast<int>(g);
        if (m > p.ma || p.ia(m) == 0) continue;
        const ModelParam& param = row.params[g];
        const bool mass = param.global == ModelGlobal::MWB || param.global == ModelGlobal::MWB2;
        if (mass && ExponentSpan(r, m) < kLeastExponentSpan) {
            PrintIt(std::string(kCrLf) + "WARNING :: The buoyant molar mass " + param.name + " = " +
                    FormatForDisplay(fit.a(m)) + " is below what these data can determine: its exponent " +
                    "sigma (r^2 - r0^2)/2 spans less than " + Fmt(kLeastExponentSpan, "0.0#") + " over every set.");
            continue;
        }
        const std::optional<double> se = StdErr(r, m, st.s2);
        if (se && *se > kUndetermined * std::max(std::fabs(fit.a(m)), 1.0))
            PrintIt(std::string(kCrLf) + "WARNING :: " + param.name + " is not determined by the data: its standard error (" +
                    FormatForDisplay(*se) + ") is more than " + Fmt(kUndetermined, "0") + " times its value (" +
                    FormatForDisplay(fit.a(m)) + ").");
    }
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
    Warnings(r, st);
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
