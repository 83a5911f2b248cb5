// The whole road: a scan simulated with known parameters, read back by the
// scan reader into a data set, set up and fitted by the fit command, gives
// back the parameters within their standard errors.
#include <cmath>
#include <string>

#include "core/shared_state.h"
#include "datasets/scan_file.h"
#include "datapresenter/fit_commands.h"
#include "simulation/scan_text.h"
#include "simulation/simulate.h"
#include "simulation/uniform_source.h"
#include "tests/fit/fit_fixture.h"
#include "fit/last_fit.h"

namespace kvtest {
namespace {

class SimulateAndFit : public fittest::FitTest {
protected:
    // Simulates the model with noise at the window's defaults and 20000 rpm,
    // reads the file back and loads it as a data set whose reference radius
    // is rref; the starting values are off the truth.
    void LoadSimulated(int model, double rref, double refConcStart)
    {
        s.m_Speed = 20000;
        s.m_RMS = 0.005;
        s.m_LoadC = 3e-6;
        s.m_NumPts = kv::SimGridPoints(s.m_Rmen, s.m_Rbase, s.m_Dr);
        s.m_SigmaA = kv::ReducedMolecularWeight(s, s.m_MW, s.m_Vbar);
        s.m_Header = kv::SimHeaderLine(false, 280, s.m_Temp, s.m_Speed);
        kv::gSimK1 = std::exp(12.0);
        kv::MersenneUniform rng(2026);
        const std::string text = kv::Simulate(s, model, kv::SimEntryTexts(), rng);
        kv::scan::ScanData data;
        ASSERT_TRUE(kv::scan::parse(text, kv::scan::Window{5.8f, 7.2f}, data).ok());
        const kv::scan::HeaderFields h = kv::scan::ReadHeaderFields(data.header.str(), kv::scan::FileKind::Scan);
        fittest::RawSet set;
        set.name = "SIM";
        for (const kv::scan::DataLine& p : data.points) {
            set.radius.push_back(p.v);
            set.signal.push_back(p.signal);
        }
        set.rpm = h.runSpeed;
        set.temperature = h.temperature;
        set.refRadius = rref;
        set.refConc = refConcStart;
        set.ext = s.m_ExtCoeff;
        AddSet(set);
        kv::gVbar = s.m_Vbar;
        kv::gDensity = s.m_Density;
        window.model = model;
        ASSERT_TRUE(kv::SetupFitSelection());
        window.TickRows(1);
    }
    double StdErrOf(int m) const
    {
        int p = 0;
        for (int l = 1; l <= kv::gMA; ++l) p += kv::gIA(l) != 0;
        const kv::FitResult& fit = kv::TheLastFit()->fit;
        return std::sqrt(fit.chiSq / (kv::gNumPoints - p) * fit.covar(m, m));
    }
    // Buoyant molar mass of the simulation.
    double Mb() const { return s.m_MW * (1.0 - s.m_Vbar * s.m_Density); }

    kv::SimState s;
};

TEST_F(SimulateAndFit, IdealScanFitsBackToItsMassAndMeniscusConcentration)
{
    LoadSimulated(0, s.m_Rmen, 1e-6);
    kv::gFitParams.MWB = 15000;
    window.globalBoxes = {{kv::GlobalBox::MWB, 1}};
    kv::cmdFitMe_Click();
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    // Offset, ln c(meniscus), Mb.
    ASSERT_EQ(kv::gMA, 3);
    EXPECT_LT(std::fabs(kv::gA(1)), 3 * StdErrOf(1)) << kv::gA(1);
    EXPECT_LT(std::fabs(kv::gA(2) - std::log(s.m_C0)), 3 * StdErrOf(2)) << kv::gA(2);
    EXPECT_LT(std::fabs(kv::gA(3) - Mb()), 3 * StdErrOf(3)) << kv::gA(3) << " +- " << StdErrOf(3);
    EXPECT_NEAR(std::sqrt(kv::TheLastFit()->fit.chiSq / (kv::gNumPoints - 3)), s.m_RMS, 0.15 * s.m_RMS);
}

TEST_F(SimulateAndFit, MonomerDimerScanFitsBackToItsConstant)
{
    // The monomer concentration is solved at grid point 200 of 301.
    LoadSimulated(2, 6.35 + 0.2, 1e-6);
    const double c1 = s.m_Species(200, 0);
    kv::gFitParams.MWB = 15000;
    kv::gFitParams.N1mer = 2;
    kv::gFitParams.LnK1 = 11;
    window.globalBoxes = {{kv::GlobalBox::MWB, 1}, {kv::GlobalBox::LnK1, 1}};
    kv::cmdFitMe_Click();
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    // Offset, ln c(ref), Mb, N (held), ln K.
    ASSERT_EQ(kv::gMA, 5);
    EXPECT_EQ(kv::gA(4), 2.0);
    EXPECT_LT(std::fabs(kv::gA(2) - std::log(c1)), 3 * StdErrOf(2)) << kv::gA(2);
    EXPECT_LT(std::fabs(kv::gA(3) - Mb()), 3 * StdErrOf(3)) << kv::gA(3) << " +- " << StdErrOf(3);
    EXPECT_LT(std::fabs(kv::gA(5) - 12.0), 3 * StdErrOf(5)) << kv::gA(5) << " +- " << StdErrOf(5);
}

}  // namespace
}  // namespace kvtest
