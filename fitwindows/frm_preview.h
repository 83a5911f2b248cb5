// "Preview Fit": the data of every set of the fit selection with the model
// curve of the parameters now entered, one chart per fit position, paged with
// the scroll bar. Created once by the main window; its close box only hides
// it, and it keeps its charts until the next preview.
#pragma once

#include "fitwindows/persistent_window.h"

class QScrollBar;

namespace kv {

class ChartControl;

class frmPreview : public PersistentWindow {
public:
    explicit frmPreview(QWidget* parent = nullptr);

    // Loads the stored chart of the scroll bar's position.
    void hsPreview_Change();
    // Loads element `index` of gPreviewCharts into the chart.
    void LoadChart(int index);

    ChartControl* teePreview = nullptr;
    QScrollBar* hsPreview = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool sized_ = false;  // given its opening size on its first showing
};

// The one window, created on first use.
frmPreview& PreviewWindow(QWidget* parent = nullptr);

// The data window's "Preview" button: builds the fit state of the fit
// selection, evaluates the model at every point, stores one chart per fit
// position in gPreviewCharts and shows the first in the preview window.
void cmdPreviewFit_Click();

}  // namespace kv
