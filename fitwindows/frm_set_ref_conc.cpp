#include "fitwindows/frm_set_ref_conc.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datapresenter/fit_commands.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "fit/fit_window_services.h"
#include "fit/long_command.h"
#include "fit/preview_run.h"
#include "fitwindows/preview_chart.h"
#include "fitwindows/window_placement.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"

namespace kv {

namespace {

frmSetRefConc* loaded = nullptr;
bool keepValues = false;  // an unload that restores nothing is under way
QPointer<QWidget> owner;  // the window the tool stays above
// Counts the unloads that restore nothing: an evaluation that finds it
// changed after pumping events was overtaken by one.
int withdrawals = 0;
// The bar values whose factors the row's records hold (0: the values of
// opening, also when the bars kept their places for another row).
int appliedA = 0;
int appliedB = 0;

constexpr int kScrollRange = 10000;

DataSetRecord& RowRecord(int row) { return gDataSets(gFitSetIndex(row)); }

void ShowRowTexts(int row)
{
    const DataSetRecord& d = RowRecord(row);
    fitWindow().SetRowTexts(row, FormatForDisplay(d.Offset), FormatForDisplay(d.RefConc),
                            FormatForDisplay(d.RefConc2));
}

QScrollBar* MakeBar(QWidget* parent, const char* name)
{
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(-kScrollRange, kScrollRange);
    bar->setSingleStep(2);
    bar->setPageStep(100);
    bar->setValue(0);
    // Only completed changes: a drag gives one evaluation where it ends.
    bar->setTracking(false);
    bar->resize(Tw(6855), Tw(255));
    return bar;
}

// Every dialog shown while one lives first runs `before`, then shows as it
// would have.
class BeforeEachDialog final : public Dialogs {
public:
    explicit BeforeEachDialog(std::function<void()> before) : outer_(dialogs()), before_(std::move(before))
    {
        InstallDialogs(this);
    }
    ~BeforeEachDialog() override { InstallDialogs(&outer_); }
    BeforeEachDialog(const BeforeEachDialog&) = delete;
    BeforeEachDialog& operator=(const BeforeEachDialog&) = delete;

    int MsgBox(const std::string& text, int style, const std::string& title) override
    {
        before_();
        return outer_.MsgBox(text, style, title);
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override
    {
        before_();
        return outer_.InputBox(prompt, title, defaultText);
    }
    std::vector<std::string> OpenFile(const FileDialogRequest& req) override
    {
        before_();
        return outer_.OpenFile(req);
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& req) override
    {
        before_();
        return outer_.SaveFile(req);
    }
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override
    {
        before_();
        return outer_.BrowseForFolder(title, startFolder);
    }
    std::optional<FontChoice> ChooseFont(const FontChoice& current, const std::string& title) override
    {
        before_();
        return outer_.ChooseFont(current, title);
    }
    std::optional<int> ChooseColor(int current) override
    {
        before_();
        return outer_.ChooseColor(current);
    }
    std::optional<PageSetupChoice> PrinterSetup(const PageSetupChoice& current) override
    {
        before_();
        return outer_.PrinterSetup(current);
    }
    int PopupMenu(const std::vector<std::string>& items) override
    {
        before_();
        return outer_.PopupMenu(items);
    }
    int ShowPopup(const std::vector<PopupItem>& items) override
    {
        before_();
        return outer_.ShowPopup(items);
    }
    std::unique_ptr<Progress> ShowProgress(const std::string& text, const std::string& title, int total) override
    {
        before_();
        return outer_.ShowProgress(text, title, total);
    }

private:
    Dialogs& outer_;
    std::function<void()> before_;
};

}  // namespace

double RefConcFactor(int v) { return std::exp(v * 2.302585093 / 1000.0); }

frmSetRefConc::frmSetRefConc(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName("frmSetRefConc");
    help::SetContext(this, help::kRefConcTool);
    setWindowTitle("SetRefConc");
    setAttribute(Qt::WA_DeleteOnClose);

    teeSetRefC = new ChartControl(this);
    teeSetRefC->setObjectName("teeSetRefC");
    SetUpPreviewChart(*teeSetRefC, false);

    hsSetRefC = MakeBar(this, "hsSetRefC");
    lblCA = new QLabel("C(A)", this);
    lblCA->setObjectName("lblCA");
    lblCA->resize(std::max(Tw(300), lblCA->sizeHint().width()), Tw(195));
    hsSetRefCB = MakeBar(this, "hsSetRefCB");
    hsSetRefCB->hide();
    lblCB = new QLabel("C(B)", this);
    lblCB->setObjectName("lblCB");
    lblCB->resize(std::max(Tw(300), lblCB->sizeHint().width()), Tw(195));
    lblCB->hide();

    cmdDone = new QPushButton("OK", this);
    cmdDone->setObjectName("cmdDone");
    cmdDone->resize(Tw(735), Tw(375));
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->resize(Tw(735), Tw(375));

    connect(hsSetRefC, &QScrollBar::valueChanged, this, [this] { hsSetRefC_Change(); });
    connect(hsSetRefCB, &QScrollBar::valueChanged, this, [this] { hsSetRefCB_Change(); });
    connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Form_Load: the window grows to 8000 x 8000 at its first layout.
    m_Done = false;
    setMinimumSize(Tw(8000), Tw(8000));
    resize(Tw(8000), Tw(8000));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    loaded = this;
}

frmSetRefConc::~frmSetRefConc()
{
    if (loaded == this) loaded = nullptr;
}

void frmSetRefConc::hsSetRefC_Change() { BarChanged(false); }

void frmSetRefConc::hsSetRefCB_Change() { BarChanged(true); }

void frmSetRefConc::BarChanged(bool second)
{
    // A message box takes the mouse release that a bar clicked or held waits
    // for: the bar would go on repeating the click under the message, each
    // repeat showing another. Every message shown from here halts the bars
    // first.
    BeforeEachDialog halt([self = QPointer<frmSetRefConc>(this)] {
        if (self) self->HaltBars();  // the events a message pumps may unload the tool
    });
    if (gRefCRow < 0 || gRefCRow >= gNumSets) return;
    QScrollBar* bar = second ? hsSetRefCB : hsSetRefC;
    int& applied = second ? appliedB : appliedA;
    // Nothing reaches the record while a calculation runs or the set-up no
    // longer holds: the bar goes back to the value the record has.
    if (const std::string refusal = PreviewRefusal(); !refusal.empty()) {
        {
            const QSignalBlocker block(bar);
            bar->setValue(applied);
        }
        dialogs().MsgBox(refusal, mb::OKOnly | mb::Exclamation, PreviewRefusalTitle());
        return;
    }
    applied = bar->value();
    DataSetRecord& d = RowRecord(gRefCRow);
    (second ? d.RefConc2 : d.RefConc) = (second ? gRefC2Orig : gRefCOrig) * RefConcFactor(applied);
    ShowRowTexts(gRefCRow);
    SetRefC(gRefCRow);
}

void frmSetRefConc::HaltBars()
{
    // A disabled slider stops its repeat and lets go of the thumb.
    for (QScrollBar* bar : {hsSetRefC, hsSetRefCB}) {
        bar->setEnabled(false);
        bar->setEnabled(true);
    }
}

void frmSetRefConc::cmdDone_Click()
{
    m_Done = true;
    close();
}

void frmSetRefConc::cmdCancel_Click()
{
    m_Done = false;
    close();
}

void frmSetRefConc::closeEvent(QCloseEvent* event)
{
    // Form_QueryUnload: whatever closes the window, values of opening back
    // unless "OK" was pressed or the tool is unloaded keeping them; never
    // while a calculation runs. Never cancelled.
    if (!m_Done && !keepValues && !FitBusy() && !gFitRunning && gRefCRow >= 0 && gRefCRow < gNumSets) {
        DataSetRecord& d = RowRecord(gRefCRow);
        d.RefConc = gRefCOrig;
        d.RefConc2 = gRefC2Orig;
        ShowRowTexts(gRefCRow);
    }
    event->accept();
    if (loaded == this) loaded = nullptr;  // deleted later; the next use loads afresh
}

void frmSetRefConc::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    cmdDone->move(w / 2 - cmdDone->width() - Tw(30), Tw(150));
    cmdCancel->move(w / 2 + Tw(30), Tw(150));
    teeSetRefC->setGeometry(Tw(150), Tw(650), w - Tw(400), h - Tw(2100));
    const bool twoComponent = IsTwoComponentModel(fitWindow().ModelIndex());
    hsSetRefCB->setVisible(twoComponent);
    lblCB->setVisible(twoComponent);
    hsSetRefC->setGeometry((w - (w - Tw(1200))) / 2, h - hsSetRefC->height() - Tw(1000), w - Tw(1200),
                           hsSetRefC->height());
    lblCA->move(Tw(150), hsSetRefC->y());
    hsSetRefCB->setGeometry(hsSetRefC->x(), hsSetRefC->y() + Tw(450), hsSetRefC->width(), hsSetRefCB->height());
    lblCB->move(Tw(150), hsSetRefCB->y());
}

frmSetRefConc* SetRefConcWindow() { return loaded; }

void SetRefC(int row)
{
    if (row < 0 || row >= gNumSets) return;
    const int model = fitWindow().ModelIndex();
    if (!PreviewMayStart(model, row, row)) return;
    const int withdrawalsBefore = withdrawals;
    RunLongCommand("SetRefC", [&] {
        // The events pumped at the start may have run a command that unloaded
        // the tool (a fit pressed meanwhile has run to its end): nothing to draw.
        if (withdrawals != withdrawalsBefore) return;
        const FitResult fit = EvaluateAtStart(FitSetupOfRow(row), nullptr);
        CopyBackFitState(fit);
        frmSetRefConc* window = loaded ? loaded : new frmSetRefConc(owner);
        ChartControl& chart = *window->teeSetRefC;
        DrawPreviewChart(chart, PreviewTitle(row + 1, gFitSetIndex(row)), PreviewPoints(fit, 1));
        ApplyPreviewDisplay(chart);
        ShowAndFocus(*window);
    });
}

void OpenRefConcTool(int row, QWidget* ownerWindow)
{
    if (FitBusy() || gFitRunning) {
        dialogs().MsgBox(PreviewRefusal(), mb::OKOnly | mb::Exclamation, PreviewRefusalTitle());
        return;
    }
    if (row < 0 || row >= gNumSets) return;
    owner = ownerWindow ? ownerWindow->window() : nullptr;
    gRefCRow = row;
    gRefCOrig = RowRecord(row).RefConc;
    gRefC2Orig = RowRecord(row).RefConc2;
    appliedA = appliedB = 0;
    WithdrawLastFit();
    SetRefC(row);
}

void UnloadRefConcTool()
{
    ++withdrawals;
    if (!loaded) return;
    keepValues = true;
    loaded->close();
    keepValues = false;
}

}  // namespace kv
