// The data window: choosing source files, the loaded data sets, the fit set-up
// and its parameter panel, and the edit chart of one data set.
//
// It implements the services that the data-set commands and the fit need of
// it over its own controls and calls those commands from its buttons. Every
// control is a public member named as in the design, with the same
// objectName; row controls are vectors whose objectName carries the index
// ("chkUseData_3"), and the rows of the global parameters one array indexed
// by the model table's parameters. Positions are given in twips and placed
// through the platform's conversion (platform/twips.h). Its checks and
// conversions of what is typed and chosen are the presenter's
// (datapresenter/fit_entries.h, datapresenter/fit_commands.h): the window
// shows and forwards.
#pragma once

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/model_table.h"
#include "datapresenter/data_window_services.h"
#include "fit/fit_window_services.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;

namespace kv {

class ChartControl;
class FitCharts;
class RichTextBox;

class frmData final : public QWidget, public DataWindowServices, public FitWindowServices {
public:
    explicit frmData(QWidget* parent = nullptr);
    ~frmData() override;

    // ---- frame ----
    void Form_Load();
    void Form_Resize();
    void dataTab_Click(int previousTab);

    // ---- "Source Files" ----
    void btnChangeDir_Click();
    void cmdRefreshLB_Click();
    void comboDataFile_Click();
    void optFileType_Click(int index);
    void optCntrpiece_Click(int index);
    void cmdLoadFile_Click();
    void cmdLoadBlank_Click();
    void cmdMultiLoad_Click();
    void cmdPreviewIt_Click();
    void GetCommentLines(const std::string& path);
    // The folder whose files are listed and read by "Load": the process's
    // current folder, the one folder of the program (the caption shows it).
    std::string CurrentFolder() const;
    void SetCurrentFolder(const std::string& folder);
    // After another command changed the current folder: the caption (as the
    // caller words it) and the file list of the current folder.
    void ShowFolder(const std::string& caption) override;
    // Shows the folder caption, widening the label to it.
    void ShowFolderCaption(const QString& caption);

    // ---- "Loaded Data" ----
    void cmdEditData_Click(int index);
    void cmdShowInfo_Click(int index);
    void cmdRemoveData_Click(int index);
    void cmdBlankData_Click(int index);
    void cmdRemoveAllData_Click();
    bool txtLoadData_Validate(int index);  // true: refused, the focus stays
    void chkUseData_MouseUp(int index, int button, int shift);
    int DataRowCount() const { return static_cast<int>(chkUseData.size()); }

    // ---- "Fit Control" ----
    void cmdSetFit_Click();
    void SetupModelPanel(int model);
    void cmdFitMe_Click();
    void cmdCalcCI_Click();
    void chkCalcConcs_Click();
    void chkUseMC_Click();
    void chkConstrainKratios_Click();
    void txtLinkTo_MouseDown(int row, int button);
    void lblFitNum_MouseDown(int row, int button, int shift);
    // Ctrl+left on a K label or a molar-mass label: the display-format popup.
    void KLabel_MouseDown(int button, int shift);
    void MWLabel_MouseDown(int button, int shift);
    // The display formats (also the main window's Options items): re-caption
    // the labels and rewrite the boxes from the stored values.
    void SetKFormat(int format);
    void SetUseBuoyantMW(bool buoyant);
    void RowBox_MouseUp(std::vector<QCheckBox*>& boxes, int row, int button, int shift);
    // Runs the check of an entry box as the focus leaves it; true when refused.
    bool ValidateEntry(QLineEdit* box);
    void LayoutDataRows() override;
    void LayoutFitRows();
    void tabVScroll1_Change();
    void tabVScroll2_Change();

    // ---- "Edit" ----
    void cmdRestoreAll_Click();
    void cmdZoomOut_Click();
    void cmdSetMenBase_Click();
    void editTChart_MouseDown(int button, int shift, int x, int y);
    void editTChart_MouseMove(int shift, int x, int y);
    void editTChart_MouseUp(int button, int shift, int x, int y);
    void ZoomInMarq_Click();
    void DelInMarq_Click();
    void DelOutMarq_Click();
    void RestInMarq_Click();
    void RestOutMarq_Click();
    void CancelEdit_Click();
    // The log box that receives the fit charts and the focus after the
    // confidence-interval dialog (start-up sets it).
    void SetLogBox(RichTextBox* log);

    // ---- popup menus ----
    // The main window's popup menus by name (start-up installs them): the
    // data window then opens those menus and their items run its commands.
    // Without them it offers the same items through the dialogs.
    void UseMainMenus(std::function<QMenu*(const std::string&)> menus);
    // Item `index` of the link popup: the clicked row links to row index.
    void mnuLinkToSet_Click(int index);
    void BlankItem_Click(int index);
    void SyncLinkItems();

    // ---- DataWindowServices ----
    SourceChoice Source() override;
    void setup_datapage() override;
    void SetRow(const DataRowView& row) override;
    void SetRowName(int row, const std::string& name) override;
    void RemoveRow(int row) override;
    bool UseBoxEnabled(int row) override;
    void SetBlankButtonEnabled(int row, bool enabled) override;
    std::string EditButtonCaption(int row) override;
    void SetEditButtonColor(int row, std::int32_t color) override;
    void SetTabEnabled(int tab, bool enabled) override;
    void ShowTab(int tab) override;
    void ShowEditChart(const EditChartView& view) override;
    void ClearEditChart() override;
    void SetEditPointColors(std::int32_t color) override;
    void SetSaveMenusEnabled(bool enabled) override;
    void TakeFocusBack() override;
    void ValidateFocusedEntry() override;
    bool TakeTypedEntry() override;
    void Refresh() override;
    void ShowCommentLines(const std::string& text) override;
    void ShowBlankPopup(const std::vector<std::string>& blanks) override;

    // ---- FitWindowServices ----
    int ModelIndex() override;
    std::string TemperatureText() override;
    int RowBoxValue(RowBox box, int row) override;
    int GlobalBoxValue(GlobalBox box) override;
    bool UseDataTicked(int dataSet) override;
    void SetGlobalText(GlobalText box, const std::string& text) override;
    void SetRowTexts(int row, const std::string& offset, const std::string& refConc,
                     const std::string& refConc2) override;
    void SetResultCommandsEnabled(bool enabled) override;
    void PlotFitData(int k) override;
    void CopyChartToLog() override;
    void SetDataCommandsEnabled(bool enabled) override;

    // The main window's "Save Loaded Data" / "Save Offset Corrected Data"
    // items follow this (the main window installs it).
    std::function<void(bool)> onSaveMenusEnabled;
    bool SaveMenusEnabled() const { return saveMenusEnabled_; }
    // What the edit chart shows (the chart widget draws it).
    const EditChartView& EditChart() const { return editView_; }
    // Ctrl+left click on the edit chart: a picture of it into the log (the
    // main window installs it).
    std::function<void()> onCopyEditChartToLog;
    // The last fit's result no longer holds (a new set-up or fit, the
    // reference-concentration tool, New, Open): what shows it is taken away
    // (start-up installs it).
    std::function<void()> onFitResultWithdrawn;

    // ---- controls ----
    QTabWidget* dataTab = nullptr;
    QStatusBar* dataStatusBar = nullptr;
    std::vector<QWidget*> pages;  // the four pages of dataTab

    // "Source Files"
    QPushButton* btnChangeDir = nullptr;
    QLabel* lblCurrentDir = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* LblSelectFile = nullptr;
    QPushButton* cmdRefreshLB = nullptr;
    QComboBox* comboDataFile = nullptr;
    QPushButton* cmdPreviewIt = nullptr;
    QPushButton* cmdLoadFile = nullptr;
    QPushButton* cmdMultiLoad = nullptr;
    QFrame* Line3 = nullptr;
    QPushButton* cmdLoadBlank = nullptr;
    QGroupBox* frFileType = nullptr;
    std::vector<QRadioButton*> optFileType;
    QGroupBox* frSectors = nullptr;
    std::vector<QRadioButton*> optCntrpiece;
    QGroupBox* frChannels = nullptr;
    std::vector<QCheckBox*> chkChannel;
    QPlainTextEdit* txtFileComment = nullptr;
    ChartControl* TChartPreview = nullptr;

    // "Loaded Data"
    QLabel* lblUse4Fit = nullptr;
    QLabel* lblLoadedData = nullptr;
    QLabel* lblModel = nullptr;
    QComboBox* cmbModel = nullptr;
    QWidget* tabFrame1 = nullptr;
    std::vector<QLabel*> lblDatasetNum;
    std::vector<QCheckBox*> chkUseData;
    std::vector<QLineEdit*> txtLoadData;
    std::vector<QPushButton*> cmdEditData;
    std::vector<QPushButton*> cmdShowInfo;
    std::vector<QPushButton*> cmdRemoveData;
    std::vector<QPushButton*> cmdBlankData;
    QPushButton* cmdSetFit = nullptr;
    QPushButton* cmdRemoveAllData = nullptr;
    QScrollBar* tabVScroll1 = nullptr;

    // "Fit Control"
    QLabel* lblUseModel = nullptr;
    QWidget* tabFrame2 = nullptr;
    // The rows of the global parameters, one per parameter of the model table
    // (ModelGlobal, in its order): a label, an entry box and a fix/float box,
    // named after the parameter (lblMWB, txtMWB, chkMWB ... lblAlpha,
    // txtAlpha, chkAlpha).
    struct GlobalRow {
        QLabel* label = nullptr;
        QLineEdit* entry = nullptr;
        QCheckBox* box = nullptr;
    };
    std::array<GlobalRow, kModelGlobalCount> globalRows;
    GlobalRow& Row(ModelGlobal g) { return globalRows[static_cast<std::size_t>(g)]; }
    QLabel *lblConstrainKratios = nullptr, *lblN3mer = nullptr, *lblTemp = nullptr;
    QLabel *lblUseMC = nullptr, *lblCalcConcs = nullptr;
    QLineEdit *txtN3mer = nullptr, *lblDegC = nullptr;
    QCheckBox *chkConstrainKratios = nullptr, *chkN3mer = nullptr;
    QCheckBox *chkUseMC = nullptr, *chkCalcConcs = nullptr;
    QPushButton *cmdFitMe = nullptr, *cmdCalcCI = nullptr, *cmdShowCCCs = nullptr, *cmdPreviewFit = nullptr;
    QFrame* Line2 = nullptr;
    QLabel *lblDataSet = nullptr, *lblSpeed = nullptr, *lblWavelength = nullptr, *lblBaseline = nullptr;
    QLabel *lblRef = nullptr, *lblRefB = nullptr, *lblExtA = nullptr, *lblExtB = nullptr;
    QLabel *lblRmen = nullptr, *lblRbase = nullptr, *lblLinkTo = nullptr;
    std::vector<QLabel*> lblFitNum, lblFitData, lblLambda;
    std::vector<QLineEdit*> lblRunSpeed, txtOffset, txtRefConc, txtRefConc2, txtExtCoeff, txtExtCoeff2;
    std::vector<QLineEdit*> txtRmen, txtRbase, txtALoad, txtBLoad, txtLinkTo;
    std::vector<QCheckBox*> chkOffset, chkRefC, chkRefC2;
    QFrame* Shape1 = nullptr;
    QScrollBar* tabVScroll2 = nullptr;

    // "Edit"
    QPushButton* cmdZoomOut = nullptr;
    QPushButton* cmdRestoreAll = nullptr;
    QPushButton* cmdSetMenBase = nullptr;
    ChartControl* editTChart = nullptr;
    ChartControl* TChartFitting = nullptr;  // fit charts for the log, never seen

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A size change while hidden (maximising) is laid out again once shown.
    void showEvent(QShowEvent* event) override;
    // The design size: the controls stand at their design places, so the
    // window needs this much to show them all.
    QSize sizeHint() const override;

private:
    void BuildSourcePage();
    void BuildLoadedPage();
    void BuildFitPage();
    void BuildEditPage();
    void AddDataRow();                 // one more LoadedDataRow (a copy of row 0, hidden)
    void PlaceDataRows(int from);      // the rows from `from` on at the scroll bar's value
    void AddFitRow();                  // one more FitControlRow
    void MakeGlobalRow(QWidget* frame, ModelGlobal g);  // the row of a global parameter
    void ClearFitRows();               // every FitControlRow but row 0
    void FillFitRow(int r);
    void RefillFileCombo();
    void PlaceGlobalRows(int v);
    void MarkRectangle(bool inside, bool remove);
    void CollapseMarquee();
    void RegisterEntry(QLineEdit* box, std::function<bool()> check);
    QMenu* MainMenu(const char* name) const { return mainMenus_ ? mainMenus_(name) : nullptr; }
    // Opens popup `menu` of the main window with the items' states, or offers
    // `items` through the dialogs and runs commands[chosen]; the chosen index or -1.
    int Popup(const char* menu, const std::vector<PopupItem>& items,
              const std::vector<std::function<void()>>& commands);
    // Items 0 .. count-1 of a main-window popup array (name_k, caption k + 1
    // or the given captions), each running command(k).
    void SyncMenuArray(const char* menu, const char* item, const std::vector<std::string>& captions,
                       const std::function<void(int)>& command);
    // Checks and stores the value of a per-set box of fit row r; true when refused.
    bool CheckRowValue(std::vector<QLineEdit*>& boxes, int r);
    void FillDown(std::vector<QLineEdit*>& boxes, int r);
    bool CheckGlobal(ModelGlobal which);
    bool CheckTemperature();
    bool CheckRunSpeed(int r);
    std::string ShownTemperature() const;

    std::string filePattern_ = scan::KindInfo(scan::FileKind::Scan).tab.pattern;
    std::map<QObject*, std::function<bool()>> entryChecks_;
    bool saveMenusEnabled_ = false;
    bool menBaseMoved_ = false;
    bool fitRowsLaidOut_ = false;
    int placedRows_ = 0;  // rows 0 .. placedRows_-1 stand where the scroll value 0 puts them
    QIcon unloadIcon_;    // the Unload button's, shared by every row
    double tempInForce_ = 20.0;  // degrees C shown in lblDegC
    EditChartView editView_;
    int m_MenLineIdx = 0;
    int m_BaseLineIdx = 1;
    std::unique_ptr<FitCharts> fitCharts_;
    RichTextBox* log_ = nullptr;
    std::function<QMenu*(const std::string&)> mainMenus_;  // the log (fit charts, focus after the CI dialog)
};

// Creates the data window as a child window of `area` (captioned "Data", not
// closable by the user), installs it as the data-set and fit window services
// and the model-index hook, and loads it. The window lives as long as the area.
frmData* CreateDataWindow(QMdiArea* area);

}  // namespace kv
