#include "app/grid_print_engine.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>

#include "core/dialogs.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "gridprint/grid_printer.h"
#include "gridprint/pdf_surface.h"
#include "gridprint/table_widget_source.h"

namespace kv {

namespace {

// Copies the printed pages to the chosen file: written beside it and renamed
// over it when complete, so a failed copy leaves an earlier file intact.
bool KeepPages(const std::string& from, const std::string& to)
{
    QFile in(PathQ(from.c_str()));
    QSaveFile out(PathQ(to.c_str()));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    if (out.write(in.readAll()) < 0) return false;
    return out.commit();
}

}  // namespace

EngineGridPrint::EngineGridPrint(std::string pagesPath)
    : pagesPath_(std::move(pagesPath)),
      surface_(std::make_unique<gridprint::PdfSurface>(pagesPath_)),
      engine_(std::make_unique<gridprint::GridPrinter>(*surface_))
{
}

EngineGridPrint::~EngineGridPrint() = default;

void EngineGridPrint::PrintGrid(const GridPrintJob& job)
{
    if (!job.grid || pagesPath_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(pagesPath_, ec);  // only pages of this job count
    gridprint::TableWidgetSource source(*job.grid);
    gridprint::GridPrinter& e = *engine_;
    e.SetGridToPrint(&source);
    e.SetReportTitle(job.reportTitle);
    e.SetAllowDialogue(job.allowDialogue);
    e.SetTitlePages(job.titlePages);
    e.SetSetEffects(job.effects);
    e.PrintGridAPI();
    // Cancelled in the options dialog, or failed (the engine has reported it): no pages.
    if (!std::filesystem::exists(pagesPath_, ec)) return;

    FileDialogRequest request;
    request.title = "Save Printed Pages";
    request.filter = "PDF File (*.pdf)|*.pdf";
    request.defaultExt = "pdf";
    const auto chosen = dialogs().SaveFile(request);
    if (chosen && !chosen->empty() && !KeepPages(pagesPath_, *chosen))
        dialogs().MsgBox("The printed pages could not be written to " + PathText(*chosen) + ".", mb::OKOnly | mb::Exclamation);
    std::filesystem::remove(pagesPath_, ec);
}

}  // namespace kv
