// The simulation window: controls and defaults, entry checks, the model
// panel, a run, the plots and the saved scan file read back by the scan reader.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>

#include "core/path_text.h"
#include "core/format.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datasets/scan_file.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"
#include "platform/richtext/rich_text_box.h"
#include "simulation/ui/frm_sim.h"
#include "tests/support/kv_test.h"

namespace kvtest {
namespace {

using kv::FrmSim;

class SimWindow : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        EnsureApp();
    }
    std::unique_ptr<FrmSim> Open(int kFormat = 0)
    {
        kv::gKFormat = kFormat;
        return std::make_unique<FrmSim>(nullptr, 7u);
    }
    static std::string Text(const QLineEdit* b) { return b->text().toStdString(); }
    static QLineEdit* Box(FrmSim& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    // Types text into a box and runs its check; returns the cancel flag.
    static bool Enter(FrmSim& w, const std::string& box, const std::string& text)
    {
        using H = void (FrmSim::*)(bool&);
        static const std::pair<const char*, H> handlers[] = {
            {"txtAlpha", &FrmSim::txtAlpha_Validate},   {"txtDensity", &FrmSim::txtDensity_Validate},
            {"txtMW", &FrmSim::txtMW_Validate},         {"txtLoadC", &FrmSim::txtLoadC_Validate},
            {"txtSpeed", &FrmSim::txtSpeed_Validate},   {"txtTemp", &FrmSim::txtTemp_Validate},
            {"txtVbar", &FrmSim::txtVbar_Validate},     {"txtRmen", &FrmSim::txtRmen_Validate},
            {"txtRbase", &FrmSim::txtRbase_Validate},   {"txtWaveL", &FrmSim::txtWaveL_Validate},
            {"txtLnK1", &FrmSim::txtLnK1_Validate},     {"txtLnK2", &FrmSim::txtLnK2_Validate},
            {"txtN1mer", &FrmSim::txtN1mer_Validate},   {"txtN2mer", &FrmSim::txtN2mer_Validate},
            {"txtRMS", &FrmSim::txtRMS_Validate},       {"txtNonId", &FrmSim::txtNonId_Validate},
        };
        Box(w, box.c_str())->setText(QString::fromStdString(text));
        bool cancel = false;
        for (const auto& [name, h] : handlers)
            if (box == name) (w.*h)(cancel);
        return cancel;
    }
    void Run(FrmSim& w, int model)
    {
        w.optSimModel[static_cast<std::size_t>(model)]->setChecked(true);
        QTest::mouseClick(w.cmdSimulate, Qt::LeftButton);
    }
};

TEST_F(SimWindow, ControlsAndDefaults)
{
    auto w = Open();
    EXPECT_EQ(w->objectName(), "frmSim");
    EXPECT_EQ(w->windowTitle(), "Simulation");
    struct Def {
        const char* box;
        const char* label;
        const char* caption;
        const char* text;
        bool shown;
    };
    const Def defs[] = {
        {"txtMW", "lblMW", "molecular weight", "60000", true},
        {"txtLoadC", "lblLoadC", "loading conc.", "1.00E-06", true},
        {"txtVbar", "lblVbar", "vbar", "0.730", true},
        {"txtExtCoeff", "lblExtCoeff", "extinction coeff.", "197400", true},
        {"txtSpeed", "lblSpeed", "speed", "16000", true},
        {"txtTemp", "lblTemp", "temperature", "20", true},
        {"txtDensity", "lblDensity", "density", "1.000", true},
        {"txtRmen", "lblRmen", "R(meniscus)", "6.350", true},
        {"txtRbase", "lblRbase", "R(base)", "6.650", true},
        {"txtN1mer", "lblN1mer", "N-mer", "2", false},
        {"txtNonId", "lblNonId", "B*M", "0.01", false},
        {"txtLnK1", "lblLnK1", "LnK1", "12.0000", false},
        {"txtN2mer", "lblN2mer", "M-mer", "3", false},
        {"txtAlpha", "lblAlpha", "\xce\xb1", "0.10", false},
        {"txtLnK2", "lblLnK2", "LnK2", "12.0000", false},
        {"txtRMS", "lblRMS", "rms noise", "0.01", true},
        {"txtMWB", "lblMWB", "MW B", "60000", false},
        {"txtLoadCB", "lblLoadCB", "C(load) B", "1.00E-06", false},
        {"txtVbarB", "lblVbarB", "vbar B", "0.730", false},
        {"txtExtCoeffB", "lblExtCoeffB", "ext. coeff. B", "197400", false},
        {"txtLnK3", "lblLnK3", "LnK3", "12.0000", false},
    };
    for (const Def& d : defs) {
        QLineEdit* b = Box(*w, d.box);
        QLabel* l = w->findChild<QLabel*>(d.label);
        ASSERT_TRUE(b && l) << d.box;
        EXPECT_EQ(Text(b), d.text) << d.box;
        EXPECT_EQ(l->text().toStdString(), d.caption) << d.label;
        EXPECT_EQ(!b->isHidden(), d.shown) << d.box;
        EXPECT_EQ(!l->isHidden(), d.shown) << d.label;
    }
    EXPECT_EQ(Box(*w, "txtMW")->toolTip(), "molecular weight (daltons)");
    EXPECT_EQ(Box(*w, "txtLnK1")->toolTip(), "natural log of K1");
    EXPECT_EQ(Box(*w, "txtRmen")->maxLength(), 5);
    EXPECT_EQ(Box(*w, "txtWaveL")->maxLength(), 3);
    EXPECT_EQ(Text(Box(*w, "txtWaveL")), "280");
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(w->findChild<QRadioButton*>(QString("optSimModel_%1").arg(i)), w->optSimModel[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(w->optSimModel[0]->isChecked());
    EXPECT_EQ(w->optSimModel[10]->text(), "nA<>An+B<>AnB");
    EXPECT_TRUE(w->optSaveAs[0]->isChecked());
    EXPECT_EQ(w->findChild<QPushButton*>("cmdSimulate")->text(), "Calculate");
    EXPECT_EQ(w->findChild<QPushButton*>("cmdSaveSimData")->text(), "OK");
    EXPECT_TRUE(w->optGraphType[0]->isChecked());
    EXPECT_FALSE(w->optGraphType[2]->isEnabledTo(w->frmGraphType));
    EXPECT_TRUE(w->optGraphType[3]->isHidden());
    EXPECT_EQ(w->tabSim->tabText(0), "Input");
    EXPECT_FALSE(w->tabSim->isTabEnabled(1));
    EXPECT_FALSE(w->tabSim->isTabEnabled(2));
    EXPECT_EQ(kv::gSimHwnd, w.get());
    const kv::SimState& s = w->state();
    EXPECT_EQ(s.m_Header, "P 8 20.0 20000 0099999 1.0000E12 675 21");
    EXPECT_EQ(s.m_MW, 60000);
    EXPECT_EQ(s.m_LoadC, 1e-6);
    EXPECT_EQ(s.m_Rmen, 6.35);
    EXPECT_EQ(s.m_N2mer, 3);
    EXPECT_EQ(s.m_WaveL, 280);
    EXPECT_EQ(kv::gSimK1, std::exp(12.0));
    EXPECT_EQ(kv::gSimK3, std::exp(12.0));
    const kv::chart::ChartModel& cm = w->teeSimul->model();
    EXPECT_EQ(cm.series.size(), 6u);
    EXPECT_EQ(cm.bottom.title, "radius (cm)");
    EXPECT_EQ(cm.left.labelFormat, "#,##0.0##");
    EXPECT_TRUE(cm.zoomEnabled);
}

TEST_F(SimWindow, NormalWindowKeepsItsMinimumSize)
{
    auto w = Open();
    const QSize min(qRound(9000.0 * w->logicalDpiX() / 1440.0), qRound(6300.0 * w->logicalDpiY() / 1440.0));
    w->resize(min.width() * 8 / 9, min.height() * 60 / 63);
    EXPECT_EQ(w->size(), min);
    w->resize(min);
    EXPECT_EQ(w->size(), min);
}

TEST_F(SimWindow, KBoxesFollowTheDisplayForm)
{
    struct Case {
        int format;
        const char* label;
        std::string text;
        const char* tip;
    };
    const Case cases[] = {
        {0, "LnK1", "12.0000", "natural log of K1"},
        {1, "LogK1", "5.2115", "Base 10 log of K1"},
        {2, "K1", kv::FormatForDisplay(std::exp(12.0)), "K1"},
    };
    for (const Case& c : cases) {
        auto w = Open(c.format);
        EXPECT_EQ(w->lblLnK1->text().toStdString(), c.label);
        EXPECT_EQ(Text(w->txtLnK1), c.text);
        EXPECT_EQ(Text(w->txtLnK3), c.text);
        EXPECT_EQ(w->txtLnK1->toolTip().toStdString(), c.tip);
        EXPECT_EQ(kv::gSimK2, std::exp(12.0));
    }
}

TEST_F(SimWindow, EntryChecks)
{
    const std::string alpha = "The weight fraction of an incompetent species should be a positive fraction less than 1.";
    const std::string mw = "100 <= Molecular Weight <= 50,000,000.";
    const std::string rmen = "The value of R(meniscus) should lie between 5.8 and 7.2, and be < R(base).";
    const std::string rbase = "The value of R(base) should lie between 5.8 and 7.2, and be > R(meniscus).";
    const std::string wave = "The wavelength for an absorbance scan should be between 190 and 600 nm.";
    struct Case {
        const char* box;
        const char* text;
        std::string message;  // empty: accepted
        const char* shown;    // the box afterwards
    };
    const Case cases[] = {
        {"txtAlpha", "0", "", "0.0000"},
        {"txtAlpha", "1", alpha, "0.1000"},
        {"txtAlpha", "0.9999999", "", "0.9999999"},
        {"txtAlpha", "-0.1", alpha, "0.1000"},
        {"txtDensity", "0.5", "Invalid value entered for the density", "1.0000"},
        {"txtDensity", "2", "Invalid value entered for the density", "1.0000"},
        {"txtDensity", "0.5001", "", "0.5001"},
        {"txtDensity", "1.9999", "", "1.9999"},
        {"txtMW", "100", "", "1.000E+2"},
        {"txtMW", "50000000", "", "5.000E+7"},
        {"txtMW", "99.99", mw, "6.000E+4"},
        {"txtMW", "50000001", mw, "6.000E+4"},
        // Digits grouped: refused, and the message says how numbers are written.
        {"txtMW", "60,000", mw + "\r\n\r\n" + kv::kDecimalPointHint, "6.000E+4"},
        // Shown exactly when the four-digit form would change the value.
        {"txtMW", "61234", "", "61234"},
        {"txtLoadC", "0", "Loading concentration must be > 0.", "1.000E-6"},
        {"txtLoadC", "1E-12", "", "1.000E-12"},
        {"txtSpeed", "1000", "", "1.000E+3"},
        {"txtSpeed", "60000", "", "6.000E+4"},
        {"txtTemp", "0", "", "0.0000"},
        {"txtTemp", "40", "", "40.0000"},
        {"txtVbar", "0.3", "", "0.3000"},
        {"txtVbar", "0.9", "", "0.9000"},
        {"txtRmen", "6.65", rmen, "6.350"},
        {"txtRmen", "6.5x", rmen, "6.350"},
        {"txtRmen", "5.8", "", "5.800"},
        {"txtRbase", "6.35", rbase, "6.650"},
        {"txtRbase", "7.2", "", "7.200"},
        {"txtRMS", "1", "The RMS must be => 0, and realistically < 1.", "1.000E-2"},
        {"txtNonId", "-1", "The value of B*M (nonideality) should be => 0.", "1.000E-2"},
        {"txtWaveL", "190", "", "190"},
        {"txtWaveL", "600", "", "600"},
        {"txtWaveL", "189", wave, "280"},
        {"txtWaveL", "601", wave, "280"},
        {"txtLnK1", "abc", "Illegal Value Entered", "12.0000"},
        {"txtN1mer", "2.5", "N-mer must be an integer => 2.", "2.5"},
        {"txtN1mer", "1", "N-mer must be an integer => 2.", "1"},
        {"txtN1mer", "3", "N-mer must be different from M-mer.", "3"},
        {"txtN1mer", "x", "N-mer must be an integer => 2, and N-mer <> M-mer.", "2"},
        {"txtN2mer", "x", "M-mer must be an integer => 2, and M-mer <> N-mer.", "3"},
        {"txtN2mer", "2", "M-mer must be different from N-mer.", "2"},
        {"txtN2mer", "5", "", "5"},
    };
    for (const Case& c : cases) {
        auto w = Open();
        if (!c.message.empty()) dialogs.answerMsgBox(kv::mb::OK);
        const std::size_t before = dialogs.shown().size();
        EXPECT_EQ(Enter(*w, c.box, c.text), !c.message.empty()) << c.box << " " << c.text;
        EXPECT_EQ(Text(Box(*w, c.box)), c.shown) << c.box << " " << c.text;
        if (!c.message.empty()) {
            ASSERT_EQ(dialogs.shown().size(), before + 1) << c.box << " " << c.text;
            const ShownDialog& d = dialogs.shown().back();
            EXPECT_EQ(d.text, c.message);
            EXPECT_EQ(d.title, "Parameter Entry Error");
            EXPECT_EQ(d.style, kv::mb::OKOnly | kv::mb::Exclamation);
        } else {
            EXPECT_EQ(dialogs.shown().size(), before) << c.box << " " << c.text;
        }
    }
}

TEST_F(SimWindow, AcceptedEntriesFillTheState)
{
    auto w = Open(1);
    EXPECT_FALSE(Enter(*w, "txtLnK1", "3"));
    EXPECT_NEAR(kv::gSimK1, 1000.0, 1e-9);
    EXPECT_FALSE(Enter(*w, "txtMW", "61234"));
    EXPECT_EQ(w->state().m_MW, 61234);
    EXPECT_FALSE(Enter(*w, "txtWaveL", "250"));
    EXPECT_EQ(w->state().m_WaveL, 250);
    // Under monomer - N-mer an N equal to M is taken and M moves up.
    w->optSimModel[2]->setChecked(true);
    EXPECT_FALSE(Enter(*w, "txtN1mer", "3"));
    EXPECT_EQ(w->state().m_N1mer, 3);
    EXPECT_EQ(w->state().m_N2mer, 4);
    EXPECT_EQ(Text(w->txtN2mer), "4");
}

TEST_F(SimWindow, ARefusedEntryHoldsTheFocusAndStopsCalculate)
{
    auto w = Open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->txtMW->setFocus();
    QTest::qWait(10);
    w->txtMW->setText("5");
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w->cmdSimulate, Qt::LeftButton);
    QTest::qWait(10);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "100 <= Molecular Weight <= 50,000,000.");
    EXPECT_FALSE(w->tabSim->isTabEnabled(1));
    EXPECT_EQ(QApplication::focusWidget(), w->txtMW);
    // The refusal put the stored value back, so the next click runs with it.
    EXPECT_EQ(Text(w->txtMW), "6.000E+4");
    QTest::mouseClick(w->cmdSimulate, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(w->tabSim->isTabEnabled(1));
    EXPECT_EQ(w->state().m_MW, 60000);
}

TEST_F(SimWindow, ARefusedEntryKeepsItsTab)
{
    auto w = Open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Run(*w, 0);
    ASSERT_TRUE(w->tabSim->isTabEnabled(1));
    w->txtSpeed->setFocus();
    QTest::qWait(10);
    w->txtSpeed->setText("999");
    dialogs.answerMsgBox(kv::mb::OK);
    QTabBar* bar = w->tabSim->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::qWait(10);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "The Speed must be between 1000 and 60000 rpm.");
    EXPECT_EQ(w->tabSim->currentIndex(), 0);
    EXPECT_EQ(kv::help::ContextAt(w->tabSim), 5010);
    // Once the entry is good the tab changes.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QTest::qWait(10);
    EXPECT_EQ(w->tabSim->currentIndex(), 2);
    EXPECT_EQ(kv::help::ContextAt(w->tabSim), 5030);
    EXPECT_EQ(kv::help::ContextAt(w->teeSimul), 5030);
}

TEST_F(SimWindow, ModelPanel)
{
    auto w = Open(1);
    w->optSimModel[10]->setChecked(true);
    EXPECT_EQ(w->lblLnK1->text(), "LogKs");
    EXPECT_EQ(w->lblLnK2->text(), "LogKh");
    EXPECT_EQ(w->lblLnK3->text(), "LogK3");
    EXPECT_EQ(w->txtLnK1->toolTip(), "Base 10 log of Kself-assoc.");
    EXPECT_EQ(w->lblMW->text(), "MW A");
    EXPECT_EQ(w->lblExtCoeff->text(), "ext. coeff. A");
    for (QLineEdit* b : {w->txtN1mer, w->txtLnK1, w->txtLnK2, w->txtMWB, w->txtLoadCB, w->txtVbarB, w->txtExtCoeffB})
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
    for (QLineEdit* b : {w->txtNonId, w->txtN2mer, w->txtAlpha, w->txtLnK3}) EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(w->optGraphType[1]->isEnabledTo(w->frmGraphType));
    EXPECT_TRUE(w->optGraphType[2]->isEnabledTo(w->frmGraphType));
    EXPECT_FALSE(w->optGraphType[3]->isEnabledTo(w->frmGraphType));

    w->optSimModel[6]->setChecked(true);
    w->optSimModel[0]->setChecked(true);
    EXPECT_EQ(w->lblMW->text(), "molecular weight");
    EXPECT_EQ(w->lblLoadC->text(), "loading conc.");
    EXPECT_EQ(w->lblVbar->text(), "vbar");
    EXPECT_EQ(w->lblExtCoeff->text(), "extinction coeff.");
    for (QLineEdit* b : {w->txtN1mer, w->txtNonId, w->txtN2mer, w->txtAlpha, w->txtLnK1, w->txtLnK2, w->txtLnK3,
                         w->txtMWB, w->txtLoadCB, w->txtVbarB, w->txtExtCoeffB})
        EXPECT_TRUE(b->isHidden());

    kv::gKFormat = 2;
    w->optSimModel[9]->setChecked(true);
    EXPECT_EQ(w->lblLnK1->text(), "Ki");
    EXPECT_EQ(Text(w->txtLnK1), kv::FormatForDisplay(kv::gSimK1));
    EXPECT_EQ(w->txtLnK1->toolTip(), "Kisodesmic");
    EXPECT_TRUE(w->optGraphType[1]->isEnabledTo(w->frmGraphType));
    EXPECT_FALSE(w->optGraphType[2]->isEnabledTo(w->frmGraphType));

    // Another model withdraws the result tabs until the next run.
    Run(*w, 9);
    EXPECT_TRUE(w->tabSim->isTabEnabled(2));
    w->optSimModel[2]->setChecked(true);
    w->optSimModel[9]->setChecked(true);
    EXPECT_FALSE(w->tabSim->isTabEnabled(1));
    EXPECT_FALSE(w->tabSim->isTabEnabled(2));
}

TEST_F(SimWindow, RunFillsTextAndPlots)
{
    auto w = Open();
    w->txtTemp->setText("4.5");
    w->txtSpeed->setText("1000");
    Run(*w, 0);
    ASSERT_TRUE(w->tabSim->isTabEnabled(1));
    EXPECT_TRUE(w->tabSim->isTabEnabled(2));
    const kv::SimState& s = w->state();
    EXPECT_EQ(s.m_NumPts, 301);
    EXPECT_EQ(s.m_Header, "P 8 04.5 01000 0099999 1.0000E12 675 21");
    const QStringList lines = w->rtbSimulData->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 303);
    EXPECT_EQ(lines[0].toStdString(), "KV:Ideal : MW(A)=60000, C(A)=1.00E-06, v(A)=0.730, E(A)=197400, dens=1.000");
    EXPECT_EQ(lines[1].toStdString(), s.m_Header);
    EXPECT_EQ(lines[2].size(), 40);
    ASSERT_EQ(w->teeSimul->PointCount(0), 301);
    EXPECT_EQ(w->teeSimul->PointX(0, 0), s.m_R(0));
    EXPECT_EQ(w->teeSimul->PointY(0, 300), s.m_Signal(300));

    // "Total Conc." replots the concentration.
    w->optGraphType[1]->setChecked(true);
    EXPECT_EQ(w->teeSimul->PointY(0, 10), s.m_Conc(10));
    EXPECT_EQ(w->teeSimul->model().left.title, "concentration");

    // A K box that is not a number ends the run in its message.
    w->optSimModel[2]->setChecked(true);
    w->txtLnK1->setText("abc");
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w->cmdSimulate, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "Error while Simulating Data!  Error was Type mismatch\r\nPlease try more reasonable values for the "
              "simulation parameters.");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Critical);
    EXPECT_FALSE(w->tabSim->isTabEnabled(1));
}

TEST_F(SimWindow, SpeciesPlots)
{
    struct Case {
        int model;
        std::vector<std::string> titles;  // of the active series
    };
    const Case cases[] = {
        {2, {"total", "monomer", "n-mer"}},
        {3, {"total", "monomer", "n-mer", "m-mer"}},
        {4, {"total", "monomer", "n-mer", "inc.monomer"}},
        {8, {"total", "A", "B", "AB", "AB2", "AB3"}},
        {10, {"total", "A", "B", "An", "AnB"}},
    };
    for (const Case& c : cases) {
        auto w = Open();
        Run(*w, c.model);
        ASSERT_TRUE(w->tabSim->isTabEnabled(2)) << c.model;
        const std::string formatBefore = w->teeSimul->model().left.labelFormat;
        w->optGraphType[2]->setChecked(true);
        const kv::chart::ChartModel& cm = w->teeSimul->model();
        std::vector<std::string> active;
        for (int i = 0; i < 6; ++i)
            if (cm.series[static_cast<std::size_t>(i)].active) {
                active.push_back(cm.series[static_cast<std::size_t>(i)].title);
                EXPECT_EQ(w->teeSimul->PointCount(i), w->state().m_NumPts) << c.model << " " << i;
            }
        EXPECT_EQ(active, c.titles) << c.model;
        EXPECT_TRUE(cm.legendVisible);
        EXPECT_EQ(cm.left.labelFormat, formatBefore);
        EXPECT_FALSE(w->teeSimul->IsZoomed());
        // Model-by-model scaling of one-component species: N x n-mer x E.
        if (c.model == 2) {
            const kv::SimState& s = w->state();
            EXPECT_DOUBLE_EQ(w->teeSimul->PointY(2, 5), 2.0 * s.m_Species(5, 1) * s.m_ExtCoeff);
        }
        // A total plot after it hides the legend again.
        w->optGraphType[0]->setChecked(true);
        EXPECT_FALSE(w->teeSimul->model().legendVisible);
    }
}

TEST_F(SimWindow, TotalPlotLabelFormat)
{
    struct Case {
        double last;
        const char* format;
    };
    const Case cases[] = {{1000, "#,##0.00"}, {0.01, "#,##0.00"}, {1000.001, "0.00E+00"},
                          {0.0099, "0.00E+00"}, {-5, "#,##0.00"}};
    auto w = Open();
    Run(*w, 0);
    for (const Case& c : cases) {
        kv::SimState& s = w->state();
        s.m_Signal(s.m_NumPts - 1) = c.last;
        w->optGraphType[1]->setChecked(true);
        w->optGraphType[0]->setChecked(true);
        EXPECT_EQ(w->teeSimul->model().left.labelFormat, c.format) << c.last;
    }
}

TEST_F(SimWindow, SavedFileReadsBack)
{
    auto w = Open();
    w->txtRMS->setText("0.05");
    Run(*w, 2);
    // Absorbance file at 280 nm: the header in the text follows the kind.
    w->optSaveAs[1]->setChecked(true);
    const kv::SimState& s = w->state();
    EXPECT_EQ(s.m_Header, "R 8 20.0 16000 0099999 1.0000E12 280 21");
    EXPECT_EQ(w->rtbSimulData->toPlainText().split('\n')[1].toStdString(), s.m_Header);
    w->optSaveAs[0]->setChecked(true);
    EXPECT_EQ(s.m_Header, "P 8 20.0 16000 0099999 1.0000E12 675 21");
    // With "IP8 file" a new wavelength leaves the header alone.
    w->txtWaveL->setText("300");
    w->txtWaveL_LostFocus();
    EXPECT_EQ(s.m_Header, "P 8 20.0 16000 0099999 1.0000E12 675 21");
    w->optSaveAs[1]->setChecked(true);
    EXPECT_EQ(s.m_Header, "R 8 20.0 16000 0099999 1.0000E12 300 21");

    const std::string dir = MakeTempDir();
    const std::string path = dir + "/sim";  // no extension added
    dialogs.answerSave(path);
    w->cmdSaveSimData_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "SaveFile");
    EXPECT_EQ(dialogs.shown()[0].text, "Save");
    const std::string bytes = ReadFileText(path);
    EXPECT_EQ(bytes.substr(0, 15), "KV:Mon-Nmer : M");
    kv::scan::ScanData data;
    ASSERT_TRUE(kv::scan::parse(bytes, kv::scan::Window{5.8f, 7.2f}, data).ok());
    EXPECT_EQ(data.comment.substr(0, 11), "KV:Mon-Nmer");
    ASSERT_EQ(data.points.size(), static_cast<std::size_t>(s.m_NumPts));
    for (std::size_t i = 0; i < data.points.size(); ++i) {
        const long k = static_cast<long>(i);
        EXPECT_NEAR(data.points[i].v, s.m_R(k), 5e-5);
        // Six significant digits in the file.
        EXPECT_NEAR(data.points[i].signal, s.m_Signal(k), 5e-6 * std::fabs(s.m_Signal(k)) + 1e-300);
        EXPECT_DOUBLE_EQ(data.points[i].third, 0.05);
    }
    EXPECT_EQ(QDir::currentPath().toStdString(), QDir(QString::fromStdString(dir)).absolutePath().toStdString());

    // Cancel writes nothing and says nothing; a folder that does not exist is reported.
    dialogs.answerSave(std::nullopt);
    w->cmdSaveSimData_Click();
    EXPECT_EQ(dialogs.shown().size(), 2u);
    dialogs.answerSave(dir + "/missing/sim.RA8");
    dialogs.answerMsgBox(kv::mb::OK);
    w->cmdSaveSimData_Click();
    ASSERT_EQ(dialogs.shown().size(), 4u);
    EXPECT_EQ(dialogs.shown()[3].kind, "MsgBox");
    EXPECT_EQ(dialogs.shown()[3].text, kv::PathText(dir) + "/missing/sim.RA8 could not be saved: Path not found");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/missing/sim.RA8")));
}

TEST_F(SimWindow, ASaveThroughALinkReplacesTheNamedFileAndKeepsItsMode)
{
    auto w = Open();
    Run(*w, 0);
    const std::string dir = MakeTempDir();
    const kvtest::LinkedFile f = kvtest::MakePrivateLinkedFile(dir, "sim.IP8");
    dialogs.answerSave(f.link);
    w->cmdSaveSimData_Click();
    EXPECT_TRUE(kvtest::IsSymlink(f.link));
    EXPECT_EQ(kvtest::FileMode(f.target), 0600u);
    EXPECT_EQ(kvtest::ReadFileText(f.target).substr(0, 3), "KV:");
    EXPECT_TRUE(kvtest::LeftoverTemporaries(dir).empty());
}

TEST_F(SimWindow, SaveOffersTheKindsFilter)
{
    auto w = Open();
    Run(*w, 0);
    w->optSaveAs[1]->setChecked(true);
    dialogs.answerSave(std::nullopt);
    w->cmdSaveSimData_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].items, std::vector<std::string>{"RA8 (*.RA8)|*.RA8"});
    w->optSaveAs[0]->setChecked(true);
    dialogs.answerSave(std::nullopt);
    w->cmdSaveSimData_Click();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].items, std::vector<std::string>{"IP8 (*.IP8)|*.IP8"});
}

TEST_F(SimWindow, ZoomIsSuspendedUntilTheMouseMoves)
{
    auto w = Open();
    Run(*w, 0);
    w->teeSimul_ZoomEvent();
    EXPECT_FALSE(w->teeSimul->model().zoomEnabled);
    EXPECT_TRUE(w->state().m_ZoomPending);
    w->teeSimul_MouseMove();
    EXPECT_TRUE(w->teeSimul->model().zoomEnabled);
    EXPECT_FALSE(w->state().m_ZoomPending);
}

TEST_F(SimWindow, LeavingThePlotsUndoesTheZoom)
{
    auto w = Open();
    w->resize(900, 600);
    w->show();
    Run(*w, 0);
    w->tabSim->setCurrentIndex(2);
    QTest::qWait(10);
    const QRect area = w->teeSimul->PlotArea(kv::chart::AxisId::Left);
    w->teeSimul->ZoomToPixelRect(area.left() + 10, area.top() + 10, area.center().x(), area.center().y());
    ASSERT_TRUE(w->teeSimul->IsZoomed());
    w->tabSim->setCurrentIndex(1);
    EXPECT_FALSE(w->teeSimul->IsZoomed());
    w->tabSim->setCurrentIndex(2);
    QTest::qWait(10);
    w->teeSimul->ZoomToPixelRect(area.left() + 10, area.top() + 10, area.center().x(), area.center().y());
    w->tabSim->setCurrentIndex(2);
    // Leaving "Input" or "Data" does not touch the chart.
    w->tabSim_Click(1);
    EXPECT_TRUE(w->teeSimul->IsZoomed());
}

TEST_F(SimWindow, OneWindowAsMdiChild)
{
    QMdiArea area;
    QMdiSubWindow* a = kv::ShowSimulationWindow(area);
    QMdiSubWindow* b = kv::ShowSimulationWindow(area);
    EXPECT_EQ(a, b);
    auto* w = qobject_cast<FrmSim*>(a->widget());
    ASSERT_NE(w, nullptr);
    w->txtMW->setText("70000");
    a->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMdiSubWindow* c = kv::ShowSimulationWindow(area);
    auto* w2 = qobject_cast<FrmSim*>(c->widget());
    EXPECT_EQ(w2->txtMW->text(), "60000");
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(SimWindow, RendersAfterARun)
{
    auto w = Open();
    w->resize(900, 600);
    w->show();
    Run(*w, 3);
    w->optGraphType[2]->setChecked(true);
    w->tabSim->setCurrentIndex(2);
    QTest::qWait(20);
    const QImage img = w->grab().toImage();
    EXPECT_FALSE(img.isNull());
    img.save(QDir::tempPath() + "/kv_simwin_plots.png");
    w->tabSim->setCurrentIndex(0);
    w->optSimModel[8]->setChecked(true);
    QTest::qWait(20);
    w->grab().toImage().save(QDir::tempPath() + "/kv_simwin_input.png");
    w->tabSim->setCurrentIndex(1);
    QTest::qWait(20);
    w->grab().toImage().save(QDir::tempPath() + "/kv_simwin_data.png");
    w->tabSim->setCurrentIndex(0);
}

}  // namespace
// The entry pairs each model shows, its labels for A and the K names with the
// Ln format, written out (not read from the model table).
TEST_F(SimWindow, EachModelShowsItsEntries)
{
    auto w = Open();
    struct Case {
        int model;
        const char* shown;  // V B*M, N N-mer, M M-mer, 1 2 3 LnK1..3, A alpha, B the entries of B
        const char* k1;
        const char* k2;
    };
    const Case cases[] = {
        {0, "", "LnK1", "LnK2"},      {1, "V", "LnK1", "LnK2"},      {2, "N1", "LnK1", "LnK2"},
        {3, "NM12", "LnK1", "LnK2"},  {4, "N1A", "LnK1", "LnK2"},    {5, "N1A", "LnK1", "LnK2"},
        {6, "1B", "LnK1", "LnK2"},    {7, "12B", "LnK1", "LnK2"},    {8, "123B", "LnK1", "LnK2"},
        {9, "1", "LnKi", "LnK2"},     {10, "N12B", "LnKs", "LnKh"},
    };
    const std::pair<char, const char*> boxes[] = {
        {'V', "txtNonId"}, {'N', "txtN1mer"}, {'M', "txtN2mer"}, {'1', "txtLnK1"},      {'2', "txtLnK2"},
        {'3', "txtLnK3"},  {'A', "txtAlpha"}, {'B', "txtMWB"},   {'B', "txtLoadCB"},    {'B', "txtVbarB"},
        {'B', "txtExtCoeffB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        w->optSimModel[static_cast<std::size_t>(c.model)]->click();
        const std::string shown = c.shown;
        for (const auto& [code, box] : boxes) EXPECT_EQ(!Box(*w, box)->isHidden(), shown.find(code) != std::string::npos) << box;
        const bool two = shown.find('B') != std::string::npos;
        EXPECT_EQ(w->findChild<QLabel*>("lblMW")->text().toStdString(), two ? "MW A" : "molecular weight");
        EXPECT_EQ(w->findChild<QLabel*>("lblLnK1")->text().toStdString(), c.k1);
        EXPECT_EQ(w->findChild<QLabel*>("lblLnK2")->text().toStdString(), c.k2);
    }
}

}  // namespace kvtest
