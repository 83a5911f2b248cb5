// Golden texts of the fit report. The fixtures set the fit state by hand so
// every number can be followed: s^2 = chi-square / nu = 1e-4, so a standard
// error is 0.01 * sqrt(covariance diagonal).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fit/copy_back.h"
#include "fit/fit_report.h"
#include "fit/report_detail.h"
#include "tests/fit/fit_fixture.h"
#include "tests/support/shared_fit.h"

#define PM "\xB1"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

// The log as it shows: every PrintIt text followed by a line break, split
// into lines.
std::vector<std::string> Lines(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts) all += t + "\r\n";
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(all.substr(from, at - from));
    return lines;
}

void ExpectLines(const std::vector<std::string>& log, const std::vector<std::string>& expected)
{
    const std::vector<std::string> got = Lines(log);
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "<none>", i < expected.size() ? expected[i] : "<none>") << "line " << i;
}

class FitReportTest : public FitTest {
protected:
    // The report of the fit the shared records hold (fit/copy_back.h), with
    // its setup as the presenter fills it and the constants now in force.
    static FitStatistics Statistics(int iterations)
    {
        return ComputeFitStatistics(FitSetupOfSelection(), FitFromSharedRecords(ActiveFitModel()), iterations);
    }
    static void Body(int model, const FitStatistics& st)
    {
        FitSetup setup = FitSetupOfSelection();
        setup.model = model;
        WriteReportBody(setup, FitFromSharedRecords(model), st, {gVbar, gVbarB, gDensity, gMassConsTol});
    }

    void Vector(const std::vector<double>& a, const std::vector<int>& ia, const std::vector<double>& covarDiag)
    {
        gMA = static_cast<int>(a.size());
        gA.ReDim(1, gMA);
        gIA.ReDim(1, gMA);
        gCovar.ReDim(1, gMA, 1, gMA);
        for (int m = 1; m <= gMA; ++m) {
            gA(m) = a[static_cast<std::size_t>(m - 1)];
            gIA(m) = ia[static_cast<std::size_t>(m - 1)];
            gCovar(m, m) = covarDiag[static_cast<std::size_t>(m - 1)];
        }
    }

    // Model 2, two sets, loading concentrations on.
    void OneComponentFixture()
    {
        RawSet a{.name = "CELL1-A", .radius = {6.9, 7.0, 7.1, 7.2, 7.3}, .signal = {0, 0, 0, 0, 0}};
        a.rpm = 30000;
        a.refRadius = 6.9;
        a.ext = 1.0;
        RawSet b{.name = "ABCDEFGHIJKLMNOPQRSTU", .radius = {6.9, 7.0, 7.1, 7.2, 7.3}, .signal = {0, 0, 0, 0, 0}};
        b.rpm = 40000;
        b.refRadius = 7.1;
        b.ext = 0.9;
        AddSet(a);
        AddSet(b);
        Select(2, {0, 1});
        gCellType(1) = 1;
        gCellGeomName(0) = "Standard 12mm";
        gCellGeomName(1) = "Six-channel epon long";
        gCalcLoadConc = true;
        BuildPoints();
        gParPerSet = 2;
        Vector({0.0123, -0.0045, std::log(0.5), std::log(0.25), 15000, 2, 10}, {1, 0, 1, 1, 1, 1, 1},
               {0.04, 0, 0.01, 0.16, 1e8, 0.36, 0.09});
        gDataSets(0).Offset = 0.0123;  // as the copy-back leaves them
        gDataSets(1).Offset = -0.0045;
        gSetExtA.ReDim(1, 2);
        gSetExtA(1) = 1.0;
        gSetExtA(2) = 0.9;
        gLoadConcCalc.ReDim(1, 2);
        // Model curves flat at 0.5 and 0.3 concentration units.
        for (int i = 1; i <= 5; ++i) gYFit(i) = 0.0123 + 0.5 * 1.0;
        for (int i = 6; i <= 10; ++i) gYFit(i) = -0.0045 + 0.3 * 0.9;
        gChiSq = 0.0004;  // nu = 10 - 6 = 4
        gTempK = 293.15;
        gVbar = 0.73;
        gDensity = 1.0;
    }

    // Model 6, two sets (the second linked to the first), soft mass conservation.
    void TwoComponentFixture()
    {
        RawSet a{.name = "HET-1", .radius = {6.9, 7.0, 7.1}, .signal = {0.3, 0.5, 0.7}};
        a.rpm = 40000;
        a.refRadius = 7.0;
        a.ext2 = 1.5;
        RawSet b{.name = "HET-2", .radius = {6.9, 7.0, 7.1}, .signal = {0.2, 0.4, 0.6}};
        b.rpm = 30000;
        b.refRadius = 7.05;
        b.ext = 0.9;
        b.ext2 = 1.2;
        AddSet(a);
        AddSet(b);
        gDataSets(0).ALoad = 0.6;
        gDataSets(0).BLoad = 0.3;
        gDataSets(1).ALoad = 0.5;
        gDataSets(1).BLoad = 0.25;
        Select(6, {0, 1});
        gLinkTo(1) = 0;
        gCellGeomName(0) = "Standard 12mm";
        gUseMassCons = true;
        gMassConsTol = 0.25;
        BuildPoints();  // constraint values (0.7 - 0.3) / 0.25 = (0.6 - 0.2) / 0.25 = 1.6
        gParPerSet = 3;
        Vector({0.001, 0.002, std::log(0.4), std::log(0.4), std::log(0.2), std::log(0.2), 20000, 30000, 12},
               {1, 1, 1, 0, 1, 0, 1, 1, 1}, {0.04, 0.09, 0.01, 0, 0.04, 0, 1e8, 4e8, 25});
        gYFit(4) = 1.52;   // [A]calc = 0.6 * 1.52 / 1.6 = 0.57
        gYFit(5) = 1.44;   // [B]calc = 0.3 * 1.44 / 1.6 = 0.27
        gYFit(9) = 1.664;  // 0.5 * 1.664 / 1.6 = 0.52
        gYFit(10) = 1.6;   // 0.25
        gChiSq = 0.0003;   // nu = 10 - 7 = 3
        gTempK = 293.15;
        gVbar = 0.73;
        gVbarB = 0.75;
        gDensity = 1.0;
    }
};

TEST_F(FitReportTest, HeaderAndHaltLines)
{
    ReportDateTimeSource() = [] { return std::string("12/12/2026, 14:05:09"); };
    WriteReportHeader(3);
    WriteHaltLines();
    ExpectLines(log, {" ", std::string(40, '='), "Model :: Monomer-Nmer-Mmer", "12/12/2026, 14:05:09", "",
                      std::string(39, '='), "** User  Terminated Fitting Process  **", std::string(39, '='), ""});
}

TEST_F(FitReportTest, OneComponentGolden)
{
    OneComponentFixture();
    const FitStatistics st = Statistics(7);
    EXPECT_EQ(st.rpmMax, 40000);
    EXPECT_EQ(st.dof, 4);
    EXPECT_NEAR(st.s2, 1e-4, 1e-18);
    // 40000^2 * 15000 * 1.319007e-10 / 293.15
    EXPECT_NEAR(st.sigmaMax, 10.798624594917278, 1e-12);
    Body(2, st);
    ExpectLines(log, {
        "",
        "       File                Baseline             Ref.Conc.          Ref.Dist.  Ext.Coeff.",
        " 1: CELL1-A                1.23E-02" PM "2.00E-03    5.00E-01" PM "5.00E-04   6.9000    1.000E+00",
        " 2: ...EFGHIJKLMNOPQRSTU  -4.50E-03" PM "0.00E+00    2.50E-01" PM "9.98E-04   7.1000    9.000E-01",
        "",
        "Buoyant MW = 15000 " PM " 100 Da",
        "MW = 55556 using the current values of vbar = 0.7300 and density = 1.00000",
        "Sigma at Max. Speed of 40000 RPM = 10.799 cm-2",
        "",
        "Stoichiometry = 2.00 " PM " 0.01",
        "",
        "Ln K = 10.000 " PM " 0.00",
        "Log10 K = 4.343 ",
        "K =  2.20E+04",
        "",
        "Calculated Loading Concentration for the fitted region:",
        "       File                [A]calc      CellType",
        " 1: CELL1-A                5.00E-01   Standard 12mm",
        " 2: ...EFGHIJKLMNOPQRSTU   3.00E-01   Six-channel epon ...",
        "",
        "Number of Iterations: 7",
        "Number of Points: 10",
        "Degrees of Freedom: 4",
        "RMS Deviation: 0.01000",
        "Number of Parameters Held Constant: 1",
        "",
        "Variance Ratio at the 95.46% confidence level:",
        "F(NDF,NDF,1-P) = 6.9986",
        "",
    });
    EXPECT_NEAR(gFRatio(0), 6.9986497358572155, 1e-9);
}

TEST_F(FitReportTest, TwoComponentGoldenWithSoftMassConservation)
{
    TwoComponentFixture();
    Body(6, Statistics(12));
    ExpectLines(log, {
        "",
        "       File                Baseline             Ref.Conc.A           Ref.Conc.B         Ref.Dist.  "
        "Ext.Coeff.A  Ext.Coeff.B",
        " 1: HET-1                  1.00E-03" PM "2.00E-03    4.00E-01" PM "4.00E-04    2.00E-01" PM
        "4.00E-04   7.0000    1.000E+00    1.500E+00",
        " 2: HET-2                  2.00E-03" PM "3.00E-03    4.00E-01" PM "0.00E+00    2.00E-01" PM
        "0.00E+00   7.0000    9.000E-01    1.200E+00",
        "",
        "Buoyant MW-A = 20000 " PM " 100 Da",
        "MW-A = 74074 using the current values of vbar-A = 0.7300 and density = 1.00000",
        "Sigma-A at Max. Speed of 40000 RPM = 14.398 cm-2",
        "Buoyant MW-B = 30000 " PM " 200 Da",
        "MW-B = 120000 using the current values of vbar-B = 0.7500 and density = 1.00000",
        "Sigma-B at Max. Speed of 40000 RPM = 21.597 cm-2",
        "",
        "Ln K1 = 12.000 " PM " 0.05",
        "Log10 K1 = 5.212 ",
        "K1 =  1.63E+05",
        "",
        "Using soft mass conservation with a tolerance of 0.2500",
        "       File                [A]input   [A]calc    [B]input   [B]calc      CellType",
        " 1: HET-1                  6.00E-01   5.70E-01   3.00E-01   2.70E-01   Standard 12mm",
        " 2: HET-2                  5.00E-01   5.20E-01   2.50E-01   2.50E-01   Standard 12mm",
        "",
        "Number of Iterations: 12",
        "Number of Points: 10",
        "Degrees of Freedom: 3",
        "RMS Deviation: 0.01000",
        "Number of Parameters Held Constant: 2",
        "",
        "Variance Ratio at the 95.46% confidence level:",
        "F(NDF,NDF,1-P) = 10.7874",
        "",
    });
}

TEST_F(FitReportTest, DisplayOptionsLeaveTheReportUnchanged)
{
    OneComponentFixture();
    Body(2, Statistics(7));
    const std::vector<std::string> first = log;
    log.clear();
    gKFormat = 2;
    gUseBuoyantMW = true;
    Body(2, Statistics(7));
    EXPECT_EQ(log, first);
}

TEST_F(FitReportTest, ColumnsOfTheRows)
{
    EXPECT_EQ(report::Position(9), " 9: ");
    EXPECT_EQ(report::Position(10), " 10: ");  // widens the row; nothing realigns
    DataSetRecord r;
    r.FileName = "ABCDEFGHIJKLMNOPQRST";  // exactly 20: shown whole
    EXPECT_EQ(report::NameColumn(r), "ABCDEFGHIJKLMNOPQRST");
    r.FileName = "  SHORT";
    EXPECT_EQ(report::NameColumn(r), "SHORT               ");
    // Names made of file names beyond Latin-1: "测" is one character of the column.
    r.FileName = "\\u27979?_2A42280.dat";
    EXPECT_EQ(report::NameColumn(r), "\\u27979?_2A42280.dat       ");  // 13 characters
    r.FileName = "\\u27979?ABCDEFGHIJKLMNOPQRST";  // 21 characters: the last 17
    EXPECT_EQ(report::NameColumn(r), "...DEFGHIJKLMNOPQRST");
    r.FileName = "\\u27979?ABCDEFGHIJKLMNOPQRS";  // 20: whole
    EXPECT_EQ(report::NameColumn(r), "\\u27979?ABCDEFGHIJKLMNOPQRS");
    r.FileName = "ABCD\\u27979?FGHIJKLMNOPQRSTU";  // 21: the last 17 begin with it
    EXPECT_EQ(report::NameColumn(r), "...\\u27979?FGHIJKLMNOPQRSTU");
    EXPECT_EQ(report::Fmt(1e-6, " 0.00E+00  "), " 1.00E-06  ");  // the default loading concentration
    EXPECT_EQ(report::FmtOr(std::nullopt, " ##0 Da"), " n/a Da");
    EXPECT_EQ(report::FmtOr(std::nullopt, " 0.00E+00;-0.00E+00"), " n/a");
}

TEST_F(FitReportTest, ValuesThatCannotBeComputedAreWrittenAsNotAvailable)
{
    TwoComponentFixture();
    gDensity = 1.0;
    gVbar = 1.0;              // 1 - vbar * density = 0
    gCovar(7, 7) = -1.0;      // a negative covariance diagonal
    gY(9) = 0.0;              // set 2's first and last signals equal: constraint value 0
    gY(10) = 0.0;
    Body(6, Statistics(12));
    const std::vector<std::string> lines = Lines(log);
    EXPECT_EQ(lines[5], "Buoyant MW-A = 20000 " PM " n/a Da");
    EXPECT_EQ(lines[6], "MW-A = n/a using the current values of vbar-A = 1.0000 and density = 1.00000");
    EXPECT_EQ(lines[19], " 2: HET-2                  5.00E-01   n/a   2.50E-01   n/a   Standard 12mm");
    EXPECT_EQ(lines.back(), "");  // the report went on to its end
    EXPECT_EQ(lines[lines.size() - 2], "F(NDF,NDF,1-P) = 10.7874");
}

TEST_F(FitReportTest, SingularFinalMatrixSaysSoInOneLineAndWritesNoErrors)
{
    OneComponentFixture();
    gCovarSingular = true;
    Body(2, Statistics(7));
    const std::vector<std::string> lines = Lines(log);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "WARNING :: The final matrix is singular: the standard errors below are not valid.");
    EXPECT_EQ(lines[4], " 1: CELL1-A                1.23E-02" PM "n/a    5.00E-01" PM "n/a   6.9000    1.000E+00");
    // The held baseline of set 2 keeps its standard error of 0.
    EXPECT_EQ(lines[5], " 2: ...EFGHIJKLMNOPQRSTU  -4.50E-03" PM "0.00E+00    2.50E-01" PM "n/a   7.1000    9.000E-01");
    EXPECT_EQ(lines[7], "Buoyant MW = 15000 " PM " n/a Da");
}

// A fit that ended degenerate or did not converge says so in one line each,
// before the table; a usual fit writes none of them.
TEST_F(FitReportTest, ADegenerateOrUnconvergedFitSaysSoInOneLineEach)
{
    struct Case {
        const char* what;
        std::function<void(FitResult&)> change;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"a usual fit", [](FitResult&) {}, {}},
        {"a constant the data do not determine", [](FitResult& f) { f.covar(7, 7) = 4e10; },
         {"WARNING :: LnK1 is not determined by the data: its standard error (2.000E+3) is more than 100 times its "
          "value (10.0000)."}},
        {"a molar mass too small to bend the signal", [](FitResult& f) { f.a(5) = 0.05; },
         {"WARNING :: The buoyant molar mass MW = 0.0500 is below what these data can determine: its exponent "
          "sigma (r^2 - r0^2)/2 spans less than 0.01 over every set."}},
        {"a fit stopped at its iteration limit",
         [](FitResult& f) {
             f.converged = false;
             f.notConvergedWhy = "LnK1 is running away (from 8.0000 to 10.0000 over the last 500 iterations)";
         },
         {"WARNING :: The fit stopped without converging after 7 iterations: LnK1 is running away (from 8.0000 to "
          "10.0000 over the last 500 iterations). Fit again from here, or hold a parameter."}},
        {"a fit stuck without a known reason",
         [](FitResult& f) { f.converged = false; },
         {"WARNING :: The fit stopped without converging after 7 iterations. Fit again from here, or hold a "
          "parameter."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneComponentFixture();
        log.clear();
        FitResult fit = FitFromSharedRecords(2);
        c.change(fit);
        WriteReportBody(FitSetupOfSelection(), fit, ComputeFitStatistics(FitSetupOfSelection(), fit, 7),
                        {gVbar, gVbarB, gDensity, gMassConsTol});
        const std::vector<std::string> lines = Lines(log);
        std::vector<std::string> warnings;
        for (const std::string& l : lines)
            if (l.rfind("WARNING", 0) == 0) warnings.push_back(l);
        EXPECT_EQ(warnings, c.warnings);
        // Before the per-set table.
        const auto table = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("File") != std::string::npos; });
        for (const std::string& w : c.warnings) EXPECT_LT(std::find(lines.begin(), lines.end(), w), table);
    }
}

// A number that a pattern would write blank, or with more digits than a
// double carries, is written in exponent form in the number's place.
TEST(ReportNumberTest, NoBlankNumbers)
{
    struct Case {
        double x;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {0.05, "### ", "5.000E-02 "},          {12345.6, "### ", "12346 "},   {0.0, "### ", "0 "},
        {0.4, " ##0 Da", " 0 Da"},             {3e-4, "#0.000 ", "0.000 "},    {1e20, "#0.000 ", "1.000E+20 "},
        {-2e16, "### ", "-2.000E+16 "},         {0.049, "#.# ", "4.900E-02 "},  {0.05, "#.# ", ".1 "},
        {1.5e-5, " 0.00E+00;-0.00E+00", " 1.50E-05"},
    };
    for (const Case& c : cases) EXPECT_EQ(report::Fmt(c.x, c.pattern), c.text) << c.x << " " << c.pattern;
    EXPECT_EQ(report::FmtOr(std::nullopt, " ##0 Da"), " n/a Da");
}

// A value written in exponent form has its standard error in exponent form
// too: "2.628E-01 ± 0 Da" hid an error of 0.00435.
TEST(ReportNumberTest, AnErrorIsWrittenInTheFormOfItsValue)
{
    struct Case {
        double x;
        std::optional<double> error;
        const char* pattern;
        const char* errorPattern;
        const char* text;
    };
    const Case cases[] = {
        {0.2628, 0.00435, "### ", " ##0 Da", "2.628E-01 " PM " 4.350E-03 Da"},
        {15000.0, 100.0, "### ", " ##0 Da", "15000 " PM " 100 Da"},
        {15000.0, 0.4, "### ", " ##0 Da", "15000 " PM " 0 Da"},
        {0.2628, std::nullopt, "### ", " ##0 Da", "2.628E-01 " PM " n/a Da"},
        {1e20, 3e18, "#0.000 ", " #0.00", "1.000E+20 " PM " 3.000E+18"},
        {1.664, 0.09, "#0.000 ", " #0.00", "1.664 " PM " 0.09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::FmtWithError(c.x, c.pattern, c.error, c.errorPattern), c.text) << c.x << " " << c.pattern;
}

TEST_F(FitReportTest, ModelLinesOfTheOtherModels)
{
    OneComponentFixture();
    gCalcLoadConc = false;
    // Model 7 with the K ratios held: the ratio sentence and one ratio line.
    Select(7, {0, 1});
    gParPerSet = 3;
    gConstrainKRatios = true;
    Vector({0, 0, std::log(0.5), std::log(0.5), std::log(0.5), std::log(0.5), 20000, 30000, 12, 0.25},
           {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 25, 0});
    gChiSq = 0.0001;  // nu = 10 - 9 = 1: the exact quantile serves
    Body(7, Statistics(5));
    std::vector<std::string> lines = Lines(log);
    const auto at = std::find(lines.begin(), lines.end(), "K1 =  1.63E+05");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "The ratios for K2/K1 has been fixed at the following value: ");
    EXPECT_EQ(*(at + 2), "K2/K1 = 0.250 ");
    EXPECT_EQ(*(at + 3), "");
    EXPECT_EQ(*(at + 4), "Number of Iterations: 5");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 17), "F(NDF,NDF,1-P) = ");

    // Model 10 writes no Sigma-B line; its stoichiometry has one form only.
    log.clear();
    Select(10, {0, 1});
    Vector({0, 0, std::log(0.5), std::log(0.5), std::log(0.5), std::log(0.5), 20000, 30000, 3, 8, 9},
           {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1}, std::vector<double>(11, 0));
    gChiSq = 0.0;
    gNumPoints = 20;
    Body(10, Statistics(5));
    lines = Lines(log);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Sigma", 0) == 0; }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stoichiometry = 3.00 " PM " 0.00"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ln Kh = 9.000 " PM " 0.00"), lines.end());

    // Model 1: the virial line.
    log.clear();
    Select(1, {0, 1});
    gParPerSet = 2;
    Vector({0, 0, std::log(0.5), std::log(0.5), 20000, 1.5e-3}, {1, 1, 1, 1, 1, 1}, std::vector<double>(6, 0));
    Body(1, Statistics(5));
    lines = Lines(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "B*M (virial coefficient) = 1.500E-03 " PM " 0.000E+00 "),
              lines.end());
}

// Every model's own lines, each form of the K ratios: the lines after the
// molar masses up to the iteration count.
TEST_F(FitReportTest, ModelLinesOfEveryModel)
{
    struct Case {
        int model;
        bool ratios;
        std::vector<double> globals;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {0, false, {15000},
         {""}},
        {1, false, {15000, 1.5e-3},
         {"", "B*M (virial coefficient) = 1.500E-03 " PM " 5.345E-04 ", ""}},
        {2, false, {15000, 2, 10},
         {"", "Stoichiometry = 2.00 " PM " 0.00", "", "Ln K = 10.000 " PM " 0.00", "Log10 K = 4.343 ",
          "K =  2.20E+04", ""}},
        {3, false, {15000, 2, 10.5, 3, 12},
         {"", "Stoichiometry N = 2.00 " PM " 0.00", "", "Ln K1 = 10.500 " PM " 0.00", "Log10 K1 = 4.560 ",
          "K1 =  3.63E+04", "", "Stoichiometry M = 3.00 " PM " 0.00", "", "Ln K2 = 12.000 " PM " 0.00",
          "Log10 K2 = 5.212 ", "K2 =  1.63E+05", ""}},
        {4, false, {15000, 2, 9.5, 0.2},
         {"", "Stoichiometry = 2.00 " PM " 0.00", "", "Ln K = 9.500 " PM " 0.00", "Log10 K = 4.126 ",
          "K =  1.34E+04", "", "Alpha = 0.200 " PM " 0.001", ""}},
        {5, false, {15000, 3, 11, 0.3},
         {"", "Stoichiometry = 3.00 " PM " 0.00", "", "Ln K = 11.000 " PM " 0.00", "Log10 K = 4.777 ",
          "K =  5.99E+04", "", "Alpha = 0.300 " PM " 0.001", ""}},
        {6, false, {20000, 30000, 12},
         {"", "Ln K1 = 12.000 " PM " 0.00", "Log10 K1 = 5.212 ", "K1 =  1.63E+05", ""}},
        {7, false, {20000, 30000, 12.5, 13},
         {"", "Ln K1 = 12.500 " PM " 0.00", "Log10 K1 = 5.429 ", "K1 =  2.68E+05", "", "Ln K2 = 13.000 " PM " 0.00",
          "Log10 K2 = 5.646 ", "K2 =  4.42E+05", ""}},
        {7, true, {20000, 30000, 12.25, 0.25},
         {"", "Ln K1 = 12.250 " PM " 0.00", "Log10 K1 = 5.320 ", "K1 =  2.09E+05",
          "The ratios for K2/K1 has been fixed at the following value: ", "K2/K1 = 0.250 ", ""}},
        {8, false, {20000, 30000, 11, 13.5, 14},
         {"", "Ln K1 = 11.000 " PM " 0.00", "Log10 K1 = 4.777 ", "K1 =  5.99E+04", "", "Ln K2 = 13.500 " PM " 0.00",
          "Log10 K2 = 5.863 ", "K2 =  7.29E+05", "", "Ln K3 = 14.000 " PM " 0.00", "Log10 K3 = 6.080 ",
          "K3 =  1.20E+06", ""}},
        {8, true, {20000, 30000, 11.5, 0.75, 0.5},
         {"", "Ln K1 = 11.500 " PM " 0.00", "Log10 K1 = 4.994 ", "K1 =  9.87E+04",
          "The ratios for K2/K1 and K3/K1 have been fixed at the following values: ", "K2/K1 = 0.750 ",
          "K3/K1 = 0.500 ", ""}},
        {9, false, {15000, 9},
         {"", "Ln Ki = 9.000 " PM " 0.00", "Log10 Ki = 3.909 ", "Ki =  8.10E+03", ""}},
        {10, false, {20000, 30000, 3, 8, 9},
         {"", "Stoichiometry = 3.00 " PM " 0.00", "", "Ln Ks = 8.000 " PM " 0.00", "Log10 Ks = 3.474 ",
          "Ks =  2.98E+03", "", "Ln Kh = 9.000 " PM " 0.00", "Log10 Kh = 3.909 ", "Kh =  8.10E+03", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + (c.ratios ? " ratios held" : ""));
        const bool two = IsTwoComponentModel(c.model);
        if (two) {
            TwoComponentFixture();
            gUseMassCons = false;
        } else {
            OneComponentFixture();
            gCalcLoadConc = false;
        }
        log.clear();
        Select(c.model, {0, 1});
        gParPerSet = two ? 3 : 2;
        gConstrainKRatios = c.ratios;
        std::vector<double> a(static_cast<std::size_t>(2 * gParPerSet), 0.01);
        a.insert(a.end(), c.globals.begin(), c.globals.end());
        Vector(a, std::vector<int>(a.size(), 1), std::vector<double>(a.size(), 0.04));
        gChiSq = 0.0001;
        gNumPoints = 20;
        Body(c.model, Statistics(5));
        const std::vector<std::string> all = Lines(log);
        const auto mass =
            std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("Buoyant MW", 0) == 0; });
        const auto from = std::find(mass, all.end(), "");
        const auto to = std::find(from, all.end(), "Number of Iterations: 5");
        EXPECT_EQ(std::vector<std::string>(from, to), c.lines);
    }
}

TEST_F(FitReportTest, ClosingLines) {
  WriteClosingLines(0.5);
  WriteClosingLines(12.345678);
  ExpectLines(log, {" ", std::string(40, '='), " ", "Fitting Time: .50 secs",
                    " ", " ", std::string(40, '='), " ",
                    "Fitting Time: 12.35 secs", " "});
}

}  // namespace
