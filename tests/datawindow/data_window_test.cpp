// The data window driven through its controls: captions and names, loading
// scan files with the buttons, "Setup Fit", the entry checks and a whole fit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fitwindows/frm_cccs.h"
#include "platform/chart/chart_control.h"
#include "platform/twips.h"
#include "fit/fit_state.h"
#include "tests/support/kv_test.h"

namespace {

using namespace kv;

const std::string kScans = std::string(KV_SOURCE_DIR) + "/tests/datasets/data";
const std::string kFitScans = std::string(KV_SOURCE_DIR) + "/tests/fit/data";

class DataWindowTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kvtest::EnsureApp();
        InitConstants();
        InitDefaultFitParams();
        ResetFitState();
        gUseBuoyantMW = true;  // molar masses shown as stored
        w = std::make_unique<frmData>();
        InstallFitWindow(w.get());
        hooks().modelIndex = [this] { return w->ModelIndex(); };
        w->SetCurrentFolder(kScans);
        w->Form_Load();
        w->show();
    }
    void TearDown() override
    {
        InstallFitWindow(nullptr);
        w.reset();
        KvTest::TearDown();
    }
    template <class T>
    T* Find(const char* name)
    {
        auto* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    void Choose(const std::string& file)
    {
        const int i = w->comboDataFile->findText(QString::fromStdString(file));
        ASSERT_GE(i, 0) << file;
        w->comboDataFile->setCurrentIndex(i);
        w->comboDataFile_Click();
    }
    void OpenFolder(const std::string& folder)
    {
        dialogs.answerFolder(folder);
        Click("btnChangeDir");
    }
    std::string Text(const char* name)
    {
        auto* c = w->findChild<QWidget*>(name);
        EXPECT_NE(c, nullptr) << name;
        if (auto* l = qobject_cast<QLabel*>(c)) return l->text().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->text().toStdString();
        if (auto* g = qobject_cast<QGroupBox*>(c)) return g->title().toStdString();
        return {};
    }
    std::unique_ptr<frmData> w;
};

TEST_F(DataWindowTest, EveryControlExistsWithItsNameAndCaption)
{
    EXPECT_EQ(w->objectName(), "frmData");
    ASSERT_EQ(w->dataTab->count(), 4);
    const char* const tabs[] = {"Source Files", "Loaded Data", "Fit Control", "Edit"};
    for (int t = 0; t < 4; ++t) EXPECT_EQ(w->dataTab->tabText(t).toStdString(), tabs[t]);

    const std::pair<const char*, const char*> captions[] = {
        {"btnChangeDir", "Change Folder"},   {"LblSelectFile", "Select File"}, {"cmdPreviewIt", "Preview"},
        {"cmdLoadFile", "Load"},             {"cmdMultiLoad", "Load Multiple"}, {"cmdLoadBlank", "Load Blank"},
        {"frFileType", "FileTypes"},         {"optFileType_0", "IP,RA"},       {"optFileType_1", "DAT"},
        {"optFileType_2", "FI"},             {"optFileType_3", "EL"},          {"frSectors", "Centerpiece"},
        {"optCntrpiece_0", "2 channels"},    {"optCntrpiece_1", "6 channels"}, {"optCntrpiece_2", "8 channels"},
        {"frChannels", "Load Channels"},     {"chkChannel_0", "A"},            {"chkChannel_3", "D"},
        {"lblUse4Fit", "Fit?"},              {"lblLoadedData", "Local Dataset Name"}, {"lblModel", "Model"},
        {"cmdSetFit", "Setup Fit"},          {"cmdRemoveAllData", "Unload All"}, {"cmdEditData_0", "Edit"},
        {"cmdShowInfo_0", "Info"},           {"cmdBlankData_0", "B"},          {"lblUseModel", "Ideal"},
        {"lblMWB", " Buoy.MW-A "},           {"txtMWB", "7500"},               {"lblN1mer", "N1"},
        {"lblN2mer", "N2"},                  {"lblAlpha", "Alpha"},            {"lblLnK1", "LnK1"},
        {"lblLnK2", "LnK2"},                 {"lblLnK3", "LnK3"},              {"lblVirialC", "B*M"},
        {"lblTemp", "Temperature"},          {"lblDegC", "20"},                {"lblUseMC", "Use Mass Conserv."},
        {"lblCalcConcs", "Calc. Loading Conc."}, {"cmdFitMe", "Fit"},          {"cmdCalcCI", "Calc. CI"},
        {"cmdShowCCCs", "CCCs"},             {"cmdPreviewFit", "Preview"},     {"lblDataSet", "Dataset Name"},
        {"lblSpeed", "Speed"},               {"lblBaseline", "Baseline"},      {"lblRef", "Ref.Conc."},
        {"lblRefB", "Ref.Conc. B"},          {"lblExtA", "Ext.Coef."},         {"lblExtB", "Ext.Coef.B"},
        {"lblRmen", "R(men.)"},              {"lblRbase", "R(base)"},          {"lblLinkTo", " LinkTo "},
        {"lblFitNum_0", "1"},                {"txtOffset_0", "0.0"},           {"txtRefConc_0", "0.5"},
        {"txtExtCoeff_0", "9.999E-12"},      {"txtALoad_0", "1.000E-06"},      {"txtLinkTo_0", "99"},
        {"cmdZoomOut", "Zoom Out"},          {"cmdRestoreAll", "Restore All"}, {"cmdSetMenBase", "Set Meniscus/Base"},
    };
    for (const auto& [name, caption] : captions) EXPECT_EQ(Text(name), caption) << name;
    for (const char* name : {"dataTab", "dataStatusBar", "lblCurrentDir", "Line1", "cmdRefreshLB", "comboDataFile",
                             "txtFileComment", "TChartPreview", "cmbModel", "tabFrame1", "lblDatasetNum_0",
                             "chkUseData_0", "txtLoadData_0", "cmdRemoveData_0", "tabVScroll1", "tabFrame2",
                             "chkMWB", "chkLnK1", "chkConstrainKratios", "chkUseMC", "chkCalcConcs", "lblRunSpeed_0",
                             "lblLambda_0", "chkOffset_0", "chkRefC_0", "chkRefC2_0", "txtRefConc2_0", "txtRmen_0",
                             "txtRbase_0", "txtBLoad_0", "Shape1", "tabVScroll2", "Line2", "editTChart"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
    ASSERT_EQ(w->cmbModel->count(), 11);
    EXPECT_EQ(w->cmbModel->itemText(0).toStdString(), gModelNames(0));
    EXPECT_EQ(w->cmbModel->itemText(10).toStdString(), gModelNames(10));
    // Loading leaves the source page current with the other pages off.
    EXPECT_EQ(w->dataTab->currentIndex(), tab::SourceFiles);
    for (int t = 1; t <= 3; ++t) EXPECT_FALSE(w->dataTab->isTabEnabled(t));
}

TEST_F(DataWindowTest, FolderCaptionKeepsTheLast37CharactersOfALongFolder)
{
    const std::string forty(40, 'a');
    w->SetCurrentFolder(forty);
    EXPECT_EQ(Text("lblCurrentDir"), "Current Directory:: " + forty);
    const std::string fortyOne = "b" + forty;
    w->SetCurrentFolder(fortyOne);
    EXPECT_EQ(Text("lblCurrentDir"), "Current Directory:: ..." + fortyOne.substr(4));
    // Characters, not bytes: "ä" and "测" are one each.
    const std::string named = "/L\xC3\xA4ufe \xE6\xB5\x8B" + std::string(32, 'c');  // 40 characters
    w->SetCurrentFolder(named);
    EXPECT_EQ(Text("lblCurrentDir"), "Current Directory:: " + named);
    w->SetCurrentFolder("b" + named);
    EXPECT_EQ(Text("lblCurrentDir"), "Current Directory:: ...ufe \xE6\xB5\x8B" + std::string(32, 'c'));  // "b/L\xC3\xA4" cut
}

// A folder and a scan named beyond Latin-1 ("Läufe 测试"): listed, previewed,
// loaded and shown as named; the log names the folder; the set's name passes
// its own check when the user leaves its box.
TEST_F(DataWindowTest, AFolderAndScanNamedBeyondLatinOneAreListedLoadedAndShownAsNamed)
{
    const std::string runs = kvtest::MakeTempDir() + "/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";
    const std::string scan = "\xE6\xB5\x8B\xE8\xAF\x95.RA1";  // 测试.RA1
    kvtest::WriteFileText(runs + "/" + scan, kvtest::ReadFileText(kScans + "/00012.RA1"));
    log.clear();
    OpenFolder(runs);
    EXPECT_EQ(log, std::vector<std::string>{"\r\nThe current directory is " + PathText(runs)});
    ASSERT_EQ(w->comboDataFile->count(), 1);
    EXPECT_EQ(w->comboDataFile->itemText(0).toStdString(), scan);
    EXPECT_FALSE(w->txtFileComment->toPlainText().isEmpty());  // its comment lines were read
    Click("cmdPreviewIt");
    EXPECT_EQ(dialogs.shown().size(), 1u);  // the folder picker only: the preview read the file
    Click("cmdLoadFile");
    ASSERT_EQ(gDataSetCount, 1);
    EXPECT_EQ(Text("txtLoadData_0"), "\xE6\xB5\x8B\xE8\xAF\x95_2A42280.dat");
    w->dataTab->setCurrentIndex(tab::LoadedData);
    auto* box = Find<QLineEdit>("txtLoadData_0");
    EXPECT_FALSE(w->ValidateEntry(box));  // no "Illegal Filename!"
    EXPECT_EQ(gDataSets(0).FileName.trimmed(), "\\u27979?\\u35797?_2A42280.dat");
    EXPECT_EQ(Text("txtLoadData_0"), "\xE6\xB5\x8B\xE8\xAF\x95_2A42280.dat");
}

TEST_F(DataWindowTest, ChangeFolderListsItsScanFilesAndShowsTheFirstFilesCommentLines)
{
    log.clear();
    OpenFolder(kFitScans);
    EXPECT_EQ(log, std::vector<std::string>{"\r\nThe current directory is " + kFitScans});
    ASSERT_EQ(w->comboDataFile->count(), 5);
    EXPECT_EQ(w->comboDataFile->itemText(0), "00101.RA1");
    EXPECT_EQ(w->txtFileComment->toPlainText().toStdString(),
              "Simulated monomer-dimer scan: Mb 5000, N 2, ln K 1.6, noise 0.004\nR 1 20.0 20000   12345 1.2345E+0 280 1");
    // "DAT" lists the plain data files and takes the channel choice back to A alone.
    w->optCntrpiece_Click(2);
    QTest::mouseClick(Find<QRadioButton>("optFileType_1"), Qt::LeftButton);
    EXPECT_TRUE(w->optCntrpiece[0]->isChecked());
    EXPECT_FALSE(w->optCntrpiece[1]->isEnabled());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(w->chkChannel[c]->isChecked(), c == 0);
        EXPECT_FALSE(w->chkChannel[c]->isEnabled());
    }
    EXPECT_EQ(w->comboDataFile->count(), 0);
    EXPECT_EQ(w->txtFileComment->toPlainText(), "");
}

TEST_F(DataWindowTest, LoadButtonsCreateRowsAndUnloadRemovesThem)
{
    Choose("00012.RA1");
    Click("cmdLoadFile");
    ASSERT_EQ(gDataSetCount, 1);
    const std::string first = gDataSets(0).FileName.trimmed();
    EXPECT_EQ(Text("txtLoadData_0"), first);
    EXPECT_EQ(Text("lblDatasetNum_0"), "1");
    EXPECT_TRUE(Find<QCheckBox>("chkUseData_0")->isChecked());
    EXPECT_TRUE(w->dataTab->isTabEnabled(tab::LoadedData));
    EXPECT_FALSE(w->dataTab->isTabEnabled(tab::FitControl));
    EXPECT_TRUE(w->SaveMenusEnabled());

    Choose("00021.RA1");
    Click("cmdLoadBlank");
    ASSERT_EQ(gDataSetCount, 2);
    EXPECT_EQ(Text("lblDatasetNum_1"), "2");
    EXPECT_EQ(Text("cmdEditData_1"), "View");
    auto* blankUse = Find<QCheckBox>("chkUseData_1");
    EXPECT_FALSE(blankUse->isChecked());
    EXPECT_FALSE(blankUse->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cmdBlankData_1")->isEnabled());
    EXPECT_FALSE(blankUse->isHidden());
    EXPECT_EQ(std::lround(PixelsToTwips(Find<QWidget>("txtLoadData_1")->y())), 420);

    // Unloading the first set moves the blank up into row 0.
    Click("cmdRemoveData_0");
    ASSERT_EQ(gDataSetCount, 1);
    EXPECT_EQ(w->DataRowCount(), 1);
    EXPECT_EQ(Text("cmdEditData_0"), "View");
    EXPECT_EQ(w->findChild<QWidget*>("txtLoadData_1"), nullptr);

    log.clear();
    Click("cmdRemoveAllData");
    EXPECT_EQ(gDataSetCount, 0);
    EXPECT_FALSE(w->dataTab->isTabEnabled(tab::LoadedData));
    EXPECT_EQ(log.back(), "\r\n*** Removed All Datasets. ***\r\n");
}

// The darkest grey level in a picture, 0 (black) to 255.
int Darkest(const QImage& image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A row's Unload cross and name box look disabled when they are (while a
// calculation runs): not as they look when they act.
TEST_F(DataWindowTest, TheRowsUnloadButtonAndNameBoxLookDisabledWhenTheyAre)
{
    Choose("00012.RA1");
    Click("cmdLoadFile");
    w->dataTab->setCurrentIndex(tab::LoadedData);
    for (const char* name : {"cmdRemoveData_0", "txtLoadData_0"}) {
        auto* control = Find<QWidget>(name);
        const QImage enabled = control->grab().toImage();
        w->SetDataCommandsEnabled(false);
        EXPECT_FALSE(control->isEnabled()) << name;
        const QImage disabled = control->grab().toImage();
        w->SetDataCommandsEnabled(true);
        EXPECT_TRUE(control->isEnabled()) << name;
        // Its cross or text black when it acts, pale grey when it does not.
        EXPECT_LT(Darkest(enabled), 64) << name;
        EXPECT_GT(Darkest(disabled), 140) << name;
        EXPECT_EQ(control->grab().toImage(), enabled) << name;
    }
}

// Ctrl+left on a "Fit?" box fills its state down, but never into a blank.
TEST_F(DataWindowTest, FillingFitDownSkipsTheBoxesOfBlanks)
{
    Choose("00012.RA1");
    Click("cmdLoadFile");
    Choose("00021.RA1");
    Click("cmdLoadBlank");
    Choose("00012.RA1");
    Click("cmdLoadFile");
    ASSERT_EQ(gDataSetCount, 3);
    w->dataTab->setCurrentIndex(tab::LoadedData);
    auto* first = Find<QCheckBox>("chkUseData_0");
    auto* blank = Find<QCheckBox>("chkUseData_1");
    auto* last = Find<QCheckBox>("chkUseData_2");
    ASSERT_FALSE(blank->isEnabled());
    QTest::mouseClick(first, Qt::LeftButton, Qt::ControlModifier);  // ticked -> unticked, filled down
    QApplication::processEvents();
    EXPECT_FALSE(last->isChecked());
    QTest::mouseClick(first, Qt::LeftButton, Qt::ControlModifier);  // ticked again, filled down
    QApplication::processEvents();
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(last->isChecked());
    EXPECT_FALSE(blank->isChecked());
    EXPECT_FALSE(w->UseDataTicked(1));
}

// The name box takes 20 typed characters; a longer name as loaded stays and
// can still be shortened.
TEST_F(DataWindowTest, TheNameBoxTakesTwentyTypedCharacters)
{
    Choose("00012.RA1");
    Click("cmdLoadFile");
    w->dataTab->setCurrentIndex(tab::LoadedData);
    auto* box = Find<QLineEdit>("txtLoadData_0");
    box->clear();
    QTest::keyClicks(box, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(box->text(), "abcdefghijklmnopqrst");
    EXPECT_FALSE(w->ValidateEntry(box));
    EXPECT_EQ(gDataSets(0).FileName.trimmed(), "abcdefghijklmnopqrst");

    const std::string loaded = "a name of twenty-six chars";
    box->setText(QString::fromStdString(loaded));  // as a load shows it
    EXPECT_EQ(box->text().toStdString(), loaded);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "x");
    EXPECT_EQ(box->text().toStdString(), loaded);  // no longer
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text().toStdString(), loaded.substr(0, 25));  // shorter is fine
}

TEST_F(DataWindowTest, EditButtonPutsTheSetOnTheEditChart)
{
    Choose("00012.RA1");
    Click("cmdLoadFile");
    Click("cmdEditData_0");
    EXPECT_EQ(gEditSet, 0);
    EXPECT_EQ(w->dataTab->currentIndex(), tab::Edit);
    EXPECT_EQ(static_cast<int>(w->EditChart().points.size()), gDataSets(0).NumPoints);
    EXPECT_TRUE(w->cmdRestoreAll->isEnabled());
    EXPECT_NE(Find<QPushButton>("cmdEditData_0")->styleSheet().indexOf("rgb(0, 255, 0)"), -1);
}

class FitControlTest : public DataWindowTest {
protected:
    void LoadFitScans(int count)
    {
        OpenFolder(kFitScans);
        for (int i = 0; i < count; ++i) {
            Choose("0010" + std::to_string(i + 1) + ".RA1");
            Click("cmdLoadFile");
        }
        ASSERT_EQ(gDataSetCount, count);
    }
};

// Row numbers of three digits (a fit holds up to 101 sets, the list up to
// 10,000) show whole in the data list and on the Fit Control page: no digit
// cut off on the left.
TEST_F(FitControlTest, RowNumbersOfThreeDigitsAndMoreShowWhole)
{
    auto whole = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
    };
    LoadFitScans(1);
    for (int i = 1; i < 101; ++i) Click("cmdLoadFile");
    ASSERT_EQ(gDataSetCount, 101);
    w->dataTab->setCurrentIndex(tab::LoadedData);
    for (int i : {0, 9, 99, 100}) {
        const auto* label = Find<QLabel>(qPrintable(QString("lblDatasetNum_%1").arg(i)));
        EXPECT_EQ(label->text(), QString::number(i + 1));
        EXPECT_TRUE(whole(label)) << i;
        // Beside its check box, not under it.
        EXPECT_LE(label->geometry().right(), Find<QCheckBox>(qPrintable(QString("chkUseData_%1").arg(i)))->x()) << i;
    }
    // Set 100 numbered 10000 as the ten-thousandth set would be.
    auto* last = Find<QLabel>("lblDatasetNum_99");
    w->SetRow(DataRowView{.index = 99, .number = "10000", .name = "x"});
    EXPECT_EQ(last->text(), "10000");
    EXPECT_TRUE(whole(last));
    w->cmbModel->setCurrentIndex(0);
    Click("cmdSetFit");
    ASSERT_EQ(gNumSets, 101);
    for (int i : {0, 99, 100}) {
        const auto* label = Find<QLabel>(qPrintable(QString("lblFitNum_%1").arg(i)));
        EXPECT_EQ(label->text(), QString::number(i + 1));
        EXPECT_TRUE(whole(label)) << i;
        EXPECT_LE(label->geometry().right(), Find<QLabel>(qPrintable(QString("lblFitData_%1").arg(i)))->x()) << i;
    }
}

TEST_F(FitControlTest, SetupFitBuildsOneRowPerTickedSet)
{
    LoadFitScans(3);
    Find<QCheckBox>("chkUseData_1")->setChecked(false);
    w->cmbModel->setCurrentIndex(6);
    Click("cmdSetFit");
    ASSERT_EQ(gNumSets, 2);
    EXPECT_EQ(gFitSetIndex(1), 2);
    EXPECT_EQ(w->dataTab->currentIndex(), tab::FitControl);
    EXPECT_TRUE(w->dataTab->isTabEnabled(tab::FitControl));
    EXPECT_EQ(Text("lblUseModel"), gModelNames(6));
    EXPECT_EQ(Text("lblFitNum_1"), "2");
    EXPECT_EQ(Text("lblFitData_1"), gDataSets(2).FileName.trimmed());
    EXPECT_EQ(Text("lblRunSpeed_1"), Format(gDataSets(2).RunSpeed, "#####"));
    EXPECT_EQ(Text("txtRefConc_1"), FormatForDisplay(gDataSets(2).RefConc));
    EXPECT_EQ(Text("txtLinkTo_1"), "2");
    EXPECT_EQ(Text("lblDegC"), "20");
    EXPECT_EQ(std::lround(PixelsToTwips(Find<QWidget>("lblFitData_1")->y())), 1800 + 420);
    // Two-component panel: B columns shown, loading columns hidden until mass conservation.
    EXPECT_FALSE(Find<QWidget>("txtRefConc2_1")->isHidden());
    EXPECT_FALSE(Find<QWidget>("lblMWB2")->isHidden());
    EXPECT_EQ(Text("lblMWB"), "Buoy. MW-A");
    EXPECT_TRUE(Find<QWidget>("txtALoad_1")->isHidden());
    Find<QCheckBox>("chkUseMC")->setChecked(true);
    EXPECT_TRUE(gUseMassCons);
    EXPECT_FALSE(Find<QWidget>("txtALoad_1")->isHidden());
    EXPECT_EQ(Text("lblRmen"), "[A]load");

    // A second set-up with a one-component model drops the extra row and the B columns.
    Find<QCheckBox>("chkUseData_1")->setChecked(true);
    w->cmbModel->setCurrentIndex(4);
    Click("cmdSetFit");
    EXPECT_EQ(gNumSets, 3);
    EXPECT_FALSE(gUseMassCons);
    EXPECT_TRUE(Find<QWidget>("txtRefConc2_2")->isHidden());
    EXPECT_FALSE(Find<QWidget>("txtRmen_2")->isHidden());
    EXPECT_EQ(Text("lblRmen"), "R[men.]");
    EXPECT_FALSE(Find<QWidget>("lblAlpha")->isHidden());
}

TEST_F(FitControlTest, NothingTickedGivesTheMessageAndNoRows)
{
    LoadFitScans(1);
    Find<QCheckBox>("chkUseData_0")->setChecked(false);
    dialogs.answerMsgBox(mb::OK);
    Click("cmdSetFit");
    EXPECT_EQ(gNumSets, 0);
    ASSERT_EQ(dialogs.shown().size(), 2u);  // the folder picker, then the message
    EXPECT_EQ(dialogs.shown()[1].text, "No datasets were chosen to be fitted!");
    EXPECT_FALSE(w->dataTab->isTabEnabled(tab::FitControl));
}

struct EntryCase {
    const char* box;
    const char* typed;
    bool refused;
    const char* message;  // for a refusal
};

TEST_F(FitControlTest, EntryChecksStoreGoodValuesAndRefuseBadOnesWithTheOldValue)
{
    LoadFitScans(2);
    w->cmbModel->setCurrentIndex(3);
    Click("cmdSetFit");
    const EntryCase cases[] = {
        {"txtRefConc_0", "-1", true, "Illegal Value Entered"},
        {"txtRefConc_0", "abc", true, "Illegal Value Entered"},
        {"txtRefConc_0", "0.25", false, nullptr},
        {"txtOffset_1", "-0.01", false, nullptr},
        {"txtOffset_1", "1e", true, "Illegal Value Entered"},
        {"lblRunSpeed_0", "0", true, "Illegal Value Entered"},
        {"lblRunSpeed_0", "99999999999", true, "Illegal Value Entered"},
        {"lblRunSpeed_0", "25000.5", false, nullptr},
        {"txtMWB", "x", true, "Illegal Value Entered"},
        {"txtMWB", "4200", false, nullptr},
        {"txtN1mer", "2.5", false, nullptr},
        {"lblDegC", "hot", true, "Illegal Value Entered"},
        {"lblDegC", "-273.15", true, "Illegal Value Entered"},  // absolute zero
        {"lblDegC", "-1000", true, "Illegal Value Entered"},
        {"lblDegC", "-273.149", false, nullptr},
        {"lblDegC", "36.6", false, nullptr},
    };
    for (const EntryCase& c : cases) {
        auto* box = Find<QLineEdit>(c.box);
        const std::string before = box->text().toStdString();
        box->setText(c.typed);
        const size_t shown = dialogs.shown().size();
        if (c.refused) dialogs.answerMsgBox(mb::OK);
        EXPECT_EQ(w->ValidateEntry(box), c.refused) << c.box << " " << c.typed;
        if (c.refused) {
            ASSERT_EQ(dialogs.shown().size(), shown + 1) << c.box;
            EXPECT_EQ(dialogs.shown().back().text, c.message);
            EXPECT_EQ(dialogs.shown().back().title, "Parameter Entry Error");
            EXPECT_EQ(box->text().toStdString(), before) << c.box << " " << c.typed;
        } else {
            EXPECT_EQ(dialogs.shown().size(), shown) << c.box;
        }
    }
    EXPECT_EQ(gDataSets(0).RefConc, 0.25);
    EXPECT_EQ(Text("txtRefConc_0"), "0.2500");
    EXPECT_EQ(gDataSets(1).Offset, -0.01);
    EXPECT_EQ(gDataSets(0).RunSpeed, 25000);  // half to even
    EXPECT_EQ(Text("lblRunSpeed_0"), "25000");
    EXPECT_EQ(gFitParams.MWB, 4200);
    EXPECT_EQ(gFitParams.N1mer, 2.5);
    EXPECT_EQ(Text("lblDegC"), "36.6");
    EXPECT_DOUBLE_EQ(gTempK, 36.6 + 273.15);
}

TEST_F(FitControlTest, KEntriesFollowTheDisplayFormat)
{
    LoadFitScans(1);
    w->cmbModel->setCurrentIndex(8);
    Click("cmdSetFit");
    auto* k1 = Find<QLineEdit>("txtLnK1");
    gKFormat = 2;
    k1->setText("0");
    dialogs.answerMsgBox(mb::OK);
    EXPECT_TRUE(w->ValidateEntry(k1));
    EXPECT_EQ(dialogs.shown().back().text, "K must be >0 !");
    k1->setText("50");
    EXPECT_FALSE(w->ValidateEntry(k1));
    EXPECT_DOUBLE_EQ(gFitParams.LnK1, std::log(50.0));
    EXPECT_EQ(k1->text(), "50.0000");
    gKFormat = 1;
    k1->setText("2");
    EXPECT_FALSE(w->ValidateEntry(k1));
    EXPECT_DOUBLE_EQ(gFitParams.LnK1, 2 * std::log(10.0));
    EXPECT_EQ(k1->text(), "2.0000");
}

TEST_F(FitControlTest, LeavingARefusedEntryKeepsTheFocusThere)
{
    LoadFitScans(1);
    Click("cmdSetFit");
    QApplication::setActiveWindow(w.get());
    auto* ref = Find<QLineEdit>("txtRefConc_0");
    auto* offset = Find<QLineEdit>("txtOffset_0");
    ref->setFocus();
    QApplication::processEvents();
    if (!ref->hasFocus()) GTEST_SKIP() << "no keyboard focus on this platform";
    const QString before = ref->text();
    ref->setText("-3");
    dialogs.answerMsgBox(mb::OK);
    offset->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(ref->hasFocus());
    EXPECT_EQ(ref->text(), before);
    EXPECT_EQ(dialogs.shown().back().title, "Parameter Entry Error");
}

TEST_F(FitControlTest, CtrlClickFillsRowBoxesDown)
{
    LoadFitScans(3);
    Click("cmdSetFit");
    ASSERT_EQ(gNumSets, 3);
    QTest::mouseClick(w->chkOffset[1], Qt::LeftButton, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(w->chkOffset[0]->isChecked());
    EXPECT_FALSE(w->chkOffset[1]->isChecked());
    EXPECT_FALSE(w->chkOffset[2]->isChecked());
    QTest::mouseClick(w->chkRefC[2], Qt::LeftButton);  // a plain click toggles one box
    QApplication::processEvents();
    EXPECT_TRUE(w->chkRefC[1]->isChecked());
    EXPECT_FALSE(w->chkRefC[2]->isChecked());

    w->txtOffset[1]->setText("0.2");
    QTest::mouseClick(w->txtOffset[1], Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gDataSets(0).Offset, 0.0);
    EXPECT_EQ(gDataSets(1).Offset, 0.2);
    EXPECT_EQ(gDataSets(2).Offset, 0.2);
    EXPECT_EQ(w->txtOffset[2]->text(), "0.2000");
}

TEST_F(FitControlTest, AWholeFitFromTheButtonsWritesItsReportToTheLog)
{
    LoadFitScans(3);
    w->cmbModel->setCurrentIndex(2);
    Click("cmdSetFit");
    ASSERT_EQ(gNumSets, 3);
    Find<QLineEdit>("txtMWB")->setText("4000");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtMWB")));
    Find<QLineEdit>("txtLnK1")->setText("1");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtLnK1")));
    log.clear();
    Click("cmdFitMe");
    ASSERT_TRUE(dialogs.shown().size() == 1) << dialogs.shown().back().text;  // only the folder picker
    auto has = [this](const std::string& prefix) {
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("Model :: Monomer-Nmer"));
    EXPECT_TRUE(has("Number of Points: "));
    EXPECT_TRUE(LastFitRun().completed);
    EXPECT_TRUE(w->cmdCalcCI->isEnabled());
    // The fitted values are back in the boxes.
    EXPECT_EQ(Find<QLineEdit>("txtMWB")->text().toStdString(), FormatForDisplay(gFitParams.MWB));
    EXPECT_NEAR(gFitParams.MWB, 5000, 500);

    // "CCCs" shows the coefficients of this fit: 1 on the diagonal.
    ASSERT_TRUE(w->cmdShowCCCs->isEnabled());
    Click("cmdShowCCCs");
    EXPECT_TRUE(CccsWindow().isVisible());
    EXPECT_EQ(CccsWindow().TextMatrix(1, 1), "  1.000");
}

TEST_F(FitControlTest, TrialStepsThatOverflowAreRejectedAndTheReportCountsThem)
{
    // From ln K = -5 and a buoyant molar mass of 1350 one trial step carries
    // the model's exponentials beyond the double range: the fit goes on and
    // ends at the same minimum as from a good start.
    LoadFitScans(3);
    w->cmbModel->setCurrentIndex(2);
    Click("cmdSetFit");
    Find<QLineEdit>("txtMWB")->setText("1350");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtMWB")));
    Find<QLineEdit>("txtLnK1")->setText("-5");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtLnK1")));
    log.clear();
    Click("cmdFitMe");
    ASSERT_TRUE(dialogs.shown().size() == 1) << dialogs.shown().back().text;  // only the folder picker
    EXPECT_TRUE(LastFitRun().completed);
    const auto it = std::find_if(log.begin(), log.end(),
                                 [](const std::string& l) { return l.rfind("\r\nNumber of Iterations: ", 0) == 0; });
    ASSERT_NE(it, log.end());
    ASSERT_NE(it + 1, log.end());
    EXPECT_EQ(*(it + 1), "Number of Trial Steps Rejected as Not Computable: 1");
    EXPECT_NEAR(gFitParams.MWB, 5000, 500);
    EXPECT_TRUE(w->cmdCalcCI->isEnabled());
}

// Renders each page to PNG files when KV_RENDER_DIR names a folder (for looking at).
TEST_F(FitControlTest, RenderPages)
{
    const char* dir = std::getenv("KV_RENDER_DIR");
    if (!dir) GTEST_SKIP();
    LoadFitScans(3);
    w->cmbModel->setCurrentIndex(2);
    Click("cmdSetFit");
    w->optCntrpiece_Click(1);
    w->cmdPreviewIt_Click();
    w->cmdEditData_Click(0);
    for (int t = 0; t < 4; ++t) {
        w->dataTab->setCurrentIndex(t);
        QApplication::processEvents();
        w->grab().save(QString("%1/page%2.png").arg(dir).arg(t));
    }
}

}  // namespace

namespace {

class EditChartTest : public DataWindowTest {
protected:
    void LoadAndEdit()
    {
        Choose("00021.RA1");
        Click("cmdLoadFile");
        Click("cmdEditData_0");
        w->dataTab->setCurrentIndex(tab::Edit);
        w->resize(900, 600);
        QApplication::processEvents();
    }
    // Pixel of a data point on the edit chart.
    QPoint PixelOf(double x, double y)
    {
        return {w->editTChart->ValueToPixel(chart::AxisId::Bottom, x), w->editTChart->ValueToPixel(chart::AxisId::Left, y)};
    }
};

TEST_F(EditChartTest, RubberBandDeletesThePointsInsideAndRestoreAllBringsThemBack)
{
    LoadAndEdit();
    const DataSetRecord& d = gDataSets(0);
    ASSERT_GT(d.NumPoints, 20);
    // A band around points 5 .. 9 (x strictly between its edges, y spanning all).
    const QPoint a = PixelOf((d.Radius(4) + d.Radius(5)) / 2, 1e6);
    const QPoint b = PixelOf((d.Radius(9) + d.Radius(10)) / 2, -1e6);
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < d.NumPoints; ++i) {
        lo = std::min(lo, d.Signal(i));
        hi = std::max(hi, d.Signal(i));
    }
    const int top = PixelOf(0, hi).y() - 5, bottom = PixelOf(0, lo).y() + 5;
    dialogs.answerPopup(2);  // "Delete Inside"
    w->editTChart_MouseDown(ChartControl::kLeftButton, 0, a.x(), top);
    w->editTChart_MouseMove(0, b.x(), bottom);
    w->editTChart_MouseUp(ChartControl::kLeftButton, 0, b.x(), bottom);
    ASSERT_EQ(dialogs.shown().back().kind, "Popup");
    EXPECT_EQ(dialogs.shown().back().items,
              (std::vector<std::string>{"Zoom In", "Delete Outside", "Delete Inside", "Restore Outside",
                                        "Restore Inside", "Cancel"}));
    for (int i = 0; i < d.NumPoints; ++i) {
        const bool deleted = i >= 5 && i <= 9;
        EXPECT_EQ(d.UsePoint(i), !deleted) << i;
        EXPECT_EQ(d.StdErr(i) < 0, deleted) << i;
        EXPECT_EQ(w->editTChart->PointColor(0, i), deleted ? gDeletedColor : gGoodColor) << i;
    }
    EXPECT_FALSE(gMarqueeOn);
    Click("cmdRestoreAll");
    for (int i = 0; i < d.NumPoints; ++i) EXPECT_TRUE(d.UsePoint(i)) << i;
}

// A blank may be zoomed into but not edited: the four editing items are
// shown, disabled.
TEST_F(EditChartTest, OnABlankTheEditingItemsAreShownDisabled)
{
    Choose("00021.RA1");
    Click("cmdLoadBlank");
    Click("cmdEditData_0");
    ASSERT_EQ(Text("cmdEditData_0"), "View");
    w->resize(900, 600);
    QApplication::processEvents();
    const DataSetRecord& d = gDataSets(0);
    const QPoint a = PixelOf(d.Radius(2), 1e6);
    const QPoint b = PixelOf(d.Radius(8), -1e6);
    dialogs.answerPopup(-1);
    w->editTChart_MouseDown(ChartControl::kLeftButton, 0, a.x(), 10);
    w->editTChart_MouseUp(ChartControl::kLeftButton, 0, b.x(), w->editTChart->height() - 10);
    ASSERT_EQ(dialogs.shown().back().kind, "Popup");
    EXPECT_EQ(dialogs.shown().back().items.size(), 6u);
    EXPECT_EQ(dialogs.shown().back().enabled, (std::vector<bool>{true, false, false, false, false, true}));
    for (int i = 0; i < d.NumPoints; ++i) EXPECT_TRUE(d.UsePoint(i)) << i;
}

TEST_F(EditChartTest, SetMeniscusBaseTakesTheLinesInOrderAndShowsThemAfterSetup)
{
    LoadAndEdit();
    w->editTChart->colorLine(0).value = 7.2;  // the meniscus line dragged beyond the base line
    w->editTChart->colorLine(1).value = 6.9;
    Click("cmdSetMenBase");
    EXPECT_EQ(gDataSets(0).Rmen, 6.9);
    EXPECT_EQ(gDataSets(0).Rbase, 7.2);
    Click("cmdSetFit");
    EXPECT_EQ(w->txtRmen[0]->text().toStdString(), FormatForDisplay(6.9));
    EXPECT_EQ(w->txtRbase[0]->text().toStdString(), FormatForDisplay(7.2));
}

TEST_F(DataWindowTest, PreviewNeedsTenPointsAndReportsAnUnreadableFile)
{
    const std::string dir = kvtest::MakeTempDir();
    auto scan = [](int points) {
        std::string t = "comment\r\nR 2 20.0 42000   12345 1.2345E+0 280 1\r\n";
        for (int i = 0; i < points; ++i) t += "   6." + std::to_string(100 + i) + "   1.00000E-001    1.00000E+000\r\n";
        return t;
    };
    kvtest::WriteFileText(dir + "/nine.RA1", scan(9));
    kvtest::WriteFileText(dir + "/ten.RA1", scan(10));
    kvtest::WriteFileText(dir + "/noheader.RA1", "comment\r\n  no header line\r\n");
    w->SetCurrentFolder(dir);
    Click("cmdRefreshLB");

    Choose("ten.RA1");
    Click("cmdPreviewIt");
    EXPECT_EQ(w->TChartPreview->PointCount(0), 10);
    Choose("nine.RA1");
    dialogs.answerMsgBox(mb::OK);
    Click("cmdPreviewIt");
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text,
              "Fewer than 10 points were found for this dataset.\r\n  This dataset will not be previewed");
    EXPECT_EQ(w->TChartPreview->PointCount(0), 10);  // the chart keeps what it showed
    Choose("noheader.RA1");
    dialogs.answerMsgBox(mb::OK);
    Click("cmdPreviewIt");
    EXPECT_EQ(dialogs.shown().back().text,
              "An error occurred trying to read this dataset.\r\nThis dataset cannot be previewed");
}

}  // namespace

namespace {

TEST_F(FitControlTest, ConstrainingKRatiosConvertsBetweenLnKAndRatios)
{
    LoadFitScans(1);
    w->cmbModel->setCurrentIndex(8);
    Click("cmdSetFit");
    gKFormat = 0;
    Find<QLineEdit>("txtLnK1")->setText("2");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtLnK1")));
    Find<QLineEdit>("txtLnK2")->setText("3");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtLnK2")));
    Find<QLineEdit>("txtLnK3")->setText("1");
    ASSERT_FALSE(w->ValidateEntry(Find<QLineEdit>("txtLnK3")));

    w->chkConstrainKratios->setChecked(true);
    EXPECT_TRUE(gConstrainKRatios);
    EXPECT_EQ(Find<QLabel>("lblLnK2")->text(), "K2/K1");
    EXPECT_EQ(Find<QCheckBox>("chkLnK2")->checkState(), Qt::PartiallyChecked);
    EXPECT_DOUBLE_EQ(gFitParams.LnK2, std::exp(3.0) / std::exp(2.0));
    EXPECT_DOUBLE_EQ(gFitParams.LnK3, std::exp(1.0) / std::exp(2.0));
    EXPECT_EQ(Find<QLineEdit>("txtLnK2")->text().toStdString(), FormatForDisplay(gFitParams.LnK2));
    // A ratio entry must be positive.
    Find<QLineEdit>("txtLnK2")->setText("0");
    dialogs.answerMsgBox(mb::OK);
    EXPECT_TRUE(w->ValidateEntry(Find<QLineEdit>("txtLnK2")));
    EXPECT_EQ(dialogs.shown().back().text, "K2/K1 must be greater than 0!");

    // Off again: ln K from the shown ratio (rounded to four decimals) and the shown ln K1.
    w->chkConstrainKratios->setChecked(false);
    EXPECT_FALSE(gConstrainKRatios);
    EXPECT_EQ(Find<QLabel>("lblLnK2")->text(), "LnK2");
    EXPECT_EQ(Find<QCheckBox>("chkLnK2")->checkState(), Find<QCheckBox>("chkLnK1")->checkState());
    EXPECT_DOUBLE_EQ(gFitParams.LnK2, std::log(2.7183) + 2.0);
    EXPECT_DOUBLE_EQ(gFitParams.LnK3, std::log(0.3679) + 2.0);
}

}  // namespace

namespace {

TEST_F(FitControlTest, LinkPopupLinksARowAndRefusesToLinkARowThatIsALink)
{
    LoadFitScans(3);
    w->cmbModel->setCurrentIndex(7);
    Click("cmdSetFit");
    ASSERT_EQ(gNumSets, 3);
    dialogs.answerPopup(0);  // row 2 linked to row 1
    QTest::mouseClick(w->txtLinkTo[1], Qt::RightButton);
    EXPECT_EQ(dialogs.shown().back().items, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(gLinkTo(1), 0);
    EXPECT_EQ(w->txtLinkTo[1]->text(), "1");
    EXPECT_TRUE(w->txtRefConc[1]->isHidden());
    EXPECT_TRUE(w->chkRefC2[1]->isHidden());
    // Row 3 may not link to row 2, which is linked itself: shown disabled.
    dialogs.answerPopup(-1);
    QTest::mouseClick(w->txtLinkTo[2], Qt::RightButton);
    EXPECT_EQ(dialogs.shown().back().items, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(dialogs.shown().back().enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(gLinkTo(2), 2);
    // Unlinking row 2 shows its own boxes again.
    dialogs.answerPopup(1);
    QTest::mouseClick(w->txtLinkTo[1], Qt::RightButton);
    EXPECT_EQ(gLinkTo(1), 1);
    EXPECT_FALSE(w->txtRefConc[1]->isHidden());
    EXPECT_FALSE(w->chkRefC2[1]->isHidden());
}

TEST_F(FitControlTest, CtrlClickOnARowNumberSetsTheCellGeometryOfLaterRows)
{
    LoadFitScans(3);
    Click("cmdSetFit");
    w->lblFitNum_MouseDown(1, 1, 2);  // options off: nothing
    w->chkCalcConcs->setChecked(true);
    EXPECT_FALSE(w->lblFitNum[0]->toolTip().isEmpty());
    gCellGeomCount = 3;
    gCellGeomName(2) = "narrow";
    dialogs.answerPopup(2);
    w->lblFitNum_MouseDown(1, 1, 2);
    EXPECT_EQ(dialogs.shown().back().items[2], "narrow");
    EXPECT_EQ(gCellType(0), 0);
    EXPECT_EQ(gCellType(1), 2);
    EXPECT_EQ(gCellType(2), 2);
    dialogs.answerPopup(1);
    w->lblFitNum_MouseDown(2, 1, 1);
    // The menu opened with the row's own geometry checked.
    EXPECT_EQ(dialogs.shown().back().checked, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(gCellType(1), 2);
    EXPECT_EQ(gCellType(2), 1);
}

TEST_F(FitControlTest, KDisplayPopupRewritesTheKBoxes)
{
    LoadFitScans(1);
    w->cmbModel->setCurrentIndex(3);
    Click("cmdSetFit");
    gFitParams.LnK1 = std::log(50.0);
    dialogs.answerPopup(2);
    QTest::mouseClick(Find<QLabel>("lblLnK1"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gKFormat, 2);
    EXPECT_EQ(Find<QLabel>("lblLnK1")->text(), "K1");
    EXPECT_EQ(Find<QLabel>("lblLnK2")->text(), "K2");
    EXPECT_EQ(Find<QLineEdit>("txtLnK1")->text(), "50.0000");
    QTest::mouseClick(Find<QLabel>("lblLnK1"), Qt::LeftButton);  // a plain click opens nothing
}

}  // namespace

namespace {

TEST_F(DataWindowTest, CreatedAsAChildWindowItServesTheFitAndCannotBeClosed)
{
    QMdiArea area;
    frmData* child = CreateDataWindow(&area);
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(&fitWindow(), static_cast<FitWindowServices*>(child));
    child->cmbModel->setCurrentIndex(5);
    EXPECT_EQ(CurrentModelIndex(), 5);
    area.subWindowList().front()->close();
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_FALSE(area.subWindowList().front()->isHidden());
    InstallFitWindow(w.get());
}

// In the font actually used, every caption of the window's design is as wide
// as its text and as tall as a line of it, and the entry boxes of the
// "Fit Control" page use the family of the window's labels.
TEST_F(DataWindowTest, CaptionsHoldTheirTextInTheFontUsed)
{
    auto captioned = [](QWidget* c, const QString& text) {
        return !text.isEmpty() && !c->objectName().isEmpty() && !c->objectName().contains('_');
    };
    int checked = 0;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!captioned(l, l->text()) || l->wordWrap()) continue;
        const QFontMetrics fm(l->font());
        EXPECT_GE(l->width(), fm.horizontalAdvance(l->text())) << l->objectName().toStdString();
        EXPECT_GE(l->height(), fm.height()) << l->objectName().toStdString();
        ++checked;
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!captioned(b, b->text())) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 40);
    // The folder caption at its longest: "Current Directory:: ..." and 37 characters.
    w->SetCurrentFolder("/" + std::string(60, 'W'));
    auto* folder = Find<QLabel>("lblCurrentDir");
    EXPECT_GE(folder->width(), QFontMetrics(folder->font()).horizontalAdvance(folder->text()));
    for (const char* name : {"cmdMultiLoad", "lblLoadedData", "lblTemp", "lblCalcConcs"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;

    const QString family = Find<QLabel>("lblMWB")->font().family();
    for (const char* name : {"txtMWB", "txtVirialC", "txtOffset_0", "txtRefConc_0"})
        EXPECT_EQ(Find<QLineEdit>(name)->font().family(), family) << name;
}

// Maximising hides the window while it is resized: the pages are laid out
// for the new size as soon as it shows, so the preview chart fills its page.
TEST_F(DataWindowTest, MaximisingLaysThePagesOutAtOnce)
{
    QMdiArea area;
    area.resize(1200, 900);
    frmData* child = CreateDataWindow(&area);
    area.show();
    QMdiSubWindow* sub = area.subWindowList().front();
    sub->resize(800, 400);
    QApplication::processEvents();
    sub->showMaximized();
    QApplication::processEvents();
    QWidget* chart = child->TChartPreview;
    const int page = child->pages[tab::SourceFiles]->parentWidget()->height();
    EXPECT_GT(page, 700);
    EXPECT_EQ(chart->height(), page - chart->y() - TwipsToPixels(300));
    InstallFitWindow(w.get());
}

struct PanelCase {
    int model;
    const char* rows;    // shown rows: W MWB2, V VirialC, N N1mer, 1 LnK1, M N2mer, 2 LnK2, 3 LnK3, A Alpha, R K ratios
    const char* lnK1;    // lblLnK1 with ln K shown
    const char* lnK2;    // lblLnK2 (as the panel left it)
    const char* ratios;  // lblConstrainKratios when shown
};

// The parameter panel of each model: which global rows it shows, what the K
// labels and the K-ratio box say (written out here, not read from the model table).
TEST_F(DataWindowTest, EachModelShowsItsParameters)
{
    const PanelCase cases[] = {
        {0, "", "LnK1", "LnK2", nullptr},
        {1, "V", "LnK1", "LnK2", nullptr},
        {2, "N1", "LnK1", "LnK2", nullptr},
        {3, "N1M2", "LnK1", "LnK2", nullptr},
        {4, "N1A", "LnK1", "LnK2", nullptr},
        {5, "N1A", "LnK1", "LnK2", nullptr},
        {6, "W1", "LnK1", "LnK2", nullptr},
        {7, "W12R", "LnK1", "LnK2", "Constrain K2/K1"},
        {8, "W123R", "LnK1", "LnK2", "Constrain K2/K1 and K3/K1"},
        {9, "1", "LnKi", "LnK2", nullptr},
        {10, "WN12", "LnKs", "LnKh", nullptr},
    };
    const std::pair<char, const char*> rowLabels[] = {{'W', "lblMWB2"}, {'V', "lblVirialC"}, {'N', "lblN1mer"},
                                                      {'1', "lblLnK1"}, {'M', "lblN2mer"},   {'2', "lblLnK2"},
                                                      {'3', "lblLnK3"}, {'A', "lblAlpha"},   {'R', "lblConstrainKratios"}};
    auto Shown = [this](const char* name) { return !Find<QWidget>(name)->isHidden(); };
    auto Text = [this](const char* name) { return Find<QLabel>(name)->text().toStdString(); };
    gKFormat = 0;
    for (const PanelCase& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        w->SetupModelPanel(c.model);
        EXPECT_TRUE(Shown("lblMWB"));
        for (const auto& [code, label] : rowLabels)
            EXPECT_EQ(Shown(label), std::string(c.rows).find(code) != std::string::npos) << label;
        EXPECT_EQ(Text("lblLnK1"), c.lnK1);
        EXPECT_EQ(Text("lblLnK2"), c.lnK2);
        if (c.ratios) {
            EXPECT_EQ(Text("lblConstrainKratios"), c.ratios);
        }
        EXPECT_EQ(gHeteroModel, std::string(c.rows).find('W') != std::string::npos);
    }
}

}  // namespace
