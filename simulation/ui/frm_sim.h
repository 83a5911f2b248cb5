// The simulation window: the user picks an association model, types the
// physical inputs, presses "Calculate" for a simulated radial scan with
// noise, reads it as scan-file text, saves it as an IP8/RA8 file and plots it.
//
// The window owns the simulation state (simulation/sim_state.h) and the
// noise generator; every number comes from the simulation library. The
// window only reads and checks entries, shows results and writes the file.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulation/scan_text.h"
#include "simulation/sim_state.h"
#include "simulation/uniform_source.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kv {

class ChartControl;
class RichTextBox;

class FrmSim : public QWidget {
    Q_OBJECT

public:
    // seed: the noise generator's seed; by default one from the clock.
    explicit FrmSim(QWidget* parent = nullptr, std::optional<std::uint32_t> seed = std::nullopt);
    ~FrmSim() override;

    // The window state the numerics read and write.
    SimState& state() { return st_; }
    const SimState& state() const { return st_; }

    // The model of the first selected model option (0 when none is).
    int SelectedModel() const;
    // Relabels and refills the K boxes for the selected model in the current
    // K display form (the main window calls it when that form changes).
    void ShowKBoxes();

    // ---- Handlers ----
    void Form_Load();
    void ReadSimInputs();
    void tabSim_Click(int previousTab);
    void optSimModel_Click(int index);
    void cmdSimulate_Click();
    void cmdSaveSimData_Click();
    void optSaveAs_Click(int index);
    void txtWaveL_LostFocus();
    void optGraphType_Click(int index);
    void teeSimul_ZoomEvent();
    void teeSimul_MouseMove();

    // One pair per entry box: the focus handler selects the whole text; the
    // validation handler sets cancel to refuse the entry.
    void txtAlpha_GotFocus();
    void txtAlpha_Validate(bool& cancel);
    void txtDensity_GotFocus();
    void txtDensity_Validate(bool& cancel);
    void txtExtCoeff_GotFocus();
    void txtExtCoeff_Validate(bool& cancel);
    void txtExtCoeffB_GotFocus();
    void txtExtCoeffB_Validate(bool& cancel);
    void txtLnK1_GotFocus();
    void txtLnK1_Validate(bool& cancel);
    void txtLnK2_GotFocus();
    void txtLnK2_Validate(bool& cancel);
    void txtLnK3_GotFocus();
    void txtLnK3_Validate(bool& cancel);
    void txtLoadC_GotFocus();
    void txtLoadC_Validate(bool& cancel);
    void txtLoadCB_GotFocus();
    void txtLoadCB_Validate(bool& cancel);
    void txtMW_GotFocus();
    void txtMW_Validate(bool& cancel);
    void txtMWB_GotFocus();
    void txtMWB_Validate(bool& cancel);
    void txtN1mer_GotFocus();
    void txtN1mer_Validate(bool& cancel);
    void txtN2mer_GotFocus();
    void txtN2mer_Validate(bool& cancel);
    void txtNonId_GotFocus();
    void txtNonId_Validate(bool& cancel);
    void txtRbase_GotFocus();
    void txtRbase_Validate(bool& cancel);
    void txtRmen_GotFocus();
    void txtRmen_Validate(bool& cancel);
    void txtRMS_GotFocus();
    void txtRMS_Validate(bool& cancel);
    void txtSpeed_GotFocus();
    void txtSpeed_Validate(bool& cancel);
    void txtTemp_GotFocus();
    void txtTemp_Validate(bool& cancel);
    void txtVbar_GotFocus();
    void txtVbar_Validate(bool& cancel);
    void txtVbarB_GotFocus();
    void txtVbarB_Validate(bool& cancel);
    void txtWaveL_GotFocus();
    void txtWaveL_Validate(bool& cancel);

    // ---- Controls ----
    QTabWidget* tabSim = nullptr;
    QGroupBox* frameModel = nullptr;
    std::vector<QRadioButton*> optSimModel;  // one per model, by its number
    QLineEdit *txtMW, *txtLoadC, *txtVbar, *txtExtCoeff, *txtSpeed, *txtTemp, *txtDensity, *txtRmen, *txtRbase,
        *txtN1mer, *txtNonId, *txtLnK1, *txtN2mer, *txtAlpha, *txtLnK2, *txtRMS, *txtMWB, *txtLoadCB, *txtVbarB,
        *txtExtCoeffB, *txtLnK3;
    QLabel *lblMW, *lblLoadC, *lblVbar, *lblExtCoeff, *lblSpeed, *lblTemp, *lblDensity, *lblRmen, *lblRbase,
        *lblN1mer, *lblNonId, *lblLnK1, *lblN2mer, *lblAlpha, *lblLnK2, *lblRMS, *lblMWB, *lblLoadCB, *lblVbarB,
        *lblExtCoeffB, *lblLnK3;
    QPushButton* cmdSimulate = nullptr;
    RichTextBox* rtbSimulData = nullptr;
    QGroupBox* frmSaveAs = nullptr;
    std::vector<QRadioButton*> optSaveAs;  // 0 "IP8 file", 1 "RA8 file"
    QLineEdit* txtWaveL = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdSaveSimData = nullptr;
    QGroupBox* frmGraphType = nullptr;
    std::vector<QRadioButton*> optGraphType;  // 0 to 3
    ChartControl* teeSimul = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct StdRule;
    void BuildInputTab(QWidget* page);
    void BuildDataTab(QWidget* page);
    void BuildPlotsTab(QWidget* page);
    void SetUpChart();
    void ValidateStandard(QLineEdit* box, const StdRule& rule, bool& cancel);
    void ValidateK(QLineEdit* box, double& constant, bool& cancel);
    void ValidateMer(bool nBox, bool& cancel);
    void ValidateBox(QLineEdit* box, bool& cancel);
    // False when the entry with the focus is refused (its message shown).
    bool CheckFocusedEntry();
    void SetHeaderKind(int index);
    SimEntryTexts EntryTexts() const;
    void SetDataText(const std::string& text);
    std::string DataText() const;

    SimState st_;
    std::unique_ptr<UniformSource> rng_;
    std::vector<QLineEdit*> boxes_;  // the 22 entry boxes
    QLineEdit* refusedBox_ = nullptr;  // the box whose entry was refused and holds the focus
    bool validating_ = false;
    bool blockTabChange_ = false;
    int prevTab_ = 0;
};

// Shows the simulation window as a child of area: creates it (from its
// defaults) when it is not open, else activates the open one. Closing the
// window deletes it.
QMdiSubWindow* ShowSimulationWindow(QMdiArea& area);

}  // namespace kv
