// The saved-graph gallery inside the main window: its layout rule and its
// life (hidden on close until the program ends).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

#include "mainwindow/frm_graphs.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/saved_graphs.h"
#include "platform/twips.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

class FrmGraphsTest : public kvtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        kv::frmMain::RegisterWindow("frmGraphs", [](kv::frmMain& m) -> QWidget* { return new kv::frmGraphs(m); });
        Start();
        w->show();
        gallery = qobject_cast<kv::frmGraphs*>(w->FindWindow("frmGraphs"));
        ASSERT_NE(gallery, nullptr);
    }
    void TearDown() override
    {
        kv::frmMain::UnregisterWindow("frmGraphs");
        MainWindowTest::TearDown();
    }
    kv::frmGraphs* gallery = nullptr;
};

TEST_F(FrmGraphsTest, TheChartFillsTheWindowBesideTheList)
{
    EXPECT_FALSE(w->FindSubWindow("frmGraphs")->isVisible());  // loaded with the main window, hidden
    w->FindSubWindow("frmGraphs")->show();
    for (const QSize size : {QSize(700, 450), QSize(1200, 800)}) {
        gallery->resize(size);
        QApplication::processEvents();
        const QRect list = gallery->TeeChartList->geometry();
        const QRect chart = gallery->ExportTChart->geometry();
        const int gap = kv::TwipsToPixels(180);
        EXPECT_EQ(list.topLeft(), QPoint(kv::TwipsToPixels(120), kv::TwipsToPixels(120)));  // the list stays
        EXPECT_EQ(chart.left(), list.right() + 1 + gap);
        EXPECT_EQ(chart.top(), list.top());
        EXPECT_EQ(chart.right() + 1, size.width() - gap);
        EXPECT_EQ(chart.bottom() + 1, size.height() - gap);
    }
}

TEST_F(FrmGraphsTest, ClosingHidesItUntilTheProgramEnds)
{
    kv::ChartControl chart;
    chart.SetTitleText("Scan 1");
    kv::SaveChartAsGraph(chart, "Graph # ");
    Item("mnuExpGraph")->trigger();
    QPointer<QMdiSubWindow> frame = w->FindSubWindow("frmGraphs");
    ASSERT_TRUE(frame->isVisible());
    EXPECT_EQ(gallery->ExportTChart->TitleLine0(), "Graph # 1 :: Scan 1");
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(w->FindWindow("frmGraphs"), gallery);
    Item("mnuExpGraph")->trigger();
    EXPECT_TRUE(frame->isVisible());
    dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(!frame || !frame->isVisible());
}

}  // namespace
