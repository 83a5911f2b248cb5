// How a window hands a table grid to the grid print engine.
//
// The window fills a GridPrintJob (the grid and the print settings) and calls
// gridPrintService().PrintGrid(job). The grid print engine installs its own
// service; until then the default prints the grid's text on the printer the
// user chooses in the system print dialog.
#pragma once

#include <string>

class QTableWidget;

namespace kv {

struct GridPrintJob {
    const QTableWidget* grid = nullptr;  // GridToPrint
    std::string reportTitle;             // ReportTitle
    bool allowDialogue = true;           // AllowDialogue: options dialog first
    int titlePages = 0;                  // TitlePages bit set
    int effects = 0;                     // SetEffects bit set
};

class GridPrintService {
public:
    virtual ~GridPrintService() = default;
    // PrintGridAPI: prints job.grid with the settings; the result is not used.
    virtual void PrintGrid(const GridPrintJob& job) = 0;
};

GridPrintService& gridPrintService();
// Installs s (the caller keeps ownership); nullptr restores the default.
void InstallGridPrintService(GridPrintService* s);

}  // namespace kv
