// The grid print engine's window: the tabbed "Print Options" dialog and,
// during a run, the "Print Progress" window. Its controls keep the names of
// the design (control arrays are vectors; element objectNames carry the index,
// "Check1_2"). It presets the engine's options (GridPrintOptions) from its
// settings and edits them as the user chooses; the engine prints.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class QToolButton;

namespace kv::gridprint {

class GridPrinter;

// A spin button: an up and a down arrow (objectNames <name>_up, <name>_down).
class UpDownButtons : public QWidget {
    Q_OBJECT
public:
    explicit UpDownButtons(QWidget* parent, const QString& name);
    QToolButton* up;
    QToolButton* down;
};

class P001 : public QDialog {
    Q_OBJECT
public:
    explicit P001(GridPrinter& engine);

    // ---- what the engine asks of its window ----------------------------------
    // The options dialog or the progress window is on the screen.
    bool IsShown() const { return isVisible(); }
    void InitialiseOptions();
    void UpdatePageLabels();
    void ShowMargins();
    void ShowPageCount();
    void ShowPaperDetails();
    void LoadPrinters();
    void LoadPaperSizes();
    void ShowOptionsLayout();
    void StartProgress(long total);
    void SetProgress(long page, const std::string& text);
    void EndProgress();

    // ---- handlers, by their design names ---------------------------------------
    void TabStrip1_Click(int tab);
    void Check1_Click(int index);
    void Combo1_Click(int index);
    void Option1_Click(int index);
    void Option2_Click(int index);
    void Option3_Click(int index);
    void Option4_Click(int index);
    void Option5_Click(int index);
    void Option6_Click(int index);
    void Command1_Click(int index);
    void Text1_GotFocus(int index);
    void Text1_LostFocus(int index);
    void UpDown1_UpClick(int index);
    void UpDown1_DownClick(int index);
    void optPPS_Click(int index);
    void cbPaperSize_Click();
    void ValidatePageList();
    // "&Set-Up...": the printer set-up dialog; its paper, orientation and
    // copies are applied and the pages counted again.
    void PrinterSetup();
    void FitPaperLabel();  // the paper label's lines and size for its caption and the icon
    void SelectTitleFont();
    void Form_Resize();

    // ---- controls ---------------------------------------------------------------
    QTabBar* TabStrip1;
    std::vector<QGroupBox*> Frame1;        // 0..14
    std::vector<QCheckBox*> Check1;        // 0..13
    std::vector<QRadioButton*> Option1;    // 0..2
    std::vector<QRadioButton*> Option2;    // 0..2
    std::vector<QRadioButton*> Option3;    // 0..4
    std::vector<QRadioButton*> Option4;    // 0..2
    std::vector<QRadioButton*> Option5;    // 0..2
    std::vector<QRadioButton*> Option6;    // 0..1
    std::vector<QRadioButton*> optPPS;     // 0..1
    std::vector<QLabel*> Label1;           // 0..14
    std::vector<QLineEdit*> Text1;         // 0..8
    std::vector<UpDownButtons*> UpDown1;   // 0..6
    std::vector<QComboBox*> Combo1;        // 0..1
    std::vector<QPushButton*> Command1;    // 0..4
    std::vector<QFrame*> Line1;            // 0..1
    QComboBox* cbPaperSize;
    QLabel* Image1;
    QLabel* Label2;
    QProgressBar* ProgressBar1;
    QStatusBar* StatusBar1;
    std::vector<QLabel*> Panels;  // status-bar panels 1..3 at 0..2

    long CurrentFrame = 0;
    bool OrientationBusy = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the dialog (close box or Escape) cancels the run, as Cancel does.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void ConnectHandlers();
    void Form_Load();
    static bool OwnEnabled(const QWidget* w);
    long FieldNumber(int index) const;
    bool Ticked(int index) const;
    void StoreSheetField(int index);
    double& SpinMargin(int index);
    double SpinStrip(int index) const;

    GridPrinter& e_;
};

}  // namespace kv::gridprint
