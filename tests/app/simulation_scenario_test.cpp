// The simulation as a user reaches it: the started program's Simulation menu
// opens the window, the entries are typed, Simulate runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/startup.h"
#include "core/shared_state.h"
#include "mainwindow/frm_main.h"
#include "platform/richtext/rich_text_box.h"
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
    // A click into the box first, as a user moves from entry to entry (the
    // box left behind is checked then).
    static void Enter(QWidget* sim, const char* box, const char* text)
    {
        auto* b = sim->findChild<QLineEdit*>(box);
        ASSERT_NE(b, nullptr) << box;
        QTest::mouseClick(b, Qt::LeftButton);
        Type(sim, box, text);
    }
    // A click on the round indicator of a model's option (its caption may
    // end well before the middle of the button).
    static void ChooseModel(QWidget* sim, int model)
    {
        auto* o = sim->findChild<QRadioButton*>(QString("optSimModel_%1").arg(model));
        ASSERT_NE(o, nullptr);
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, o->height() / 2));
        ASSERT_TRUE(o->isChecked());
    }
    // The simulation window from the Simulation menu: the model chosen, the
    // entries typed in order, then Calculate.
    QWidget* Simulate(int model, std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        main->Item("mnuSimulate")->trigger();
        QWidget* sim = main->FindWindow("frmSim");
        if (!sim) return nullptr;
        ChooseModel(sim, model);
        for (const auto& [box, text] : entries) Enter(sim, box, text);
        QTest::mouseClick(sim->findChild<QPushButton*>("cmdSimulate"), Qt::LeftButton);
        return sim;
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

// A + B <> AB at 50000 rpm in a 1.3 cm column with a light B: the complex
// spans e^(sigma_AB D) = e^270 across the cell, and the run used to end in
// "Overflow" for any K. It runs, and its noise-free species hold both
// loading concentrations.
TEST_F(SimulationScenario, TwoComponentRunAtHighSpeedInALongColumn)
{
    QWidget* sim = Simulate(6, {{"txtSpeed", "50000"}, {"txtRmen", "5.9"}, {"txtRbase", "7.2"}, {"txtMWB", "35000"},
                                {"txtRMS", "0"}});
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    auto* frm = dynamic_cast<kv::FrmSim*>(sim);
    const kv::SimState& s = frm->state();
    ASSERT_EQ(s.m_NumPts, 1301);
    EXPECT_TRUE(frm->tabSim->isTabEnabled(1));
    // Line 1, the header and a line per grid point, each with its line end.
    EXPECT_EQ(frm->rtbSimulData->toPlainText().count('\n'), 1301 + 2);
    // Cell averages of total A and total B by Simpson's rule on the grid
    // (the steepest species falls by e per 4.6 grid steps: a few 1e-6).
    const double ea = s.m_ExtCoeff, eb = s.m_ExtCoeffB;
    double sumA = 0, sumB = 0;
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double w = (i == 0 || i == s.m_NumPts - 1 ? 1.0 : i % 2 ? 4.0 : 2.0) * s.m_R(i) * 0.001 / 3.0;
        const double ab = s.m_Species(i, 2) / (ea + eb);
        sumA += w * (s.m_Species(i, 0) / ea + ab);
        sumB += w * (s.m_Species(i, 1) / eb + ab);
    }
    const double half = (7.2 * 7.2 - 5.9 * 5.9) / 2.0;
    EXPECT_NEAR(sumA / half / 1e-6, 1.0, 1e-4);
    EXPECT_NEAR(sumB / half / 1e-6, 1.0, 1e-4);
}

// An ideal species of 10 M with an extinction coefficient of 1E+308: its
// signal passes the largest double from the meniscus on, and the run is
// refused with a message that names it.
TEST_F(SimulationScenario, ProfileBeyondTheDoubleRangeIsRefusedWithItsReason)
{
    dialogs.answerMsgBox(kv::mb::OK);
    QWidget* sim = Simulate(0, {{"txtSpeed", "3000"}, {"txtRmen", "5.9"}, {"txtRbase", "6.81"}, {"txtLoadC", "10"},
                                {"txtExtCoeff", "1E+308"}, {"txtRMS", "0"}});
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string text = dialogs.shown()[0].text;
    const std::string head = "Error while Simulating Data!  Error was The total signal at 5.900 cm would be ";
    const std::string tail = "E+308, above the largest number of double precision (1.8E+308).\r\nPlease try more "
                             "reasonable values for the simulation parameters.";
    EXPECT_EQ(text.substr(0, head.size()), head);
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    auto* frm = dynamic_cast<kv::FrmSim*>(sim);
    EXPECT_FALSE(frm->tabSim->isTabEnabled(1));
}

// An incompetent tetramer at 50676 rpm, M 175867, 5.9 - 6.81 cm falls by
// e^-1268 towards the meniscus, far below the doubles: the run goes on, with
// 0 written where the species is below the smallest double, and the
// incompetent tetramer holds its share of the loading concentration, alpha
// (the default 0.1) of it. It is c_l e^(k (r^2 - r_l^2)/2), k = 4 sigma, from
// its value c_l at the last grid point, whose cell mean is exact.
TEST_F(SimulationScenario, SpeciesBelowTheDoubleRangeAreWrittenAsTheirNearestDoubles)
{
    QWidget* sim = Simulate(5, {{"txtSpeed", "50676"}, {"txtRmen", "5.9"}, {"txtRbase", "6.81"}, {"txtMW", "175867"},
                                {"txtN1mer", "4"}, {"txtRMS", "0"}});
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    auto* frm = dynamic_cast<kv::FrmSim*>(sim);
    EXPECT_TRUE(frm->tabSim->isTabEnabled(1));
    const kv::SimState& s = frm->state();
    ASSERT_EQ(s.m_NumPts, 911);
    EXPECT_EQ(s.m_Species(0, 2), 0.0);
    const double k = 4.0 * s.m_SigmaA, rl = s.m_R(910), rm = 5.9, rb = 6.81;
    const double mean = s.m_Species(910, 2) *
                        (std::exp(k * (rb * rb - rl * rl) / 2.0) - std::exp(k * (rm * rm - rl * rl) / 2.0)) /
                        (k * (rb * rb - rm * rm) / 2.0);
    EXPECT_NEAR(4.0 * mean / (0.1 * 1e-6), 1.0, 1e-8);
}

}  // namespace
