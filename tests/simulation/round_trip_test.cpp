// A simulated scan, read back through the scan reader, fitted by the fitting
// engine: the fit recovers the parameters the scan was simulated with.
#include <cmath>
#include <string>

#include "core/shared_state.h"
#include "datasets/scan_file.h"
#include "engine/models.h"
#include "fit/copy_back.h"
#include "simulation/profiles.h"
#include "simulation/scan_text.h"
#include "simulation/simulate.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace kvtest {
namespace {

class RoundTrip : public SimTest {
protected:
    // One set from the file's points, reference radius rref, and the
    // parameter vector: baseline, ln c(rref) (of A, then of B for two
    // components), then the model's globals.
    void SetUpFit(int model, const kv::scan::ScanData& data, double rref, const std::vector<double>& truth,
                  const std::vector<int>& free)
    {
        using namespace kv;
        const int n = static_cast<int>(data.points.size());
        gFitModel = model;
        gNumSets = 1;
        gParPerSet = IsTwoComponentModel(model) ? 3 : 2;
        gFitSetIndex.ReDim(0, kMaxFitSets - 1);
        gLinkTo.ReDim(0, 0);
        gCellType.ReDim(0, 0);
        for (Array<double>* arr : {&gRefRadius, &gSetSpeed, &gSetExtA, &gSetExtB, &gSetRBase, &gSetRMen,
                                   &gOmegaFactor, &gLoadConcCalc})
            arr->ReDim(1, 1);
        gSetPoints.ReDim(1, 1);
        gSetPoints(1) = n;
        gTempK = s.m_Temp + s.m_KelvinOffset;
        gRefRadius(1) = rref;
        gSetExtA(1) = s.m_ExtCoeff;
        gSetExtB(1) = s.m_ExtCoeffB;
        gSetRMen(1) = s.m_Rmen;
        gSetRBase(1) = s.m_Rbase;
        const double omega = s.m_Speed * 0.10471976;
        gOmegaFactor(1) = omega * omega / (gTempK * s.m_GasConst);
        gVbar = s.m_Vbar;
        gDensity = s.m_Density;
        gNumPoints = n;
        for (Array<double>* arr : {&gX, &gY, &gYFit, &gXi, &gCellFactor}) arr->ReDim(1, n);
        gPointSet.ReDim(1, n);
        gNoPlot.ReDim(1, n);
        for (int i = 1; i <= n; ++i) {
            const kv::scan::DataLine& p = data.points[static_cast<std::size_t>(i - 1)];
            gX(i) = p.v;
            gY(i) = p.signal;
            gXi(i) = (p.v * p.v - rref * rref) / 2.0;
            gPointSet(i) = 1;
            gNoPlot(i) = 0;
            gCellFactor(i) = 1.0;
        }
        gMA = static_cast<int>(truth.size());
        gA.ReDim(1, gMA);
        gIA.ReDim(1, gMA);
        gCovar.ReDim(1, gMA, 1, gMA);
        for (int l = 1; l <= gMA; ++l) {
            gIA(l) = free[static_cast<std::size_t>(l - 1)];
            const double t = truth[static_cast<std::size_t>(l - 1)];
            gA(l) = gIA(l) == 0 ? t : l == 1 ? 0.003 : t + 0.03 * std::fabs(t);  // a start off the truth
        }
    }

    // Fits and checks every free parameter against its truth within three
    // standard errors, sqrt(covar(l,l) chi^2/(points - free parameters)).
    void FitAndCompare(const std::vector<double>& truth)
    {
        kv::RunSimpleFit(1e-10, 300);
        int nfree = 0;
        for (int l = 1; l <= kv::gMA; ++l) nfree += kv::gIA(l) != 0;
        const double scale = kv::gChiSq / (kv::gNumPoints - nfree);
        // The noise level comes back as the residual spread.
        EXPECT_NEAR(std::sqrt(scale), s.m_RMS, 0.15 * s.m_RMS);
        for (int l = 1; l <= kv::gMA; ++l) {
            if (kv::gIA(l) == 0) continue;
            const double se = std::sqrt(kv::gCovar(l, l) * scale);
            EXPECT_NEAR(kv::gA(l), truth[static_cast<std::size_t>(l - 1)], 3 * se) << "parameter " << l;
        }
    }

    kv::scan::ScanData Load(int model, std::uint32_t seed)
    {
        kv::MersenneUniform rng(seed);
        const std::string text = kv::Simulate(s, model, kv::SimEntryTexts(), rng);
        kv::scan::ScanData data;
        EXPECT_TRUE(kv::scan::parse(text, kv::scan::Window{5.8f, 7.2f}, data).ok());
        return data;
    }

    double Mb() const { return s.m_MW * (1.0 - s.m_Vbar * s.m_Density); }
    double MbB() const { return s.m_MWB * (1.0 - s.m_VbarB * s.m_Density); }
};

TEST_F(RoundTrip, IdealScanFitsBackToItsMassAndConcentration)
{
    s.m_RMS = 0.005;
    const kv::scan::ScanData data = Load(0, 101);
    const std::vector<double> truth = {0.0, std::log(s.m_C0), Mb()};
    SetUpFit(0, data, s.m_Rmen, truth, {1, 1, 1});
    FitAndCompare(truth);
}

TEST_F(RoundTrip, NoiseFreeScanIsTheFittersModelAtItsParameters)
{
    // For every model the fitter has in the same form, the noise-free scan
    // read back (6 significant digits) is the fitter's model evaluated at the
    // simulation's parameters: same reference radius, same units of c and K,
    // same profile equations. (The nonideal fit puts each point's measured
    // signal into its own nonideality term, so its curve follows the noise;
    // this test is the check of that profile.)
    s.m_RMS = 0;
    s.m_NonId = 20;
    s.m_N1mer = 3;
    s.m_N2mer = 5;
    s.m_MWB = 40000;
    s.m_ExtCoeffB = 100000;
    s.m_LoadC = 4e-6;
    s.m_LoadCB = 2e-6;
    Derive();
    const double lnK1 = 12.0, lnK2 = 11.0, lnK3 = 10.0;
    kv::gSimK1 = std::exp(lnK1);
    kv::gSimK2 = std::exp(lnK2);
    kv::gSimK3 = std::exp(lnK3);
    for (int model : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE("model " + std::to_string(model));
        s.m_Alpha = 0.2;
        const kv::scan::ScanData data = Load(model, 1);
        const double n = s.m_N1mer, m = s.m_N2mer;
        std::vector<double> truth;
        double rref = s.m_R(200);
        switch (model) {
        case 0: truth = {0, std::log(s.m_C0), Mb()}, rref = s.m_Rmen; break;
        case 1: truth = {0, std::log(s.m_Conc(0)), Mb(), 20}, rref = s.m_Rmen; break;
        case 2: truth = {0, std::log(s.m_Species(200, 0)), Mb(), n, lnK1}; break;
        case 3: truth = {0, std::log(s.m_Species(200, 0)), Mb(), n, lnK1, m, lnK2}; break;
        case 4:
        case 5: truth = {0, std::log(s.m_Species(200, 0)), Mb(), n, lnK1, 0.2}; break;
        case 9: {
            // The meniscus monomer x0 from the meniscus total C0 = x0/(1 - K x0)^2.
            const double k = kv::gSimK1, c0 = s.m_Conc(0), b = 2 * k * c0 + 1;
            const double x0 = (b - std::sqrt(b * b - 4 * k * k * c0 * c0)) / (2 * k * k * c0);
            truth = {0, std::log(x0), Mb(), lnK1}, rref = s.m_Rmen;
            break;
        }
        default: {
            truth = {0, s.m_ParamCT(1), s.m_ParamCT(2), Mb(), MbB()};
            if (model == 10) truth.insert(truth.end(), {n, lnK1, lnK2});
            else truth.insert(truth.end(), {lnK1, lnK2, lnK3});
            if (model == 6) truth.resize(6);
            if (model == 7) truth.resize(7);
        }
        }
        SetUpFit(model, data, rref, truth, std::vector<int>(truth.size(), 1));
        kv::Array<double> a(1, kv::gMA);
        for (int l = 1; l <= kv::gMA; ++l) a(l) = truth[static_cast<std::size_t>(l - 1)];
        const kv::FitProblem problem = kv::FitProblemFromSharedState(model);
        for (long i = 1; i <= kv::gNumPoints; ++i)
            ASSERT_NEAR(kv::ModelValue(problem, i, a) / kv::gY(i), 1.0, 2e-5) << "point " << i;
    }
}

TEST_F(RoundTrip, MonomerDimerScanFitsBackToItsConstant)
{
    s.m_RMS = 0.005;
    s.m_LoadC = 3e-6;
    const kv::scan::ScanData data = Load(2, 103);
    // Reference radius: grid point 200; N held at 2.
    const std::vector<double> truth = {0.0, std::log(s.m_Species(200, 0)), Mb(), 2.0, 12.0};
    SetUpFit(2, data, s.m_R(200), truth, {1, 1, 1, 0, 1});
    FitAndCompare(truth);
}

}  // namespace
}  // namespace kvtest
