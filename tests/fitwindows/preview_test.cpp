// The fit preview and the reference-concentration tool on small fit
// selections: model curves against the engine's model values, titles, the
// radius checks, refusals, the error path, and the tool's scaling, OK and
// Cancel.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/format.h"
#include "datapresenter/fit_commands.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_preview.h"
#include "fitwindows/preview_chart.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "fit/preview_run.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "tests/fit/fit_fixture.h"
#include "tests/fitwindows/render_png.h"
#include "tests/support/shared_fit.h"

namespace {

class PreviewTest : public fittest::FitTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        FitTest::SetUp();
        kv::PreviewWindow().hide();
    }
    void TearDown() override
    {
        kv::UnloadRefConcTool();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FitTest::TearDown();
    }

    // A set of n points from 6.9 cm, signal rising exponentially.
    static fittest::RawSet MakeSet(const std::string& name, int n = 20, double refConc = 0.5)
    {
        fittest::RawSet s;
        s.name = name;
        for (int p = 0; p < n; ++p) {
            const double r = 6.9 + 0.01 * p;
            s.radius.push_back(r);
            s.signal.push_back(0.1 * std::exp(2.0 * (r - 6.9)));
        }
        s.refConc = refConc;
        return s;
    }

    static kv::chart::ChartModel ChartOf(int index)
    {
        kv::frmPreview& w = kv::PreviewWindow();
        w.LoadChart(index);
        return w.teePreview->model();
    }
};

TEST_F(PreviewTest, ModelCurveIsTheModelValueAtEveryDataPoint)
{
    const int a = AddSet(MakeSet("  first  "));
    fittest::RawSet second = MakeSet("second", 15);
    const int b = AddSet(second);
    // A deleted point of the second set is in neither series.
    kv::gDataSets(b).StdErr(3) = -0.01;
    kv::gDataSets(b).UsePoint(3) = false;
    Select(0, {a, b});
    kv::gFitParams.MWB = 20000.0;

    kv::cmdPreviewFit_Click();
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(kv::gPreviewCharts.lbound(), 0);
    ASSERT_EQ(kv::gPreviewCharts.ubound(), 1);
    kv::frmPreview& w = kv::PreviewWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.hsPreview->minimum(), 1);
    EXPECT_EQ(w.hsPreview->maximum(), 2);
    EXPECT_EQ(w.hsPreview->value(), 1);
    EXPECT_EQ(w.teePreview->TitleLine0(), "(1) first : Data Plot");

    for (int k = 1; k <= 2; ++k) {
        const kv::chart::ChartModel m = ChartOf(k - 1);
        ASSERT_EQ(m.series.size(), 2u);
        std::vector<int> entries;
        for (int i = 1; i <= kv::gNumPoints; ++i)
            if (kv::gPointSet(i) == k && kv::gNoPlot(i) == 0) entries.push_back(i);
        EXPECT_EQ(entries.size(), k == 1 ? 20u : 14u);
        ASSERT_EQ(m.series[0].points.size(), entries.size());
        ASSERT_EQ(m.series[1].points.size(), entries.size());
        for (std::size_t p = 0; p < entries.size(); ++p) {
            const int i = entries[p];
            EXPECT_EQ(m.series[0].points[p].x, kv::gX(i));
            EXPECT_EQ(m.series[0].points[p].y, kv::gY(i));
            EXPECT_EQ(m.series[0].points[p].color, kv::chart::kBlue);
            EXPECT_EQ(m.series[1].points[p].x, kv::gX(i));
            EXPECT_EQ(m.series[1].points[p].y, kv::ModelValue(kv::FitProblemFromSharedState(0), i, kv::gA));
            EXPECT_EQ(m.series[1].points[p].color, kv::chart::kBlack);
        }
    }
    // Paging loads the stored chart of the position.
    w.hsPreview->setValue(2);
    EXPECT_EQ(w.teePreview->TitleLine0(), "(2) second : Data Plot");
    kvtest::RenderPng(w, "frmPreview");
    // The close box only hides; the charts stay.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(kv::gPreviewCharts.ubound(), 1);
}

TEST_F(PreviewTest, TitleHasThePositionInParenthesesAndTheTrimmedName)
{
    std::vector<int> sets;
    for (int k = 0; k < 12; ++k) sets.push_back(AddSet(MakeSet(k == 11 ? "  cell 3 " : "s", 5)));
    Select(0, sets);
    EXPECT_EQ(kv::PreviewTitle(12, sets[11]), "(12) cell 3 : Data Plot");
    kv::cmdPreviewFit_Click();
    EXPECT_EQ(ChartOf(11).titleLines.at(0), "(12) cell 3 : Data Plot");
}

TEST_F(PreviewTest, MassConservationEntriesAreEvaluatedButNotDrawn)
{
    const int a = AddSet(MakeSet("ab"));
    Select(6, {a});
    kv::gUseMassCons = true;
    kv::cmdPreviewFit_Click();
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    int extra = 0;
    for (int i = 1; i <= kv::gNumPoints; ++i) {
        EXPECT_EQ(kv::gYFit(i), kv::ModelValue(kv::FitProblemFromSharedState(6), i, kv::gA)) << i;
        if (kv::gNoPlot(i) != 0) ++extra;
    }
    EXPECT_EQ(extra, 2);
    EXPECT_EQ(ChartOf(0).series[0].points.size(), 20u);
}

TEST_F(PreviewTest, RadiusChecksOfModelsFourAndFive)
{
    const int a = AddSet(MakeSet("a"));
    Select(4, {a});  // meniscus and base still the first and last radius
    dialogs.answerMsgBox(kv::mb::Yes);
    kv::cmdPreviewFit_Click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, "Possible Parameter Value Error");
    EXPECT_EQ(kv::gPreviewCharts.ubound(), kv::gPreviewCharts.lbound() - 1);  // nothing drawn
    EXPECT_FALSE(kv::PreviewWindow().isVisible());

    dialogs.answerMsgBox(kv::mb::No);
    kv::cmdPreviewFit_Click();
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(kv::gPreviewCharts.ubound(), 0);

    // Meniscus equal to base: refused even though the defaults were changed.
    kv::gDataSets(a).Rmen = 7.0;
    kv::gDataSets(a).Rbase = 7.0;
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdPreviewFit_Click();
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[2].title, "Parameter Value Error");
    EXPECT_EQ(dialogs.shown()[2].text, "The values of R(Meniscus) must be < R(Base)\r\nfor each data set!");

    // Other models ask nothing.
    Select(0, {a});
    kv::cmdPreviewFit_Click();
    EXPECT_EQ(dialogs.shown().size(), 3u);
}

TEST_F(PreviewTest, RefusedWhileAFitRunsOrWithoutAValidSetup)
{
    const int a = AddSet(MakeSet("a"));
    Select(0, {a});
    {
        kv::FitBusyScope busy;
        dialogs.answerMsgBox(kv::mb::OK);
        kv::cmdPreviewFit_Click();
    }
    dialogs.answerMsgBox(kv::mb::OK);
    window.model = 2;  // model changed since "Setup Fit"
    kv::cmdPreviewFit_Click();
    kv::gNumSets = 0;
    window.model = 0;
    dialogs.answerMsgBox(kv::mb::OK);
    kv::cmdPreviewFit_Click();
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].title, "Busy");
    EXPECT_EQ(dialogs.shown()[1].title, "Setup Fit Needed");
    EXPECT_EQ(dialogs.shown()[2].title, "Setup Fit Needed");
    EXPECT_EQ(kv::gNumPoints, 0);  // nothing was built
}

TEST_F(PreviewTest, MoreThan32767EntriesPreviewLikeTheFit)
{
    std::vector<int> sets;
    for (int k = 0; k < 17; ++k) sets.push_back(AddSet(MakeSet("big" + std::to_string(k), 2000)));
    Select(0, sets);
    kv::cmdPreviewFit_Click();
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    EXPECT_TRUE(log.empty());
    EXPECT_GT(kv::gNumPoints, 32767);
    EXPECT_EQ(kv::gPreviewCharts.ubound(), 16);
    EXPECT_TRUE(kv::PreviewWindow().isVisible());
    EXPECT_EQ(kv::PreviewWindow().hsPreview->maximum(), 17);
    // The last set's chart holds all of its points.
    kv::PreviewWindow().hsPreview->setValue(17);
    EXPECT_EQ(kv::PreviewWindow().teePreview->TitleLine0(), "(17) big16 : Data Plot");
    EXPECT_EQ(kv::PreviewWindow().teePreview->PointCount(0), 2000);
}

// ---- The reference-concentration tool ----

TEST_F(PreviewTest, ToolScalesFromTheValueAtOpeningAndKeepsTheSelection)
{
    std::vector<int> sets;
    for (int k = 0; k < 5; ++k) sets.push_back(AddSet(MakeSet("set" + std::to_string(k), 10, 0.5 + k)));
    Select(0, sets);
    kv::OpenRefConcTool(2);
    ASSERT_TRUE(dialogs.shown().empty()) << dialogs.shown()[0].text;
    kv::frmSetRefConc* w = kv::SetRefConcWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(kv::gNumSets, 5);
    EXPECT_EQ(kv::gRefCRow, 2);
    EXPECT_EQ(kv::gRefCOrig, 2.5);
    EXPECT_EQ(w->teeSetRefC->TitleLine0(), "(3) set2 : Data Plot");
    EXPECT_EQ(w->hsSetRefC->value(), 0);
    EXPECT_FALSE(w->hsSetRefCB->isVisible());  // one-component model
    EXPECT_FALSE(w->lblCB->isVisible());
    EXPECT_TRUE(w->lblCA->isVisible());
    EXPECT_EQ(w->lblCA->text(), "C(A)");
    EXPECT_EQ(window.resultCommands.back(), false);

    const double c = 2.5;
    struct Step {
        int value;
        double factor;  // 10^(value/1000)
    };
    for (const Step s : {Step{2, 1.00461579}, Step{4, 1.00925289}, Step{10000, 1e10}, Step{-10000, 1e-10}}) {
        w->hsSetRefC->setValue(s.value);
        const double expected = c * std::exp(s.value * 2.302585093 / 1000.0);
        EXPECT_EQ(kv::gDataSets(sets[2]).RefConc, expected) << s.value;
        EXPECT_NEAR(kv::gDataSets(sets[2]).RefConc / (c * s.factor), 1.0, 1e-8) << s.value;
        EXPECT_EQ(window.rowTexts[2][1], kv::FormatForDisplay(expected));
        EXPECT_EQ(kv::gNumSets, 5);
    }
    // The chart shows the model of the row's set alone at the new value.
    const kv::chart::ChartModel& m = w->teeSetRefC->model();
    ASSERT_EQ(m.series[1].points.size(), 10u);
    // The one-set build is evaluated as fit position 1 of a selection of one.
    kv::gNumSets = 1;
    for (std::size_t p = 0; p < 10; ++p)
        EXPECT_EQ(m.series[1].points[p].y, kv::ModelValue(kv::FitProblemFromSharedState(0), static_cast<long>(p + 1), kv::gA));
    kv::gNumSets = 5;
    EXPECT_EQ(kv::gA(2), std::log(c * std::exp(-10000 * 2.302585093 / 1000.0)));
    kvtest::RenderPng(*w, "frmSetRefConc");

    // OK keeps the value reached.
    const double reached = kv::gDataSets(sets[2]).RefConc;
    w->cmdDone->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kv::SetRefConcWindow(), nullptr);
    EXPECT_EQ(kv::gDataSets(sets[2]).RefConc, reached);

    // Reopened: both bars at 0, the kept value is the value at opening.
    kv::OpenRefConcTool(2);
    w = kv::SetRefConcWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->hsSetRefC->value(), 0);
    EXPECT_EQ(kv::gRefCOrig, reached);
}

// A value change waiting while an evaluation starts (an arrow held down) runs
// its own evaluation first, and its value reaches the record and the box, on
// any row: the fit selection keeps its size throughout.
TEST_F(PreviewTest, AValueChangeWaitingDuringAnEvaluationReachesTheRecord)
{
    std::vector<int> sets;
    for (int k = 0; k < 3; ++k) sets.push_back(AddSet(MakeSet("set" + std::to_string(k), 10, 0.5 + k)));
    Select(0, sets);
    kv::OpenRefConcTool(2);
    kv::frmSetRefConc* w = kv::SetRefConcWindow();
    ASSERT_NE(w, nullptr);
    int pumps = 0;
    kv::hooks().doEvents = [&] {
        if (pumps++ == 0) w->hsSetRefC->setValue(4);  // the change waiting in the queue
        EXPECT_EQ(kv::gNumSets, 3);
    };
    w->hsSetRefC->setValue(2);
    kv::hooks().doEvents = nullptr;
    EXPECT_GT(pumps, 2);  // both evaluations ran
    const double reached = 2.5 * kv::RefConcFactor(4);
    EXPECT_EQ(kv::gDataSets(sets[2]).RefConc, reached);
    EXPECT_EQ(window.rowTexts[2][1], kv::FormatForDisplay(reached));
    EXPECT_EQ(kv::gA(2), std::log(reached));  // the chart's evaluation took the newest value
}

// A fit pressed while the tool's evaluation lets events through runs to its
// end there and unloads the tool: the evaluation then builds and draws
// nothing, and no tool window comes back.
TEST_F(PreviewTest, AnEvaluationOvertakenByAnUnloadDrawsNothing)
{
    const int a = AddSet(MakeSet("a"));
    const int b = AddSet(MakeSet("b"));
    Select(0, {a, b});
    kv::gYFit.ReDim(1, 1);
    int pumps = 0;
    kv::hooks().doEvents = [&] {
        if (pumps++ == 0) kv::UnloadRefConcTool();
    };
    kv::OpenRefConcTool(1);
    kv::hooks().doEvents = nullptr;
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(kv::SetRefConcWindow(), nullptr);
    EXPECT_EQ(kv::gYFit.ubound(), 1);  // no one-set build copied back
    EXPECT_EQ(kv::gNumSets, 2);
}

TEST_F(PreviewTest, CancelAndTheCloseBoxRestoreBothValues)
{
    fittest::RawSet s = MakeSet("ab", 10, 0.7);
    s.refConc2 = 0.3;
    const int a = AddSet(s);
    const int b = AddSet(MakeSet("other", 10));
    Select(6, {a, b});
    for (bool viaCloseBox : {false, true}) {
        kv::OpenRefConcTool(0);
        kv::frmSetRefConc* w = kv::SetRefConcWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->hsSetRefCB->isVisible());  // two-component model
        EXPECT_TRUE(w->lblCB->isVisible());
        w->hsSetRefC->setValue(500);
        w->hsSetRefCB->setValue(-300);
        EXPECT_NE(kv::gDataSets(a).RefConc, 0.7);
        EXPECT_EQ(kv::gDataSets(a).RefConc2, 0.3 * std::exp(-300 * 2.302585093 / 1000.0));
        if (viaCloseBox) w->close();
        else w->cmdCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(kv::SetRefConcWindow(), nullptr);
        EXPECT_EQ(kv::gDataSets(a).RefConc, 0.7) << viaCloseBox;
        EXPECT_EQ(kv::gDataSets(a).RefConc2, 0.3) << viaCloseBox;
        EXPECT_EQ(window.rowTexts[0][1], kv::FormatForDisplay(0.7));
        EXPECT_EQ(window.rowTexts[0][2], kv::FormatForDisplay(0.3));
        EXPECT_EQ(kv::gNumSets, 2);
    }
}

TEST_F(PreviewTest, ToolKeepsTheSelectionSizeWhenTheRadiusCheckStopsIt)
{
    const int a = AddSet(MakeSet("a"));
    const int b = AddSet(MakeSet("b"));
    Select(5, {a, b});
    dialogs.answerMsgBox(kv::mb::Yes);
    kv::OpenRefConcTool(1);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(kv::SetRefConcWindow(), nullptr);
    EXPECT_EQ(kv::gNumSets, 2);
}

// A click held in a bar's trough repeats until the mouse is released, and a
// message box takes that release: whatever the tool has to say, it says once
// and the bar stops. Refused, nothing reaches the record and the bar shows
// the value the record holds.
TEST_F(PreviewTest, AMessageFromTheToolShowsOnceHoweverLongItsBarIsHeld)
{
    const int a = AddSet(MakeSet("a"));
    const int b = AddSet(MakeSet("b"));
    std::optional<kv::FitBusyScope> busy;
    struct Case {
        const char* name;
        int model;
        std::function<void()> meanwhile;  // after the tool has opened
        const char* message;
        int answer;
        bool written;  // one large step reaches the record
    };
    const Case cases[] = {
        {"a calculation running", 0, [&] { busy.emplace(); }, kv::kCalculationRunningText, kv::mb::OK, false},
        {"another model chosen since Setup Fit", 0, [&] { window.model = 2; }, kv::kSetupAgainText, kv::mb::OK, false},
        {"radii at their defaults, go on", 4, [] {}, "One or more of the R(Meniscus) and R(Base)", kv::mb::No, true},
        {"radii at their defaults, stop", 4, [] {}, "One or more of the R(Meniscus) and R(Base)", kv::mb::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::gDataSets(b).RefConc = 0.5;
        Select(c.model, {a, b});
        if (c.model == 4) dialogs.answerMsgBox(kv::mb::No);  // the same question when the tool opens
        kv::OpenRefConcTool(1);
        kv::frmSetRefConc* w = kv::SetRefConcWindow();
        ASSERT_NE(w, nullptr);
        c.meanwhile();
        QScrollBar* bar = w->hsSetRefC;
        const QPoint trough(bar->width() - 2 * bar->height(), bar->height() / 2);
        dialogs.answerMsgBox(c.answer);
        const std::size_t before = dialogs.shown().size();
        QTest::mousePress(bar, Qt::LeftButton, {}, trough);
        QTest::qWait(1000);  // a held click repeats after 250 ms, then every 50 ms
        ASSERT_EQ(dialogs.shown().size(), before + 1);
        EXPECT_EQ(dialogs.shown().back().text.rfind(c.message, 0), 0u) << dialogs.shown().back().text;
        QTest::mouseRelease(bar, Qt::LeftButton, {}, trough);
        EXPECT_EQ(kv::gDataSets(b).RefConc, c.written ? 0.5 * kv::RefConcFactor(100) : 0.5);
        EXPECT_EQ(bar->value(), c.written ? 100 : 0);
        busy.reset();
        kv::UnloadRefConcTool();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
