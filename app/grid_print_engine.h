// The grid print engine behind the program's grid printing (the
// cross-correlation window's Print and the main window's Print while that
// window is active).
//
// The engine prints through its options dialog onto a PDF surface in the
// run's private folder; when it has printed pages, the user chooses the file
// that keeps them. One engine lives for the run, so the options chosen in its
// dialog hold for the next print.
#pragma once

#include <memory>
#include <string>

#include "fitwindows/grid_print_service.h"

namespace kv {

namespace gridprint {
class GridPrinter;
class PdfSurface;
}  // namespace gridprint

class EngineGridPrint final : public GridPrintService {
public:
    // pagesPath: where the engine writes its pages (a private folder of this run).
    explicit EngineGridPrint(std::string pagesPath);
    ~EngineGridPrint() override;

    void PrintGrid(const GridPrintJob& job) override;

    gridprint::GridPrinter& engine() { return *engine_; }

private:
    std::string pagesPath_;
    std::unique_ptr<gridprint::PdfSurface> surface_;
    std::unique_ptr<gridprint::GridPrinter> engine_;
};

}  // namespace kv
