// Shared set-up of the grid print tests: a recording printer of US letter
// with quarter-inch strips (printable 11520 x 15120 twips), fonts whose
// characters are 12 twips wide and 24 twips high per point, and a grid whose
// cells read "r<row>c<col>".
#pragma once

#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"
#include "gridprint/grid_table.h"
#include "gridprint/p001.h"
#include "gridprint/recording_surface.h"
#include "tests/support/kv_test.h"

namespace kvtest {

class GridPrintTest : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        EnsureApp();
        printer.Font.Size = 10;
        gp.LocaleMeasure = 0;  // millimetres
        gp.showModal = [this](kv::gridprint::P001& w) {
            if (onDialog) onDialog(w);
        };
    }

    std::unique_ptr<kv::gridprint::GridTable> MakeGrid(long rows, long cols, long fixedRows = 1, long fixedCols = 1)
    {
        auto g = std::make_unique<kv::gridprint::GridTable>(rows, cols, fixedRows, fixedCols);
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c) g->SetText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        return g;
    }

    kv::gridprint::RecordingSurface printer;
    kv::gridprint::GridPrinter gp{printer};
    std::function<void(kv::gridprint::P001&)> onDialog;
};

}  // namespace kvtest
