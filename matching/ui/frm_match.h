// The scan-matching window "Match": load a series of scans of one cell, set
// the radial range with two lines, match every scan against the last one and
// read the report, the deviation plots and the RMS against time.
//
// Tabs of SSTab1: 0 "Load Files", 1 "Set Range", 2 "Results", 3 "Dev. Plots",
// 4 "RMS vs Time"; which are enabled follows the state (match_state.h). The
// loading, the computation and the report text are matching/'s; the window
// shows them and draws the charts. Closing the window discards everything:
// the next opening starts afresh.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "matching/match_state.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace kv {

class ChartControl;
class RichTextBox;

class frmMatch final : public QWidget {
    Q_OBJECT
public:
    explicit frmMatch(QWidget* parent = nullptr);
    ~frmMatch() override;

    const MatchState& state() const { return st_; }

    // Appends one line to the report (the window's only public operation).
    void PrintMatch(const std::string& text);

    // ---- Handlers ----
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void SSTab1_Click(int tab);
    void matchStatusBar_PanelClick(int panel);  // panels 1 and 2
    void cmdLoadFiles_Click();
    void cmdDoMatch_Click();
    void cmdMakePlot_Click();
    void cmdZoomOut_Click();
    void cmdZoomOutRMS_Click();
    void optRMSPlot_Click(int index);
    void teeMatch_MouseMove();

    // ---- Plots ----
    void PlotLoadedFiles();
    void PlotMatchDeviations();
    void PlotSelectedFiles();
    void CopyMatchChartToReport();

    // ---- Controls ----
    QTabWidget* SSTab1 = nullptr;
    // "Load Files"
    QGroupBox* frameFileFilter = nullptr;
    std::vector<QRadioButton*> optFileFilter;  // 0..4
    QGroupBox* frameCellNumber = nullptr;
    QComboBox* cmbCellNum = nullptr;
    QGroupBox* frameOptions = nullptr;
    QCheckBox* chkLoadByN = nullptr;
    QLabel* lblLoadByN = nullptr;
    QSpinBox* txtLoadByN = nullptr;  // with its up-down arrows, 1 to 25
    QPushButton* cmdLoadFiles = nullptr;
    QLabel* lblMatchDir = nullptr;
    QLineEdit* txtMatchDir = nullptr;
    QLabel* lblMatchFiles = nullptr;
    QListWidget* lisMatchFiles = nullptr;
    // "Set Range"
    ChartControl* teeMatch = nullptr;
    QPushButton* cmdDoMatch = nullptr;
    // "Results"
    RichTextBox* rtMatchBox = nullptr;
    // "Dev. Plots"
    ChartControl* TChartDevs = nullptr;
    QPushButton* cmdZoomOut = nullptr;
    QGroupBox* frDevPlot = nullptr;
    std::vector<QRadioButton*> optDevPlot;  // 0..2
    QGroupBox* frFiles2Plot = nullptr;
    std::vector<QRadioButton*> optPlotChoice;  // 0..1
    QSpinBox* txtPlotByN = nullptr;  // with its up-down arrows, 1 to 25
    QListWidget* lisPlotDevs = nullptr;
    QPushButton* cmdMakePlot = nullptr;
    // "RMS vs Time"
    ChartControl* TChartMatchFit2 = nullptr;
    QPushButton* cmdZoomOutRMS = nullptr;
    QGroupBox* frRMSPlot = nullptr;
    std::vector<QRadioButton*> optRMSPlot;  // 0..2
    // On no tab: draws the report's pictures.
    ChartControl* TChartMatchFit = nullptr;
    // Bottom edge: panel 1 the range-line readout, panel 2 "Save Log".
    QStatusBar* matchStatusBar = nullptr;
    QLabel* matchStatusPanel1 = nullptr;
    QPushButton* matchStatusPanel2 = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool sized_ = false;  // the frame has taken the designed size
    void BuildLoadPage(QWidget* page);
    void BuildRangePage(QWidget* page);
    void BuildResultsPage(QWidget* page);
    void BuildDevPage(QWidget* page);
    void BuildRmsPage(QWidget* page);
    void SetUpCharts();
    void LayOutPage(int tab);
    void ApplyStage();
    void ClearLoadedPlot();
    void FillRmsChart(ChartControl& chart, int mode);
    std::vector<QWidget*> pages_;
    MatchState st_;
};

}  // namespace kv
