#include "fitwindows/frm_cccs.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>

#include <algorithm>

#include "core/dialogs.h"
#include "core/hooks.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "fit/cross_correlation.h"
#include "fit/fit_state.h"
#include "fitwindows/grid_print_service.h"
#include "fitwindows/window_placement.h"
#include "platform/help/help_contexts.h"
#include "platform/screen_fit.h"

namespace kv {

namespace {

constexpr const char* kTitle = "Cross-Correlation Coefficients";

// Print settings: title on every page, left-justified (1 + 8); effects on,
// grid lines, cell background colours, shaded headings, cell bold/italic/
// underline (1 + 2 + &H10 + &H20 + &H40).
constexpr int kTitlePages = 9;
constexpr int kEffects = 115;

// A classic &HBBGGRR colour; a system colour (&H800000nn) is the window
// colour of the current style.
QColor FromBgr(std::int32_t c)
{
    if (c < 0) return QGuiApplication::palette().color(QPalette::Window);
    const auto v = static_cast<std::uint32_t>(c);
    return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF)};
}

}  // namespace

frmCCCs::frmCCCs(QWidget* parent) : PersistentWindow(parent, Qt::Window)
{
    setObjectName("frmCCCs");
    help::SetContext(this, help::kCrossCorrelation);
    setWindowTitle(kTitle);

    gridCCC = new QTableWidget(this);
    gridCCC->setObjectName("gridCCC");
    gridCCC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridCCC->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cmdPrintMe = new QPushButton("Print", this);
    cmdPrintMe->setObjectName("cmdPrintMe");
    cmdPrintMe->setToolTip("Print CCC table");
    cmdCopyMe = new QPushButton("Copy to Log", this);
    cmdCopyMe->setObjectName("cmdCopyMe");
    cmdCopyMe->setToolTip("Copy the CCC table to the log");
    // Both as wide as the wider text needs, at least the design width.
    const int buttonWidth = std::max({Tw(1020), cmdPrintMe->sizeHint().width(), cmdCopyMe->sizeHint().width()});
    for (QPushButton* b : {cmdPrintMe, cmdCopyMe}) b->resize(buttonWidth, Tw(375));

    connect(cmdPrintMe, &QPushButton::clicked, this, [this] { cmdPrintMe_Click(); });
    connect(cmdCopyMe, &QPushButton::clicked, this, [this] { cmdCopyMe_Click(); });

    // Form_Load
    gCCCsHwnd = this;
    setMinimumSize(Tw(6000), Tw(4000));
    resize(Tw(8000), Tw(6000));
}

frmCCCs::~frmCCCs()
{
    if (gCCCsHwnd == this) gCCCsHwnd = nullptr;
}

QColor frmCCCs::HeldColor() const { return palette().color(QPalette::Disabled, QPalette::Text); }

void frmCCCs::ShowCCCs()
{
    const std::string refusal = CccRefusal();
    if (!refusal.empty()) {
        dialogs().MsgBox(refusal, mb::Exclamation, kTitle);
        return;
    }
    FillGrid();
    SizeToGrid();
    ShowAndFocus(*this);
}

void frmCCCs::Withdraw()
{
    gridCCC->clear();
    gridCCC->setRowCount(0);
    gridCCC->setColumnCount(0);
    for (QPushButton* b : {cmdPrintMe, cmdCopyMe}) b->setEnabled(false);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->hide();
    else
        hide();
}

void frmCCCs::FillGrid()
{
    const CccTable t = CurrentCccTable();
    // Resize and clear first: nothing of an earlier, larger table stays.
    gridCCC->clear();
    gridCCC->setRowCount(t.count);
    gridCCC->setColumnCount(t.count);
    QPalette pal = gridCCC->palette();
    pal.setColor(QPalette::Base, FromBgr(gDataWindowProp));
    gridCCC->setPalette(pal);

    for (int i = 1; i <= t.count; ++i) {
        const QString name = Q(t.names[static_cast<std::size_t>(i - 1)]);
        gridCCC->setHorizontalHeaderItem(i - 1, new QTableWidgetItem(name));
        gridCCC->setVerticalHeaderItem(i - 1, new QTableWidgetItem(name));
    }
    for (int i = 1; i <= t.count; ++i) {
        for (int j = 1; j <= t.count; ++j) {
            auto* item = new QTableWidgetItem(Q(CccGridText(t.Value(i, j))));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (t.Strong(i, j)) item->setBackground(StrongColor());
            gridCCC->setItem(i - 1, j - 1, item);
        }
    }
    // Grey after orange: a held parameter's whole row and column.
    const QColor grey = HeldColor();
    for (int i = 1; i <= t.count; ++i) {
        if (!t.held[static_cast<std::size_t>(i - 1)]) continue;
        for (int k = 1; k <= t.count; ++k) {
            gridCCC->item(i - 1, k - 1)->setBackground(grey);
            gridCCC->item(k - 1, i - 1)->setBackground(grey);
        }
    }
    gridCCC->resizeColumnsToContents();
    gridCCC->resizeRowsToContents();
    for (QPushButton* b : {cmdPrintMe, cmdCopyMe}) b->setEnabled(true);
}

void frmCCCs::SizeToGrid()
{
    const int frame = 2 * gridCCC->frameWidth() + 2;  // and a pixel of rounding each way
    const QSize grid(gridCCC->verticalHeader()->sizeHint().width() + gridCCC->horizontalHeader()->length() + frame,
                     gridCCC->horizontalHeader()->sizeHint().height() + gridCCC->verticalHeader()->length() + frame);
    // The margins of the layout: 200 twips around the grid, 800 in all below it.
    const QSize wanted = (grid + QSize(Tw(400), Tw(800))).expandedTo(minimumSize());
    ResizeContentWithin(*this, wanted);
}

void frmCCCs::cmdCopyMe_Click()
{
    if (RefusedWhileBusy()) return;  // its lines would fall inside the calculation's report
    for (const std::string& line : CccLogLines()) PrintIt(line);
}

void frmCCCs::cmdPrintMe_Click()
{
    if (RefusedWhileBusy()) return;  // printing writes a file, as saving does
    GridPrintJob job;
    job.grid = gridCCC;
    job.reportTitle = kTitle;
    job.allowDialogue = true;
    job.titlePages = kTitlePages;
    job.effects = kEffects;
    gridPrintService().PrintGrid(job);
}

std::string frmCCCs::TextMatrix(int row, int col) const
{
    const QTableWidgetItem* item = nullptr;
    if (row == 0 && col == 0) return {};
    if (row == 0) item = gridCCC->horizontalHeaderItem(col - 1);
    else if (col == 0) item = gridCCC->verticalHeaderItem(row - 1);
    else item = gridCCC->item(row - 1, col - 1);
    return item ? S(item->text()) : std::string();
}

QColor frmCCCs::CellBackColor(int row, int col) const
{
    const QTableWidgetItem* item = gridCCC->item(row - 1, col - 1);
    if (!item || item->background().style() == Qt::NoBrush) return gridCCC->palette().color(QPalette::Base);
    return item->background().color();
}

void frmCCCs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    gridCCC->setGeometry(Tw(200), Tw(200), w - Tw(400), h - Tw(800));
    const int left = (w - 2 * cmdPrintMe->width() - Tw(240)) / 2;
    const int top = gridCCC->y() + gridCCC->height() + Tw(120);
    cmdPrintMe->move(left, top);
    cmdCopyMe->move(left + cmdPrintMe->width() + Tw(240), top);
}

frmCCCs& CccsWindow(QWidget* parent)
{
    // Made again when the window that held it has gone (a new main window).
    static QPointer<frmCCCs> window;
    if (!window) window = new frmCCCs(parent);
    return *window;
}

}  // namespace kv
