// The menu-bar command "Print": prints what the active child window shows —
// the log, a chart, the matching report or the cross-correlation table —
// recognised by the window's stored handle and then by the tab it shows.
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QTabWidget>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "mainwindow/frm_main.h"
#include "platform/chart/chart_control.h"
#include "platform/printer/print_dialog.h"
#include "platform/richtext/rich_text_box.h"

namespace kv {

namespace {

constexpr char kNoPrinting[] = "No printing from this tab!";

int TabShown(QWidget& window, const char* tabControl)
{
    const auto* tabs = window.findChild<QTabWidget*>(tabControl);
    return tabs ? tabs->currentIndex() : -1;
}

}  // namespace

void frmMain::SetGridPrinter(GridPrinter printer) { gridPrinter_ = std::move(printer); }

std::string frmMain::PrintDocumentName() const
{
    if (!dialogFileName_.empty()) return PathS(QFileInfo(PathQ(dialogFileName_.c_str())).completeBaseName());
    const QMdiSubWindow* active = mdiArea_->activeSubWindow();
    return active ? active->windowTitle().toStdString() : std::string(kProgramTitle);
}

void frmMain::PrintRichText(RichTextBox& box)
{
    const bool selection = box.SelLength() != 0;
    std::unique_ptr<QPagedPaintDevice> device =
        printerChooser_ ? printerChooser_(this, selection) : ChoosePrinter(this, selection, PrintDocumentName());
    if (!device) return;  // cancelled
    // The selection when there is one, unless the user chose "All" in the
    // printer dialog (the range offered there is honoured).
    const auto* printer = dynamic_cast<const QPrinter*>(device.get());
    const bool whole = printer && printer->printRange() != QPrinter::Selection;
    box.Print(*device, whole);
}

void frmMain::PrintChart(QWidget* chart)
{
    if (!chart) return;
    std::unique_ptr<QPagedPaintDevice> device =
        printerChooser_ ? printerChooser_(this, false) : ChoosePrinter(this, false, PrintDocumentName());
    if (!device) return;
    if (auto* control = qobject_cast<ChartControl*>(chart))
        control->Print(*device);  // the chart component's own page settings
    else
        PrintWidgetImage(*chart, *device);
}

void frmMain::mnuPrint_Click()
{
    // The log, the charts and the table may be half way to what the
    // calculation will make of them.
    if (RefusedWhileBusy(kProgramTitle)) return;
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (!active || !active->widget()) return;
    QWidget& window = *active->widget();
    auto is = [&](const void* handle) { return handle && (handle == active || handle == &window); };
    auto chart = [&](const char* name) { return window.findChild<QWidget*>(name); };
    auto noPrinting = [] { dialogs().MsgBox(kNoPrinting, mb::OKOnly, kProgramTitle); };
    try {
        if (is(gLogWindowHandle)) {
            if (RichTextBox* box = logFile()) PrintRichText(*box);
        } else if (is(gGraphsHwnd)) {
            PrintChart(chart("ExportTChart"));
        } else if (is(gDataWindowHandle)) {
            if (TabShown(window, "dataTab") == 3)
                PrintChart(chart("editTChart"));
            else
                noPrinting();
        } else if (is(gSimHwnd)) {
            if (TabShown(window, "tabSim") == 2)
                PrintChart(chart("teeSimul"));
            else
                noPrinting();
        } else if (is(gMatchHwnd)) {
            switch (TabShown(window, "SSTab1")) {
            case 1: PrintChart(chart("teeMatch")); break;
            case 2:
                if (auto* report = window.findChild<RichTextBox*>("rtMatchBox")) PrintRichText(*report);
                break;
            case 3: PrintChart(chart("TChartDevs")); break;
            default: noPrinting(); break;
            }
        } else if (is(gCCCsHwnd)) {
            if (gridPrinter_)
                if (QWidget* grid = window.findChild<QWidget*>("gridCCC"))
                    gridPrinter_(*grid, "Cross-Correlation Coefficients");
        }
    } catch (const std::exception& e) {
        ReportCommandError(e, kProgramTitle);
    }
}

}  // namespace kv
