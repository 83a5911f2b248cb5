// The saved-graph gallery in the running program: graphs saved by a fit and
// by Ctrl+click on the edit chart, Graphs > Export, printing the shown graph,
// a graph through Save / New / Open Experiment, and Graphs > Delete All.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdlib>
#include <filesystem>

#include <QScreen>

#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "mainwindow/frm_graphs.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/twips.h"
#include "tests/app/program_fixture.h"

namespace {

using kv::frmData;
using kv::frmGraphs;

using kvtest::kFitScans;

std::string StoredTitle(int graph)
{
    return kv::chart::TitleLine0(kv::chart::ReadChartStream(kv::gSavedGraphs(graph - 1)));
}

class GraphGalleryTest : public kvtest::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
    }
    frmData& Data() { return *dynamic_cast<frmData*>(main->FindWindow("frmData")); }
    frmGraphs& Gallery() { return *qobject_cast<frmGraphs*>(main->FindWindow("frmGraphs")); }
    QStringList Items()
    {
        QStringList out;
        for (int i = 0; i < Gallery().TeeChartList->count(); ++i) out << Gallery().TeeChartList->itemText(i);
        return out;
    }
    // Loads scan 00101.RA1 from the fit fixtures and shows it on the edit chart.
    void LoadAndEdit()
    {
        dialogs.answerFolder(kFitScans);
        Click("frmData", "btnChangeDir");
        frmData& d = Data();
        d.comboDataFile->setCurrentIndex(d.comboDataFile->findText("00101.RA1"));
        d.comboDataFile_Click();
        Click("frmData", "cmdLoadFile");
        ASSERT_EQ(kv::gDataSetCount, 1);
        Click("frmData", "cmdEditData_0");
        d.dataTab->setCurrentIndex(kv::tab::Edit);
        QApplication::processEvents();
    }
    // Ctrl + left click on the edit chart.
    void CopyEditChart()
    {
        kv::ChartControl* chart = Data().editTChart;
        QTest::mouseClick(chart, Qt::LeftButton, Qt::ControlModifier, chart->rect().center());
        QApplication::processEvents();
    }
    // A fit of the loaded set with the monomer-N-mer model: its chart is saved too.
    void Fit()
    {
        frmData& d = Data();
        d.cmbModel->setCurrentIndex(2);
        Click("frmData", "cmdSetFit");
        d.findChild<QLineEdit*>("txtMWB")->setText("4000");
        ASSERT_FALSE(d.ValidateEntry(d.findChild<QLineEdit*>("txtMWB")));
        Click("frmData", "cmdFitMe");
    }
};

TEST_F(GraphGalleryTest, GraphsFromTheEditChartAndAFitAreShownSavedAndDeleted)
{
    EXPECT_FALSE(Item("mnuExpGraph")->isEnabled());
    EXPECT_FALSE(Item("mnuCanGraphs")->isEnabled());
    ASSERT_NE(main->FindWindow("frmGraphs"), nullptr);
    EXPECT_EQ(kv::gGraphsHwnd, main->FindWindow("frmGraphs"));
    LoadAndEdit();

    // Ctrl+click: a picture and a line break at the end of the log, graph 1
    // in the gallery, whatever the graph options say; the chart keeps its title.
    kv::gSaveGraphs = false;
    kv::gLogGraphs = false;
    const std::string title = Data().editTChart->TitleLine0();
    ASSERT_FALSE(title.empty());
    const int before = kvtest::Pictures(*main->logFile()->document());
    CopyEditChart();
    EXPECT_EQ(kvtest::Pictures(*main->logFile()->document()), before + 1);
    // The picture is the last thing in the log but one line break.
    EXPECT_TRUE(main->logFile()->toPlainText().endsWith(QString(QChar(QChar::ObjectReplacementCharacter)) + "\n"));
    EXPECT_TRUE(kv::gLogDirty);
    EXPECT_EQ(kv::gGraphCount, 1);
    EXPECT_EQ(StoredTitle(1), "Graph # 1 :: " + title);
    EXPECT_EQ(Data().editTChart->TitleLine0(), title);
    EXPECT_EQ(Data().editTChart->model().left.titleFont.size, 10.0);  // the live chart's fonts untouched
    EXPECT_EQ(Items(), QStringList{"Graph # 1"});
    EXPECT_TRUE(Item("mnuExpGraph")->isEnabled());
    EXPECT_TRUE(Item("mnuCanGraphs")->isEnabled());
    EXPECT_FALSE(main->FindSubWindow("frmGraphs")->isVisible());
    EXPECT_EQ(Gallery().ExportTChart->TitleLine0(), "Graph # 1 :: " + title);  // already shown, unseen
    EXPECT_TRUE(Active("frmData"));

    // A fit saves its chart as graph 2.
    kv::gSaveGraphs = true;
    Fit();
    ASSERT_EQ(kv::gGraphCount, 2);
    EXPECT_EQ(Items(), (QStringList{"Graph # 1", "Graph # 2"}));

    // Graphs > Export: the gallery in front with graph 1; the list shows the others.
    Menu("mnuExpGraph");
    EXPECT_TRUE(main->FindSubWindow("frmGraphs")->isVisible());
    EXPECT_TRUE(Active("frmGraphs"));
    EXPECT_EQ(main->FindSubWindow("frmGraphs")->windowTitle(), "Export Graphs");
    EXPECT_EQ(Gallery().TeeChartList->currentIndex(), 0);
    EXPECT_EQ(Gallery().ExportTChart->TitleLine0(), "Graph # 1 :: " + title);
    Gallery().TeeChartList->setCurrentIndex(1);
    EXPECT_EQ(Gallery().ExportTChart->TitleLine0(), StoredTitle(2));
    EXPECT_GT(Gallery().ExportTChart->SeriesCount(), 1);
    EXPECT_FALSE(Gallery().ExportTChart->model().zoomEnabled);
    // Print prints the graph shown.
    Menu("mnuPrint");
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(kvtest::ReadFileText(pdf).substr(0, 5), "%PDF-");
    // Closing only hides it; it cannot be made smaller than 6000 x 3000 twips.
    QMdiSubWindow* frame = main->FindSubWindow("frmGraphs");
    frame->resize(50, 50);
    EXPECT_GE(frame->width(), kv::TwipsToPixels(6000));
    EXPECT_GE(frame->height(), kv::TwipsToPixels(3000));
    frame->close();
    QApplication::processEvents();
    ASSERT_EQ(main->FindSubWindow("frmGraphs"), frame);
    EXPECT_FALSE(frame->isVisible());

    // Save, New and Open Experiment: the graphs travel with the experiment.
    const std::string exz = kvtest::MakeTempDir() + "/gallery.exz";
    dialogs.answerSave(exz);
    Menu("mnuFileSave");
    ASSERT_TRUE(std::filesystem::exists(exz));
    const std::vector<std::uint8_t> graph2 = kv::gSavedGraphs(1);
    Menu("mnuFileNew");  // right after Save: no question
    EXPECT_EQ(kv::gGraphCount, 0);
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_FALSE(Item("mnuExpGraph")->isEnabled());
    dialogs.answerOpen({exz});
    Menu("mnuFileOpen");
    ASSERT_EQ(kv::gGraphCount, 2);
    EXPECT_EQ(kv::gSavedGraphs(1), graph2);
    EXPECT_EQ(Items(), (QStringList{"Graph # 1", "Graph # 2"}));
    Menu("mnuExpGraph");
    Gallery().TeeChartList->setCurrentIndex(1);
    EXPECT_EQ(Gallery().ExportTChart->TitleLine0(), StoredTitle(2));

    // Delete All: No keeps everything, Yes empties and hides the gallery.
    dialogs.answerMsgBox(kv::mb::No);
    Menu("mnuCanGraphs");
    EXPECT_EQ(dialogs.shown().back().text, "Delete all saved graphs?");
    EXPECT_EQ(dialogs.shown().back().style, kv::mb::YesNo | kv::mb::Question);
    EXPECT_EQ(kv::gGraphCount, 2);
    EXPECT_EQ(Items().size(), 2);
    dialogs.answerMsgBox(kv::mb::Yes);
    Menu("mnuCanGraphs");
    EXPECT_EQ(kv::gGraphCount, 0);
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_FALSE(main->FindSubWindow("frmGraphs")->isVisible());
    EXPECT_FALSE(Item("mnuExpGraph")->isEnabled());
    EXPECT_FALSE(Item("mnuCanGraphs")->isEnabled());

    // The next saved graph is graph 1 again (the opened experiment's set put
    // on the edit chart: opening left it showing none).
    Click("frmData", "cmdEditData_0");
    QApplication::processEvents();
    CopyEditChart();
    EXPECT_EQ(Items(), QStringList{"Graph # 1"});
    EXPECT_EQ(StoredTitle(1), "Graph # 1 :: " + title);
}

}  // namespace

namespace {

// Screens of the gallery showing a fit's graph, as PNG files in the folder
// KV_RENDER_DIR names (for looking at; run on a display).
TEST_F(GraphGalleryTest, RenderScreens)
{
    const char* dir = std::getenv("KV_RENDER_DIR");
    if (!dir) GTEST_SKIP();
    main->setGeometry(QApplication::primaryScreen()->availableGeometry());
    LoadAndEdit();
    CopyEditChart();
    Fit();
    Menu("mnuExpGraph");
    Gallery().TeeChartList->setCurrentIndex(1);
    QTest::qWait(500);
    QApplication::primaryScreen()->grabWindow(0).save(QString("%1/gallery.png").arg(dir));
    main->FindSubWindow("frmGraphs")->showMaximized();
    QTest::qWait(500);
    QApplication::primaryScreen()->grabWindow(0).save(QString("%1/gallery-max.png").arg(dir));
}

}  // namespace
