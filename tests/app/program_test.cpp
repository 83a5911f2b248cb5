// Scenarios of a user with the whole program: start-up as main runs it, then
// only the program's own menus, buttons and boxes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTabWidget>
#include <QTextBlock>

#include <cstdlib>
#include <filesystem>

#include "core/dialogs.h"
#include "datapresenter/data_window_services.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "platform/chart/chart_control.h"
#include "platform/twips.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::kFitScans;

// The natural width of the widest line of text in a document, pictures left
// out (the log's pictures follow one another and wrap like words).
double WidestTextLine(const QTextDocument& doc)
{
    std::unique_ptr<QTextDocument> copy(doc.clone());
    QTextOption noWrap = copy->defaultTextOption();
    noWrap.setWrapMode(QTextOption::NoWrap);
    copy->setDefaultTextOption(noWrap);
    copy->setTextWidth(-1);
    double widest = 0;
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        if (b.text().remove(QChar::ObjectReplacementCharacter).trimmed().isEmpty()) continue;
        widest = std::max(widest, copy->documentLayout()->blockBoundingRect(b).width());
    }
    return widest;
}

class ProgramTest : public kvtest::ProgramTest {
protected:
    // The rubber band from the first point to halfway between points `last`
    // and `last` + 1 of the set on the edit chart, over its whole height.
    void BandOverFirstPoints(int last)
    {
        auto* chart = Find<kv::ChartControl>("editTChart");
        ASSERT_NE(chart, nullptr);
        const kv::DataSetRecord& d = kv::gDataSets(kv::gEditSet);
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < d.NumPoints; ++i) {
            lo = std::min(lo, d.Signal(i));
            hi = std::max(hi, d.Signal(i));
        }
        using kv::chart::AxisId;
        const int x1 = chart->ValueToPixel(AxisId::Bottom, d.Radius(0)) - 4;
        const int x2 = chart->ValueToPixel(AxisId::Bottom, (d.Radius(last) + d.Radius(last + 1)) / 2);
        const int y1 = chart->ValueToPixel(AxisId::Left, hi) - 4;
        const int y2 = chart->ValueToPixel(AxisId::Left, lo) + 4;
        Drag(chart, {x1, y1}, {x2, y2});
    }
    int PointsOutOfUse(int set) const
    {
        int n = 0;
        for (int i = 0; i < kv::gDataSets(set).NumPoints; ++i) n += kv::gDataSets(set).UsePoint(i) ? 0 : 1;
        return n;
    }
    QMdiSubWindow* Frame(const char* window) const { return main->FindSubWindow(window); }
    // A label of the data window (the simulation window has labels of the same names).
    QLabel* DataLabel(const char* name) const { return data->findChild<QLabel*>(name); }
};

// Load three scans, trim one on the edit chart, set up and fit, look at the
// cross-correlation table and print it through the grid print engine, save,
// start a new experiment and reopen the saved one from the recent files.
TEST_F(ProgramTest, LoadTrimFitPrintSaveNewAndReopen)
{
    Start();
    EXPECT_FALSE(main->Item("mnuFileSaveSets")->isEnabled());
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
    ASSERT_EQ(kv::gDataSetCount, 3);
    // Loading scans makes the text export of the loaded data available.
    EXPECT_TRUE(main->Item("mnuFileSaveSets")->isEnabled());

    Click("cmdEditData_0");
    ASSERT_EQ(Find<QTabWidget>("dataTab")->currentIndex(), kv::tab::Edit);
    QApplication::processEvents();
    dialogs.answerPopup(2);  // "Delete Inside"
    BandOverFirstPoints(4);
    EXPECT_EQ(PointsOutOfUse(0), 5);

    Find<QComboBox>("cmbModel")->setCurrentIndex(2);  // Monomer-Nmer
    Click("cmdSetFit");
    ASSERT_EQ(kv::gNumSets, 3);
    Type("txtMWB", "4000");
    Type("txtLnK1", "1");
    Click("cmdFitMe");
    EXPECT_TRUE(LogHas("Model :: Monomer-Nmer"));
    // One picture of data, fit and residuals per fitted set in the log, and
    // each saved for the gallery.
    EXPECT_EQ(LogPictures(), 3);
    EXPECT_EQ(kv::gGraphCount, 3);
    // The log, at the width it gets at start, shows the report's lines whole
    // (the document's margins and the scroll bar aside).
    EXPECT_LE(WidestTextLine(*main->logFile()->document()) + 60, kv::TwipsToPixels(kv::kLogReadableWidthTwips));
    const double mw = kv::gFitParams.MWB;
    EXPECT_NEAR(mw, 5000, 500);

    // The confidence-interval dialog closed: the log has the focus.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    OnModal("frmConfInterval", [](QWidget& w) { w.close(); });
    Click("cmdCalcCI");
    QApplication::processEvents();
    EXPECT_EQ(main->focusWidget(), main->logFile());

    // The cross-correlation window: a child window listed in the Window menu.
    Click("cmdShowCCCs");
    ASSERT_NE(Frame("frmCCCs"), nullptr);
    EXPECT_TRUE(Frame("frmCCCs")->isVisible());
    EXPECT_TRUE(WindowMenuEntries().contains("Cross-Correlation Coefficients"));
    if (const char* keep = std::getenv("KV_RENDER_DIR")) {
        main->resize(1200, 900);
        QApplication::processEvents();
        main->grab().save(QString("%1/main-cccs.png").arg(keep));
        main->logFile()->grab().save(QString("%1/log.png").arg(keep));
    }
    // Its Print: the grid print engine's options dialog, then the file that keeps the pages.
    ClickInModal("P001", "Command1_0");
    dialogs.answerSave(folder + "/ccc.pdf");
    Click("cmdPrintMe");
    EXPECT_EQ(kvtest::ReadFileText(folder + "/ccc.pdf").substr(0, 5), "%PDF-");
    if (const char* keep = std::getenv("KV_RENDER_DIR")) fs::copy_file(folder + "/ccc.pdf", fs::path(keep) / "ccc.pdf", fs::copy_options::overwrite_existing);
    // The main window's Print with the table in front does the same.
    main->mdiArea()->setActiveSubWindow(Frame("frmCCCs"));
    ClickInModal("P001", "Command1_0");
    dialogs.answerSave(folder + "/ccc-main.pdf");
    Menu("mnuPrint");
    EXPECT_EQ(kvtest::ReadFileText(folder + "/ccc-main.pdf").substr(0, 5), "%PDF-");

    const std::string experiment = folder + "/run.exz";
    dialogs.answerSave(experiment);
    Menu("mnuFileSave");
    ASSERT_TRUE(fs::exists(experiment));

    Menu("mnuFileNew");  // the log was saved with the experiment: no question
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(data->DataRowCount(), 1);
    EXPECT_EQ(LogPictures(), 0);
    EXPECT_FALSE(Frame("frmCCCs")->isVisible());  // it showed the discarded fit
    EXPECT_FALSE(main->Item("mnuFileSaveSets")->isEnabled());

    emit main->Menu("mnuFile")->aboutToShow();
    ASSERT_EQ(main->Item("mnuRecDocs_0")->text().toStdString(), experiment);
    Menu("mnuRecDocs_0");
    ASSERT_EQ(kv::gDataSetCount, 3);
    EXPECT_EQ(data->DataRowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Find<QLineEdit>(QString("txtLoadData_%1").arg(i))->text().toStdString(),
                  kv::gDataSets(i).FileName.trimmed());
    EXPECT_EQ(PointsOutOfUse(0), 5);
    EXPECT_EQ(kv::gFitParams.MWB, mw);
    EXPECT_EQ(LogPictures(), 3);
    EXPECT_TRUE(LogHas("Model :: Monomer-Nmer"));
    EXPECT_EQ(kv::gGraphCount, 3);
    EXPECT_TRUE(main->Item("mnuFileSaveSets")->isEnabled());
}

// "Unload All" with four sets leaves no row behind; the next load starts at 1.
TEST_F(ProgramTest, UnloadAllRemovesEveryRow)
{
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1", "00103.RA1", "00201.RA1"});
    ASSERT_EQ(data->DataRowCount(), 4);
    Click("cmdRemoveAllData");
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(data->DataRowCount(), 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(main->findChild<QWidget*>(QString("txtLoadData_%1").arg(i)), nullptr) << i;
    EXPECT_FALSE(main->Item("mnuFileSaveSets")->isEnabled());
    LoadScans({"00103.RA1"});
    EXPECT_EQ(data->DataRowCount(), 1);
    EXPECT_EQ(Find<QLineEdit>("txtLoadData_0")->text().toStdString(), kv::gDataSets(0).FileName.trimmed());
}

// The small windows of the data window: Info, the one-time hint, the
// nonideality warning and the reference-concentration tool.
TEST_F(ProgramTest, InfoHintWarningAndTheReferenceConcentrationTool)
{
    kv::SaveSetting("Settings", "ShowHints", "1");
    kv::SaveSetting("Settings", "ShowNIWarning", "1");
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});

    QString info;
    OnModal("frmInfo", [&info](QWidget& w) {
        info = w.findChild<QPlainTextEdit*>("Text1")->toPlainText();
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    Click("cmdShowInfo_1");
    EXPECT_EQ(info.toStdString(), kv::gDataSets(1).Comment.trimmed() + "\n" + kv::gDataSets(1).Header.trimmed());

    // Setup Fit of the nonideal model: the hint as the Fit Control page shows
    // for the first time, then the warning.
    Find<QComboBox>("cmbModel")->setCurrentIndex(1);
    ClickInModal("frmGraphicalRefC", "Command1");
    ClickInModal("frmNIWarn", "cmdOK");
    Click("cmdSetFit");
    EXPECT_TRUE(kv::gRefCHintShown);
    EXPECT_TRUE(kv::gShowNIWarning);
    // Again: no hint, the warning again; "Don't show this again" ends it.
    OnModal("frmNIWarn", [](QWidget& w) {
        w.findChild<QCheckBox*>("chkDontShow")->setChecked(true);
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    Click("cmdSetFit");
    EXPECT_FALSE(kv::gShowNIWarning);
    Click("cmdSetFit");  // no window at all now

    // A double click on a reference-concentration box opens the tool on its row.
    const double before = kv::gDataSets(kv::gFitSetIndex(1)).RefConc;
    QTest::mouseDClick(Find<QLineEdit>("txtRefConc_1"), Qt::LeftButton);
    kv::frmSetRefConc* tool = kv::SetRefConcWindow();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(kv::gRefCRow, 1);
    tool->hsSetRefC->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(kv::gDataSets(kv::gFitSetIndex(1)).RefConc, before);
    Click("cmdCancel");
    EXPECT_EQ(kv::gDataSets(kv::gFitSetIndex(1)).RefConc, before);
}

// The data window's popups are the main window's menus: the display-format
// items move the Options check marks and rewrite the simulation window, the
// cell-geometry menu opens with the row's geometry checked, and on a blank the
// edit chart's delete and restore items are shown disabled.
TEST_F(ProgramTest, DataWindowPopupsAreTheMainWindowsMenus)
{
    Start();
    Menu("mnuSimulate");
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(3);
    Click("cmdSetFit");

    dialogs.answerPopup(2);  // "Display K"
    QTest::mouseClick(DataLabel("lblLnK1"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(kv::gKFormat, 2);
    EXPECT_TRUE(main->Item("mnuOptionDispK")->isChecked());
    EXPECT_FALSE(main->Item("mnuOptionDispLnK")->isChecked());
    EXPECT_EQ(DataLabel("lblLnK1")->text(), "K1");
    QWidget* sim = main->FindWindow("frmSim");
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->findChild<QLabel*>("lblLnK1")->text(), "K1");

    dialogs.answerPopup(0);  // "Display MW"
    QTest::mouseClick(DataLabel("lblMWB"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(kv::gUseBuoyantMW);
    EXPECT_TRUE(main->Item("mnuUseMW")->isChecked());

    // Cell geometry of rows 2 and 3 from the second geometry of the file.
    Click("chkCalcConcs");
    ASSERT_GE(kv::gCellGeomCount, 2);
    dialogs.answerPopup(1);
    QTest::mouseClick(DataLabel("lblFitNum_1"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(dialogs.shown().back().checked, (std::vector<bool>{true, false}));
    EXPECT_EQ(kv::gCellType(0), 0);
    EXPECT_EQ(kv::gCellType(1), 1);
    EXPECT_EQ(kv::gCellType(2), 1);
    EXPECT_TRUE(main->Item("mnuCellGeom_1")->isChecked());
    dialogs.answerPopup(-1);  // closed without a choice: row 3 keeps its geometry
    QTest::mouseClick(DataLabel("lblFitNum_2"), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(dialogs.shown().back().checked, (std::vector<bool>{false, true}));
    EXPECT_EQ(kv::gCellType(2), 1);

    // A blank on the edit chart: zoom and cancel only.
    auto* combo = Find<QComboBox>("comboDataFile");
    combo->setCurrentIndex(combo->findText("00201.RA1"));
    Click("cmdLoadBlank");
    ASSERT_EQ(kv::gDataSetCount, 4);
    Click("cmdEditData_3");
    QApplication::processEvents();
    dialogs.answerPopup(5);  // "Cancel"
    BandOverFirstPoints(4);
    EXPECT_EQ(dialogs.shown().back().items, (std::vector<std::string>{"Zoom In", "Delete Outside", "Delete Inside",
                                                                      "Restore Outside", "Restore Inside", "Cancel"}));
    EXPECT_EQ(dialogs.shown().back().enabled, (std::vector<bool>{true, false, false, false, false, true}));
    EXPECT_EQ(PointsOutOfUse(3), 0);
}

// The preview is a child window of the main window, listed in its Window
// menu; its close box only hides it, and File > New hides the stale preview.
TEST_F(ProgramTest, PreviewIsAChildWindowThatNewHides)
{
    Start();
    ChooseFolder(kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});
    Click("cmdSetFit");
    EXPECT_FALSE(WindowMenuEntries().contains("Preview Fit"));
    Click("cmdPreviewFit");
    QMdiSubWindow* frame = Frame("frmPreview");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), frame);
    EXPECT_TRUE(WindowMenuEntries().contains("Preview Fit"));
    EXPECT_EQ(Find<kv::ChartControl>("teePreview")->TitleLine0(),
              "(1) " + kv::gDataSets(0).FileName.trimmed() + " : Data Plot");
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(Frame("frmPreview"), frame);  // kept with its charts
    Click("cmdPreviewFit");
    EXPECT_TRUE(frame->isVisible());
    Click("cmdPreviewIt");  // the file preview on the "Source Files" page
    auto* filePreview = Find<kv::ChartControl>("TChartPreview");
    EXPECT_GT(filePreview->PointCount(0), 0);

    dialogs.answerMsgBox(kv::mb::No);  // Discard: not saved since it changed
    Menu("mnuFileNew");
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(filePreview->PointCount(0), 0);
    EXPECT_FALSE(WindowMenuEntries().contains("Preview Fit"));
}

}  // namespace
