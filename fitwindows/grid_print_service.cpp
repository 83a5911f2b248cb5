#include "fitwindows/grid_print_service.h"

#include "platform/print/table_print.h"

namespace kv {

namespace {

// Until the grid print engine is installed: the plain text print of the
// platform, with the title when the title options are on.
class PlainGridPrint : public GridPrintService {
public:
    void PrintGrid(const GridPrintJob& job) override
    {
        if (!job.grid) return;
        PrintTableText(*job.grid, (job.titlePages & 1) != 0 ? job.reportTitle : std::string(), job.allowDialogue);
    }
};

PlainGridPrint& DefaultService()
{
    static PlainGridPrint s;
    return s;
}

GridPrintService* installed = nullptr;

}  // namespace

GridPrintService& gridPrintService() { return installed ? *installed : DefaultService(); }

void InstallGridPrintService(GridPrintService* s) { installed = s; }

}  // namespace kv
