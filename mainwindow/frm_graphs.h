// The saved-graph gallery "Export Graphs": a drop-down list of the saved
// graphs (gSavedGraphs) and a chart that shows the chosen one from its stream.
//
// It is loaded with the main window and hidden; closing it only hides it,
// unless the whole program is closing. The main window's Graphs menu shows it
// (Export) and empties it (Delete All); saving a graph adds its item.
#pragma once

#include <QWidget>

class QComboBox;

namespace kv {

class ChartControl;
class frmMain;

class frmGraphs final : public QWidget {
    Q_OBJECT
public:
    explicit frmGraphs(frmMain& main);
    ~frmGraphs() override;

    // The item of graph n (1-based): "Graph # n".
    static QString ItemText(int n);

    void Form_Load();
    void Form_Resize();
    // Shows graph (list index + 1) in ExportTChart; also runs when code sets the index.
    void TeeChartList_Click();

    // The list: one more item, or none.
    void AddGraphItem(int n);
    void ClearList();

    QComboBox* TeeChartList = nullptr;
    ChartControl* ExportTChart = nullptr;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool sized_ = false;  // the frame has taken the designed size
    frmMain& main_;
};

}  // namespace kv
