// The simulation as a user reaches it: the started program's Simulation menu
// opens the window, the entries are typed, Simulate runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>

#include "app/startup.h"
#include "core/shared_state.h"
#include "mainwindow/frm_main.h"
#include "simulation/ui/frm_sim.h"
#include "tests/support/kv_test.h"

namespace {

class SimulationScenario : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kvtest::ForgetSettings();  // a first start, whatever the tests before saved
        const std::string folder = kvtest::MakeTempDir();
        kvtest::WriteFileText(folder + "/channels.txt", kvtest::ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
        kv::StartupOptions o;
        o.programFolder = folder;
        main = kv::Startup(o);
    }
    void TearDown() override
    {
        dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
        main->close();
        main.reset();
        KvTest::TearDown();
    }
    static void Type(QWidget* sim, const char* box, const char* text)
    {
        auto* b = sim->findChild<QLineEdit*>(box);
        ASSERT_NE(b, nullptr) << box;
        b->selectAll();
        QTest::keyClicks(b, text);
    }
    std::unique_ptr<kv::frmMain> main;
};

TEST_F(SimulationScenario, IsodesmicRunNearThePoleHoldsItsLoadingConcentration)
{
    // ln K = 18 at the defaults needs K x within half a percent of 1 at the
    // base; the run finds it (independent value: meniscus monomer 3.987e-10 M).
    main->Item("mnuSimulate")->trigger();
    QWidget* sim = main->FindWindow("frmSim");
    ASSERT_NE(sim, nullptr);
    QTest::mouseClick(sim->findChild<QRadioButton*>("optSimModel_9"), Qt::LeftButton);
    Type(sim, "txtLnK1", "18");
    Type(sim, "txtRMS", "0");
    QTest::mouseClick(sim->findChild<QPushButton*>("cmdSimulate"), Qt::LeftButton);
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    const kv::SimState& s = dynamic_cast<kv::FrmSim*>(sim)->state();
    ASSERT_EQ(s.m_NumPts, 301);
    // Meniscus monomer x0 from the meniscus total C0 = x0/(1 - K x0)^2.
    const double kc = std::exp(18.0) * s.m_Conc(0);
    const double x0 = 2.0 * s.m_Conc(0) / (2.0 * kc + 1.0 + std::sqrt(4.0 * kc + 1.0));
    EXPECT_NEAR(x0 / 3.987e-10, 1.0, 2e-4);
}

}  // namespace
