#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>

#include <cmath>

#include "core/path_text.h"
#include "core/common.h"
#include "core/qt/settings.h"
#include "core/val.h"
#include "platform/twips.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

using kvtest::MainWindowTest;

struct ItemCase {
    const char* name;
    const char* caption;
};

// Every item of the menu bar and of the popups, in menu order.
const ItemCase kItems[] = {
    {"mnuFile", "&File"}, {"mnuFileNew", "&New Experiment"}, {"mnuFileOpen", "&Load Experiment"},
    {"mnuFileSave", "&Save Experiment"}, {"mnuFileMRU", "Recent Files"}, {"mnuRecDocs_0", "Empty"},
    {"mnuFileSaveSets", "Save Loaded &Data"}, {"mnuFileSaveCorrected", "Save Offset Corrected Data"},
    {"mnuSaveLog", "Save Log &File"}, {"mnuFileExit", "&Exit"}, {"mnuGraph", "&Graphs"},
    {"mnuLogGraphs", "Show in &Log"}, {"mnuGraphSave", "&Save for Export"}, {"mnuExpGraph", "&Export"},
    {"mnuCanGraphs", "&Delete All"}, {"mnuGraphEdit", "Set Edit Colors"}, {"mnuSetGoodPointsColor", "Good Points"},
    {"mnuSetDeletedPointsColor", "Deleted Points"}, {"mnuPrint", "&Print"}, {"mnuOptions", "&Options"},
    {"mnuOptFitting", "Fitting"}, {"mnuUseBuoyant", "Display Buoyant MW"}, {"mnuUseMW", "Display MW"},
    {"mnuOptionDispLnK", "Display ln(K)s"}, {"mnuOptionDispLog10K", "Display Log10(K)s"},
    {"mnuOptionDispK", "Display K"}, {"mnuPlotOpts", "Plots"}, {"mnuPlotSubOffsets", "Subtract Baseline"},
    {"mnuPlotUsePSI", "Plot Using (r^2 - r0^2)/2"}, {"mnuOptionCellGeom", "Cell Geometry"},
    {"mnuCellGeom_0", "default"}, {"mnuSetVbar", "Set vbar/vbar(A)"}, {"mnuSetVbarB", "Set vbar(B)"},
    {"mnuSetRho", "Set density"}, {"mnuSetCritCCC", "Set Critical CCC"}, {"mnuSetMCTol", "Set MC Tolerance"},
    {"mnuSimulate", "&Simulation"}, {"mnuMatch", "&Match"}, {"mnuWindow", "&Window"},
    {"mnuWindowCascade", "&Cascade"}, {"mnuWindowTileHorizontal", "Tile &Horizontal"},
    {"mnuWindowTileVertical", "Tile &Vertical"}, {"mnuWindowArrangeIcons", "&Arrange Icons"},
    {"mnuHelp", "&Help"}, {"mnuHelpContents", "&Contents"}, {"mnuHelpSearchForHelpOn", "&Search For Help On..."},
    {"mnuHelpAbout", "&About "},
    // Popups.
    {"mnuEditData", "EditMenu"}, {"ZoomInMarq", "Zoom In"}, {"JustZoomOut", "Zoom Out"},
    {"DelOutMarq", "Delete Outside"}, {"DelInMarq", "Delete Inside"}, {"RestOutMarq", "Restore Outside"},
    {"RestInMarq", "Restore Inside"}, {"mnuCopyToLog", "Copy to Logfile"}, {"CancelEdit", "Cancel"},
    {"mnuLinkTo", "LinkMenu"}, {"mnuLinkToSet_0", "1"}, {"mnuBlank", "BlankMenu"}, {"mnuBlankSets_0", ""},
    {"mnuCancelBlank", "Cancel"}, {"mnuRTBcontext", "RTB context menu"}, {"mnuRTBcopy", "Copy"},
    {"mnuRTBcut", "Cut"}, {"mnuRTBdelete", "Delete"}, {"mnuRTBpaste", "Paste"}, {"mnuRTBselectall", "Select All"},
    {"mnuRTBfont", "Change Font"}, {"mnuKDisplay", "KDisplayOptions"}, {"popmnuDispLnK", "Display ln(K)s"},
    {"popmnuDispLogK", "Display Log10(K)s"}, {"popmnuDispK", "Display K"}, {"mnuMWDisplay", "MWDisplayOptions"},
    {"popmnuDispMW", "Display MW"}, {"popmnuDispMWB", "Display Buoyant MW"},
};

TEST_F(MainWindowTest, EveryMenuItemHasItsNameAndCaption)
{
    Start();
    EXPECT_EQ(w->objectName(), "frmMain");
    EXPECT_EQ(w->windowTitle(), "Kestrevan");
    for (const auto& c : kItems) {
        QAction* a = Item(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), c.caption) << c.name;
    }
    // The bar itself, in order.
    QStringList bar;
    for (QAction* a : w->menuBar()->actions()) bar << a->objectName();
    EXPECT_EQ(bar, (QStringList{"mnuFile", "mnuGraph", "mnuPrint", "mnuOptions", "mnuSimulate", "mnuMatch",
                                "mnuWindow", "mnuHelp"}));
    // Separators of the File menu keep their names and places.
    QStringList file;
    for (QAction* a : w->Menu("mnuFile")->actions()) file << a->objectName();
    EXPECT_EQ(file, (QStringList{"mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFilebar1", "mnuFileMRU",
                                 "mnuFileBar0", "mnuFileSaveSets", "mnuFileSaveCorrected", "mnuSaveLog",
                                 "mnuFileBar3", "mnuFileExit"}));
    EXPECT_EQ(Item("mnuFileNew")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(Item("mnuFileOpen")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Item("JustZoomOut")->shortcut(), QKeySequence("Ctrl+Z"));
    for (const auto& [menu, context] : {std::pair{"mnuFile", 1010}, {"mnuGraph", 1020}, {"mnuOptions", 1040},
                                        {"mnuWindow", 1060}})
        EXPECT_EQ(w->Menu(menu)->property("helpContext").toInt(), context) << menu;
    EXPECT_EQ(Item("mnuPrint")->property("helpContext").toInt(), 1030);
    EXPECT_EQ(Item("mnuSimulate")->property("helpContext").toInt(), 1050);
}

TEST_F(MainWindowTest, StatesAfterStartUp)
{
    Start();
    EXPECT_TRUE(Item("mnuFileSave")->isEnabled());  // the log window enables it
    EXPECT_FALSE(Item("mnuSaveLog")->isEnabled());
    EXPECT_FALSE(Item("mnuRecDocs_0")->isEnabled());
    EXPECT_FALSE(Item("mnuFileSaveSets")->isEnabled());
    EXPECT_FALSE(Item("mnuFileSaveCorrected")->isVisible());
    EXPECT_TRUE(Item("mnuSetMCTol")->isVisible());
    EXPECT_FALSE(Item("mnuOptionCellGeom")->isVisible());
    EXPECT_FALSE(Item("mnuExpGraph")->isEnabled());
    EXPECT_FALSE(Item("mnuCanGraphs")->isEnabled());
    EXPECT_FALSE(Item("JustZoomOut")->isVisible());
    EXPECT_FALSE(Item("mnuCopyToLog")->isVisible());
    // No simulation or matching window is built into this program yet.
    EXPECT_FALSE(Item("mnuSimulate")->isEnabled());
    EXPECT_FALSE(Item("mnuMatch")->isEnabled());
    EXPECT_EQ(w->statusPanel()->text(), " ");
    // The model list of the data window holds the eleven names, the first chosen.
    auto* list = static_cast<QComboBox*>(Data("cmbModel"));
    ASSERT_EQ(list->count(), 11);
    EXPECT_EQ(list->itemText(0).toStdString(), kv::gModelNames(0));
    EXPECT_EQ(list->itemText(10).toStdString(), kv::gModelNames(10));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(kv::gRefCHintShown);
    EXPECT_EQ(kv::gLogWindowHandle, w->document());
}

TEST_F(MainWindowTest, CheckMarksFollowTheStoredOptionsNotTheDesign)
{
    kv::gSaveGraphs = false;
    kv::gLogGraphs = false;
    kv::gSubtractOffsets = false;
    kv::gPlotUsingPSI = true;
    kv::gUseBuoyantMW = false;
    kv::gKFormat = 1;
    Start();
    EXPECT_FALSE(Item("mnuGraphSave")->isChecked());
    EXPECT_FALSE(Item("mnuLogGraphs")->isChecked());
    EXPECT_FALSE(Item("mnuPlotSubOffsets")->isChecked());
    EXPECT_TRUE(Item("mnuPlotUsePSI")->isChecked());
    EXPECT_FALSE(Item("mnuUseBuoyant")->isChecked());
    EXPECT_TRUE(Item("mnuUseMW")->isChecked());
    EXPECT_FALSE(Item("mnuOptionDispLnK")->isChecked());
    EXPECT_TRUE(Item("mnuOptionDispLog10K")->isChecked());
    EXPECT_FALSE(Item("mnuOptionDispK")->isChecked());
}

TEST_F(MainWindowTest, AKFormatOutsideTheThreeKeepsTheDesignMarks)
{
    kv::gKFormat = 7;
    Start();
    EXPECT_TRUE(Item("mnuOptionDispLnK")->isChecked());
    EXPECT_FALSE(Item("mnuOptionDispLog10K")->isChecked());
    EXPECT_FALSE(Item("mnuOptionDispK")->isChecked());
}

TEST_F(MainWindowTest, TogglesChangeFlagAndMarkTogether)
{
    Start();
    struct Case {
        const char* item;
        bool* flag;
    } cases[] = {{"mnuLogGraphs", &kv::gLogGraphs},
                 {"mnuGraphSave", &kv::gSaveGraphs},
                 {"mnuPlotSubOffsets", &kv::gSubtractOffsets},
                 {"mnuPlotUsePSI", &kv::gPlotUsingPSI}};
    for (const auto& c : cases) {
        const bool before = Item(c.item)->isChecked();
        Item(c.item)->trigger();
        EXPECT_EQ(Item(c.item)->isChecked(), !before) << c.item;
        EXPECT_EQ(*c.flag, !before) << c.item;
        Item(c.item)->trigger();
        EXPECT_EQ(Item(c.item)->isChecked(), before) << c.item;
        EXPECT_EQ(*c.flag, before) << c.item;
        // The mark decides: a checked item turns the flag off even when it was off.
        Item(c.item)->setChecked(true);
        *c.flag = false;
        Item(c.item)->trigger();
        EXPECT_FALSE(Item(c.item)->isChecked()) << c.item;
        EXPECT_FALSE(*c.flag) << c.item;
    }
}

TEST_F(MainWindowTest, OnlyTheChosenCellGeometryIsChecked)
{
    Start();
    w->SetCellGeometryCaptions({"Sector", "Parallel", "Other"});
    kv::gCellGeomCount = 3;
    Item("mnuCellGeom_0")->trigger();
    Item("mnuCellGeom_2")->trigger();
    EXPECT_FALSE(Item("mnuCellGeom_0")->isChecked());
    EXPECT_FALSE(Item("mnuCellGeom_1")->isChecked());
    EXPECT_TRUE(Item("mnuCellGeom_2")->isChecked());
}

TEST_F(MainWindowTest, ColourDialogsPresetAndCancel)
{
    Start();
    kv::gGoodColor = 0xFF0000;
    dialogs.answerColor(0x00FF00);
    Item("mnuSetGoodPointsColor")->trigger();
    EXPECT_EQ(kv::gGoodColor, 0x00FF00);
    kv::gDeletedColor = 0xFF;
    dialogs.answerColor(std::nullopt);
    Item("mnuSetDeletedPointsColor")->trigger();
    EXPECT_EQ(kv::gDeletedColor, 0xFF);
}

struct NumericCase {
    const char* item;
    double* variable;
    double start;
    const char* answer;  // nullptr: Cancel
    const char* message; // nullptr: no message
    const char* messageTitle;
    double after;
};

TEST_F(MainWindowTest, NumericOptionsRefuseBadEntries)
{
    Start();
    const NumericCase cases[] = {
        {"mnuSetCritCCC", &kv::gCriticalCCC, 0.9, "1", "Out-of-range Value Entered", "Critical CCC Value Error", 0.9},
        {"mnuSetCritCCC", &kv::gCriticalCCC, 0.9, "0", "Out-of-range Value Entered", "Critical CCC Value Error", 0.9},
        {"mnuSetCritCCC", &kv::gCriticalCCC, 0.9, "x", "Illegal Value Entered", "Critical CCC Value Error", 0.9},
        {"mnuSetCritCCC", &kv::gCriticalCCC, 0.9, "0.95", nullptr, nullptr, 0.95},
        {"mnuSetMCTol", &kv::gMassConsTol, 1, "10", nullptr, nullptr, 10},
        {"mnuSetMCTol", &kv::gMassConsTol, 1, "10.000001", "Out-of-range Value Entered", "MC Tolerance Value Error", 1},
        {"mnuSetMCTol", &kv::gMassConsTol, 1, "0", "Out-of-range Value Entered", "MC Tolerance Value Error", 1},
        {"mnuSetMCTol", &kv::gMassConsTol, 1, "abc", "Illegal Value Entered", "MC Tolerance Entry Error", 1},
        {"mnuSetRho", &kv::gDensity, 1, "0.5", "Out-of-range Value Entered", "Density Value Error", 1},
        {"mnuSetRho", &kv::gDensity, 1, "1..2", "Illegal Value Entered", "Density Entry Error", 1},
        {"mnuSetRho", &kv::gDensity, 1, "0.51", nullptr, nullptr, 0.51},
        {"mnuSetRho", &kv::gDensity, 1, "", nullptr, nullptr, 1},
        {"mnuSetRho", &kv::gDensity, 1, nullptr, nullptr, nullptr, 1},
        {"mnuSetVbar", &kv::gVbar, 0.73, "0.25", "Out-of-range Value Entered", "Vbar Value Error", 0.73},
        {"mnuSetVbar", &kv::gVbar, 0.73, "-", "Illegal Value Entered", "Vbar Entry Error", 0.73},
        {"mnuSetVbar", &kv::gVbar, 0.73, "7", nullptr, nullptr, 7},
        {"mnuSetVbarB", &kv::gVbarB, 0.73, "0.2500", "Out-of-range Value Entered", "Vbar Value Error", 0.73},
        {"mnuSetVbarB", &kv::gVbarB, 0.73, "0.26", nullptr, nullptr, 0.26},
    };
    for (const auto& c : cases) {
        *c.variable = c.start;
        const std::size_t shownBefore = dialogs.shown().size();
        dialogs.answerInput(c.answer ? std::optional<std::string>(c.answer) : std::nullopt);
        if (c.message) dialogs.answerMsgBox(kv::mb::OK);
        Item(c.item)->trigger();
        EXPECT_EQ(*c.variable, c.after) << c.item << " " << (c.answer ? c.answer : "cancel");
        ASSERT_EQ(dialogs.shown().size(), shownBefore + (c.message ? 2 : 1)) << c.item;
        if (c.message) {
            const auto& box = dialogs.shown().back();
            EXPECT_EQ(box.text, c.message) << c.item << " " << c.answer;
            EXPECT_EQ(box.title, c.messageTitle) << c.item << " " << c.answer;
            EXPECT_EQ(box.style, kv::mb::OKOnly | kv::mb::Exclamation);
        }
    }
    EXPECT_EQ(kv::gFitParams.Density, 0.51);
    EXPECT_EQ(kv::gFitParams.Vbar, 7);
    EXPECT_EQ(kv::gFitParams.VbarB, 0.26);
}

TEST_F(MainWindowTest, NumericOptionsShowPromptTitleAndCurrentValue)
{
    Start();
    kv::gCriticalCCC = 0.95;
    kv::gMassConsTol = 1;
    kv::gDensity = 1;
    kv::gVbar = 0.73;
    kv::gVbarB = 0.7;
    struct Case {
        const char* item;
        const char* title;
        const char* prompt;
        const char* shown;
    } cases[] = {
        {"mnuSetCritCCC", "Set critical CCC value",
         "Enter a value for the absolute value of the \r\ncritical cross-correlation coefficient\r\n"
         "(for display purposes only)",
         "0.95"},
        {"mnuSetMCTol", " Set mass conservation fitting tolerance ",
         "Enter a value for MC tolerance\r\n[ (tight) 0 < MCTol <= 10 (loose) ]", "1."},
        {"mnuSetRho", "Set solution density", "Enter a value for density", "1."},
        {"mnuSetVbar", "Set vbar / vbar(A)",
         "Enter a value for vbar for single component models, or vbar(A) for hetero-models", "0.7300"},
        {"mnuSetVbarB", "Set vbar(B)", "Enter a value for vbar(B) for hetero-models", "0.7000"},
    };
    for (const auto& c : cases) {
        dialogs.answerInput(std::nullopt);
        Item(c.item)->trigger();
        const auto& box = dialogs.shown().back();
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.prompt);
        EXPECT_EQ(dialogs.inputDefaults().back(), c.shown);
    }
}

TEST_F(MainWindowTest, DensityAndVbarRewriteTheMolarMassesOnlyWhenShownAsMW)
{
    Start();
    kv::gFitParams.MWB = 7500;
    kv::gFitParams.MWB2 = 7500;
    kv::gVbar = 0.73;
    kv::gVbarB = 0.73;
    kv::gDensity = 1;
    static_cast<QLineEdit*>(Data("txtMWB"))->setText("unchanged");
    static_cast<QLineEdit*>(Data("txtMWB2"))->setText("unchanged");
    kv::gUseBuoyantMW = true;
    dialogs.answerInput("0.75");
    Item("mnuSetVbar")->trigger();
    EXPECT_EQ(DataText("txtMWB"), "unchanged");

    kv::gUseBuoyantMW = false;
    dialogs.answerInput("0.73");
    Item("mnuSetVbar")->trigger();
    EXPECT_EQ(DataText("txtMWB"), "2.778E+4");  // 7500 / (1 - 0.73)
    EXPECT_EQ(DataText("txtMWB2"), "unchanged");
    dialogs.answerInput("1.5");
    Item("mnuSetRho")->trigger();  // 1 - 0.73 * 1.5 < 0: a negative molar mass
    EXPECT_EQ(DataText("txtMWB"), "-7.895E+4");
    EXPECT_EQ(DataText("txtMWB2"), "-7.895E+4");
    EXPECT_EQ(kv::gFitParams.MWB, 7500);  // the stored buoyant masses stay
}

TEST_F(MainWindowTest, KFormatsRewriteBoxesAndLabels)
{
    Start();
    kv::gFitParams.LnK1 = 14;
    kv::gFitParams.LnK2 = 2;
    kv::gFitParams.LnK3 = 3;
    struct Case {
        const char* item;
        int format;
        const char* k1;
        const char* label1;
        const char* label2;
    } cases[] = {{"mnuOptionDispLog10K", 1, "6.0801", "LogK1", "LogK2"},
                 {"mnuOptionDispK", 2, "1.203E+6", "K1", "K2"},
                 {"popmnuDispLogK", 1, "6.0801", "LogK1", "LogK2"},
                 {"popmnuDispK", 2, "1.203E+6", "K1", "K2"},
                 {"popmnuDispLnK", 0, "14.0000", "LnK1", "LnK2"},
                 {"mnuOptionDispLnK", 0, "14.0000", "LnK1", "LnK2"}};
    const char* marks[] = {"mnuOptionDispLnK", "mnuOptionDispLog10K", "mnuOptionDispK"};
    for (const auto& c : cases) {
        Item(c.item)->trigger();
        EXPECT_EQ(kv::gKFormat, c.format) << c.item;
        for (int f = 0; f < 3; ++f) EXPECT_EQ(Item(marks[f])->isChecked(), f == c.format) << c.item;
        EXPECT_EQ(DataText("txtLnK1"), c.k1) << c.item;
        EXPECT_EQ(DataText("lblLnK1"), c.label1) << c.item;
        EXPECT_EQ(DataText("lblLnK2"), c.label2) << c.item;
    }
    EXPECT_EQ(kv::gFitParams.LnK1, 14);  // display only

    // Isodesmic: only the first label changes; ratios held: only the first box.
    static_cast<QComboBox*>(Data("cmbModel"))->setCurrentIndex(9);
    kv::gConstrainKRatios = true;
    static_cast<QLineEdit*>(Data("txtLnK2"))->setText("2 (ratio)");
    Item("mnuOptionDispK")->trigger();
    EXPECT_EQ(DataText("lblLnK1"), "Ki");
    EXPECT_EQ(DataText("lblLnK2"), "LnK2");
    EXPECT_EQ(DataText("txtLnK2"), "2 (ratio)");
    static_cast<QComboBox*>(Data("cmbModel"))->setCurrentIndex(10);
    kv::gConstrainKRatios = false;
    Item("mnuOptionDispLog10K")->trigger();
    EXPECT_EQ(DataText("lblLnK1"), "LogKs");
    EXPECT_EQ(DataText("lblLnK2"), "LogKh");
    EXPECT_EQ(DataText("lblLnK3"), "LnK3");
}

TEST_F(MainWindowTest, TheSimulationWindowFollowsTheKFormatOnceLoaded)
{
    kv::frmMain::RegisterWindow("frmSim", [](kv::frmMain&) {
        QWidget* sim = kvtest::MakeFakeDataWindow();
        for (int i = 0; i < 11; ++i) {
            auto* b = new QRadioButton(sim);
            b->setObjectName(QString("optSimModel_%1").arg(i));
            b->setChecked(i == 10);
        }
        return sim;
    });
    Start();
    EXPECT_TRUE(Item("mnuSimulate")->isEnabled());
    kv::gSimK1 = 100;
    kv::gSimK2 = 0;  // not positive: no logarithm
    Item("mnuOptionDispLog10K")->trigger();  // not loaded yet: nothing to do
    EXPECT_EQ(w->FindWindow("frmSim"), nullptr);
    Item("mnuSimulate")->trigger();
    QWidget* sim = w->FindWindow("frmSim");
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(kv::IsFormLoaded("frmSim"));
    Item("mnuOptionDispLog10K")->trigger();
    auto text = [sim](const char* n) { return sim->findChild<QWidget*>(n)->property("text").toString(); };
    EXPECT_EQ(text("txtLnK1"), "2.0000");
    EXPECT_EQ(text("txtLnK2"), "Invalid procedure call or argument");
    EXPECT_EQ(text("lblLnK1"), "LogKs");
    EXPECT_EQ(text("lblLnK2"), "LogKh");
    EXPECT_EQ(text("lblLnK3"), "lblLnK3?");  // model 10 uses two constants
    EXPECT_EQ(sim->findChild<QWidget*>("txtLnK1")->toolTip(), "Base 10 log of Kself-assoc.");
    EXPECT_EQ(sim->findChild<QWidget*>("txtLnK2")->toolTip(), "Base 10 log of Khetero-assoc.");
    Item("mnuOptionDispK")->trigger();
    EXPECT_EQ(text("txtLnK1"), "1.000E+2");
    EXPECT_EQ(sim->findChild<QWidget*>("txtLnK1")->toolTip(), "Kself-assoc.");
    kv::frmMain::UnregisterWindow("frmSim");
}

TEST_F(MainWindowTest, MolarMassDisplayRelabelsAndConverts)
{
    Start();
    kv::gFitParams.MWB = 7500;
    kv::gFitParams.MWB2 = 3000;
    kv::gVbar = 0.73;
    kv::gVbarB = 0.73;
    kv::gDensity = 1;
    kv::gHeteroModel = false;
    Item("mnuUseMW")->trigger();
    EXPECT_FALSE(kv::gUseBuoyantMW);
    EXPECT_TRUE(Item("mnuUseMW")->isChecked());
    EXPECT_FALSE(Item("mnuUseBuoyant")->isChecked());
    EXPECT_EQ(DataText("lblMWB"), "MW");
    EXPECT_EQ(DataText("lblMWB2"), "MW-B");
    EXPECT_EQ(DataText("txtMWB"), "2.778E+4");
    kv::gHeteroModel = true;
    Item("popmnuDispMWB")->trigger();
    EXPECT_TRUE(kv::gUseBuoyantMW);
    EXPECT_TRUE(Item("mnuUseBuoyant")->isChecked());
    EXPECT_EQ(DataText("lblMWB"), "Buoy. MW-A");
    EXPECT_EQ(DataText("lblMWB2"), "Buoy. MW-B");
    EXPECT_EQ(DataText("txtMWB"), "7.500E+3");
    EXPECT_EQ(DataText("txtMWB2"), "3.000E+3");
    // vbar * density = 1: no molar mass can be formed, and the box says why.
    kv::gVbar = 0.5;
    kv::gDensity = 2;
    Item("popmnuDispMW")->trigger();
    EXPECT_EQ(DataText("txtMWB"), "Division by zero");
}

TEST_F(MainWindowTest, ExitAsksAndNoLeavesEverything)
{
    Start();
    w->show();
    kv::SaveSetting("Settings", "MainLeft", "1234");
    dialogs.answerMsgBox(kv::mb::No);
    Item("mnuFileExit")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Exit Program?");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::YesNo | kv::mb::Question);
    EXPECT_EQ(dialogs.shown()[0].title, "Kestrevan");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->document()->isVisible());
    EXPECT_EQ(kv::GetSetting("Settings", "MainLeft", ""), "1234");

    kv::gLogGraphs = false;
    dialogs.answerMsgBox(kv::mb::Yes);
    Item("mnuFileExit")->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(kv::GetSetting("Settings", "LogGraphs", ""), "0");
    EXPECT_NEAR(kv::Val(kv::GetSetting("Settings", "MainLeft", "")), kv::PixelsToTwips(w->x()), 0.5);
    EXPECT_NEAR(kv::Val(kv::GetSetting("Settings", "MainWidth", "")), kv::PixelsToTwips(w->width()), 0.5);
}

TEST_F(MainWindowTest, ClosingWhileMinimisedKeepsTheStoredPosition)
{
    Start();
    w->showMinimized();
    kv::SaveSetting("Settings", "MainTop", "777");
    dialogs.answerMsgBox(kv::mb::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(kv::GetSetting("Settings", "MainTop", ""), "777");
}

TEST_F(MainWindowTest, PositionAndWorkingFolderComeFromTheSettings)
{
    kv::SaveSetting("Settings", "MainLeft", "1440");
    kv::SaveSetting("Settings", "MainTop", "not a number");
    kv::SaveSetting("Settings", "MainWidth", "7200");
    kv::SaveSetting("Settings", "MainHeight", "4320");
    const std::string other = kvtest::MakeTempDir();
    kv::SavePathSetting("Settings", "LastDirectory", other);
    Start();
    EXPECT_EQ(w->x(), kv::TwipsToPixels(1440));
    EXPECT_EQ(w->y(), kv::TwipsToPixels(1000));  // the default for a value that is no number
    EXPECT_EQ(w->width(), kv::TwipsToPixels(7200));
    EXPECT_EQ(w->height(), kv::TwipsToPixels(4320));
    EXPECT_EQ(QDir::currentPath(), QDir(QString::fromStdString(other)).canonicalPath());
    w.reset();

    kv::SavePathSetting("Settings", "LastDirectory", other + "/gone");
    Start();
    EXPECT_EQ(QDir::currentPath(), QDir(QString::fromStdString(folder)).canonicalPath());
}

TEST_F(MainWindowTest, CommandLineEndingsDecideWhatHappens)
{
    kv::gCommandLine = folder + "/missing.EXZ";
    dialogs.answerMsgBox(kv::mb::OK);
    Start();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              kv::PathText(folder) + "/missing.EXZ :: File Can't Be Loaded\r\n" + std::strerror(ENOENT));
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Exclamation);  // as the menu's
    EXPECT_EQ(dialogs.shown()[0].title, "Kestrevan");
    w.reset();
    kv::gCommandLine = folder + "/missing.txt";  // any other ending, not there: ignored
    Start();
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

TEST_F(MainWindowTest, WindowMenuListsTheShownChildren)
{
    Start();
    w->show();
    emit w->Menu("mnuWindow")->aboutToShow();
    QStringList listed;
    for (QAction* a : w->Menu("mnuWindow")->actions())
        if (a->property("childWindow").toBool() && !a->isSeparator()) listed << a->text();
    EXPECT_TRUE(listed.contains("Log"));
    EXPECT_EQ(listed.size(), 2);  // the log and the (stand-in) data window
}

}  // namespace
