// The data window's frame, its "Source Files" page and the services that the
// data-set commands use.
#include "datawindow/frm_data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QApplication>
#include <QStyle>

#include <cmath>
#include <sstream>

#include "core/common.h"
#include "core/errors.h"
#include "core/dialogs.h"
#include "core/fixed_text.h"
#include "core/format.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "core/val.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datapresenter/blank_commands.h"
#include "datapresenter/data_set_commands.h"
#include "datasets/file_kinds.h"
#include "datasets/scan_file.h"
#include "datapresenter/loaders.h"
#include "fitwindows/fit_charts.h"
#include "fitwindows/frm_graphical_refc.h"
#include "fitwindows/frm_info.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "platform/chart/chart_canvas.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"
#include "datawindow/widgets.h"
#include "fit/fit_state.h"

namespace kv {

using namespace dw;

namespace {

// A scan file's text for a look at it (its comment lines, the preview), as a
// stream of lines; an empty stream for anything but a readable regular file,
// so a pipe or a device named here never holds the window up.
std::istringstream ScanFileText(const std::string& path)
{
    InputFile f(path);
    std::string bytes;
    if (!f.isOpen() || !f.ReadAll(bytes, scan::kMaxFileBytes)) bytes.clear();
    std::istringstream in(std::move(bytes));
    if (!f.isOpen()) in.setstate(std::ios::failbit);
    return in;
}

// The window's design size in twips.
constexpr int kDesignWidth = 13080;
constexpr int kDesignHeight = 8850;

QFrame* MakeRule(QWidget* parent, const char* name, int left, int top, int right)
{
    auto* f = Make<QFrame>(parent, name, left, top, right - left, 30);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const char* caption, const char* tip, int l, int t, int w,
                        int h)
{
    auto* b = Make<QPushButton>(parent, name, l, t, w, h, QString(caption));
    if (tip) b->setToolTip(tip);
    return b;
}

// The folder display of the "Source Files" page: at most 40 characters of
// the folder, its end when it is longer.
QString FolderCaption(const std::string& folder)
{
    const std::string d = Trim(PathText(folder));
    if (TextLength(d) > 40) return Q("Current Directory:: ..." + TextRight(d, 37));
    return Q("Current Directory:: " + d);
}

}  // namespace

frmData::frmData(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmData");
    setWindowTitle("Data");
    // The design sizes are for an 8-point face.
    QFont small = font();
    small.setPointSizeF(8.0);
    setFont(small);
    resize(Px(kDesignWidth), Px(kDesignHeight));
    // Smallest size of the window in its normal state (outer 11850 x 5500).
    setMinimumSize(Px(11850) - 16, Px(5500) - 32);

    dataTab = Make<QTabWidget>(this, "dataTab", 300, 240, 11775, 6195);
    const char* const tabNames[] = {"Source Files", "Loaded Data", "Fit Control", "Edit"};
    for (const char* t : tabNames) {
        auto* page = new QWidget;
        page->setObjectName(QString("dataTabPage_%1").arg(pages.size()));
        help::SetContext(page, help::kSourceFiles + 10 * static_cast<int>(pages.size()));  // 2000 + 10 x page
        pages.push_back(page);
        dataTab->addTab(page, t);
    }
    dataStatusBar = new QStatusBar(this);
    dataStatusBar->setObjectName("dataStatusBar");
    dataStatusBar->setSizeGripEnabled(false);

    BuildSourcePage();
    BuildLoadedPage();
    BuildFitPage();
    BuildEditPage();
    GrowToText(this);

    help::SetContext(dataTab, help::kSourceFiles);
    help::SetContext(this, help::kSourceFiles);
    connect(dataTab, &QTabWidget::currentChanged, this, [this](int) { dataTab_Click(0); });
}

frmData::~frmData()
{
    if (&fitWindow() == static_cast<FitWindowServices*>(this)) InstallFitWindow(nullptr);
}

void frmData::BuildSourcePage()
{
    QWidget* p = pages[tab::SourceFiles];
    btnChangeDir = MakeButton(p, "btnChangeDir", "Change Folder", "Move to a different folder ", 330, 450, 1335, 255);
    lblCurrentDir = Make<QLabel>(p, "lblCurrentDir", 1920, 480, 4875, 255);
    Line1 = MakeRule(p, "Line1", 360, 840, 6840);
    LblSelectFile = Make<QLabel>(p, "LblSelectFile", 1800, 900, 975, 195, QString("Select File"));
    LblSelectFile->setAlignment(Qt::AlignCenter);
    cmdRefreshLB = MakeButton(p, "cmdRefreshLB", "", "Refresh `Select File` list", 1440, 1140, 255, 315);
    cmdRefreshLB->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    comboDataFile = Make<QComboBox>(p, "comboDataFile", 1710, 1140, 1875, 315);
    cmdPreviewIt = MakeButton(p, "cmdPreviewIt", "Preview", "Preview selected file", 330, 1140, 1005, 315);
    cmdLoadFile = MakeButton(p, "cmdLoadFile", "Load", "Load selected file", 330, 1590, 1005, 315);
    cmdMultiLoad = MakeButton(p, "cmdMultiLoad", "Load Multiple",
                              "Load multiple files using current centerpiece type and selected channels", 330, 2040,
                              1005, 495);
    Line3 = MakeRule(p, "Line3", 360, 2700, 1290);
    cmdLoadBlank = MakeButton(p, "cmdLoadBlank", "Load Blank", "Load selected file as a blank", 330, 2880, 1005, 285);

    frFileType = Make<QGroupBox>(p, "frFileType", 1470, 1500, 2115, 855, QString("FileTypes"));
    // One option per file kind, two to a column: the offered kinds first, in
    // table order, then the hidden ones.
    std::vector<int> slot(scan::FileKinds().size());
    int next = 0;
    for (const bool offered : {true, false})
        for (const scan::FileKindInfo& k : scan::FileKinds())
            if (k.tab.offered == offered) slot[static_cast<std::size_t>(k.kind)] = next++;
    for (const scan::FileKindInfo& k : scan::FileKinds()) {
        const int i = static_cast<int>(k.kind);
        const int column = slot[static_cast<std::size_t>(i)] / 2, row = slot[static_cast<std::size_t>(i)] % 2;
        auto* o = Make<QRadioButton>(frFileType, Member("optFileType", i), 210 + 1140 * column, 240 + 300 * row + 60,
                                     (column == 0 ? 735 : 495) + 150, 225, QString(k.tab.option));
        optFileType.push_back(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optFileType_Click(i); });
        if (!k.tab.offered) o->hide();
    }
    optFileType[0]->setChecked(true);

    frSectors = Make<QGroupBox>(p, "frSectors", 3750, 900, 1455, 1455, QString("Centerpiece"));
    const char* const pieces[] = {"2 channels", "6 channels", "8 channels"};
    for (int i = 0; i < 3; ++i) {
        auto* o = Make<QRadioButton>(frSectors, Member("optCntrpiece", i), 120, 300 + 360 * i, 1215, 255,
                                     QString(pieces[i]));
        optCntrpiece.push_back(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optCntrpiece_Click(i); });
    }
    optCntrpiece[0]->setChecked(true);

    frChannels = Make<QGroupBox>(p, "frChannels", 5460, 900, 1395, 1455, QString("Load Channels"));
    const int chPos[4][2] = {{180, 360}, {780, 360}, {180, 840}, {780, 840}};
    for (int i = 0; i < 4; ++i) {
        auto* c = Make<QCheckBox>(frChannels, Member("chkChannel", i), chPos[i][0], chPos[i][1], 495, 255,
                                  QString(QChar('A' + i)));
        c->setEnabled(false);
        chkChannel.push_back(c);
    }
    chkChannel[0]->setChecked(true);

    txtFileComment = Make<QPlainTextEdit>(p, "txtFileComment", 1470, 2460, 5385, 735);
    txtFileComment->setReadOnly(true);
    txtFileComment->setLineWrapMode(QPlainTextEdit::NoWrap);

    TChartPreview = Make<ChartControl>(p, "TChartPreview", 1080, 3420, 5295, 1455);
    {
        chart::ChartModel& m = TChartPreview->model();
        for (auto a : {chart::AxisId::Bottom, chart::AxisId::Left}) TChartPreview->axis(a).visible = false;
        (void)m;
        TChartPreview->SetLegendVisible(false);
        TChartPreview->SetZoomEnabled(false);
        const int s0 = TChartPreview->AddSeries(chart::SeriesKind::Line);
        TChartPreview->series(s0).color = chart::kBlue;
        TChartPreview->series(s0).marker = chart::Marker::None;
        TChartPreview->series(s0).xOrdered = true;
        // The loading windows of the chosen centrepiece's channels, hatched.
        TChartPreview->beforeDrawSeries = [this](ChartCanvas& g) {
            int cp = 0;
            for (int i = 2; i >= 0; --i)
                if (optCntrpiece[i]->isChecked()) cp = i;
            g.SetBrushColor(chart::MakeRgb(0, 255, 255));
            const int yTop = g.ValueToPixel(chart::AxisId::Left, TChartPreview->AxisMaximum(chart::AxisId::Left));
            const int yBottom = g.ValueToPixel(chart::AxisId::Left, TChartPreview->AxisMinimum(chart::AxisId::Left));
            const int channels = cp == 0 ? 0 : cp == 1 ? 3 : 4;
            g.SetPenVisible(false);
            for (int c = 0; c < channels; ++c) {
                g.SetBrushHatch(c % 2 == 0 ? ChartCanvas::Hatch::BDiagonal : ChartCanvas::Hatch::FDiagonal);
                g.Rectangle(g.ValueToPixel(chart::AxisId::Bottom, gCellRadiusMin(cp, c)), yTop,
                            g.ValueToPixel(chart::AxisId::Bottom, gCellRadiusMax(cp, c)), yBottom);
            }
        };
    }

    connect(btnChangeDir, &QPushButton::clicked, this, &frmData::btnChangeDir_Click);
    connect(cmdRefreshLB, &QPushButton::clicked, this, &frmData::cmdRefreshLB_Click);
    connect(comboDataFile, &QComboBox::activated, this, [this](int) { comboDataFile_Click(); });
    connect(cmdPreviewIt, &QPushButton::clicked, this, &frmData::cmdPreviewIt_Click);
    connect(cmdLoadFile, &QPushButton::clicked, this, &frmData::cmdLoadFile_Click);
    connect(cmdLoadBlank, &QPushButton::clicked, this, &frmData::cmdLoadBlank_Click);
    connect(cmdMultiLoad, &QPushButton::clicked, this, &frmData::cmdMultiLoad_Click);
}

void frmData::BuildEditPage()
{
    QWidget* p = pages[tab::Edit];
    cmdZoomOut = MakeButton(p, "cmdZoomOut", "Zoom Out", "Click to zoom out the plot", 300, 420, 975, 255);
    cmdRestoreAll =
        MakeButton(p, "cmdRestoreAll", "Restore All", "Click to restore all deleted points", 1440, 420, 1155, 255);
    cmdSetMenBase = MakeButton(p, "cmdSetMenBase", "Set Meniscus/Base",
                               "Click after setting meniscus and base positions using <Shift><LMB> while dragging "
                               "green lines for the meniscus and base",
                               2760, 420, 1755, 255);
    editTChart = Make<ChartControl>(p, "editTChart", 630, 1140, 6015, 3735);
    editTChart->SetLegendVisible(false);
    editTChart->SetTitleText("");
    const int s0 = editTChart->AddSeries(chart::SeriesKind::Point);
    editTChart->series(s0).marker = chart::Marker::Circle;
    editTChart->series(s0).markerSize = 2;
    connect(cmdRestoreAll, &QPushButton::clicked, this, &frmData::cmdRestoreAll_Click);
    connect(cmdZoomOut, &QPushButton::clicked, this, &frmData::cmdZoomOut_Click);
    connect(cmdSetMenBase, &QPushButton::clicked, this, &frmData::cmdSetMenBase_Click);
    connect(editTChart, &ChartControl::mouseDown, this, &frmData::editTChart_MouseDown);
    connect(editTChart, &ChartControl::mouseMoved, this, &frmData::editTChart_MouseMove);
    connect(editTChart, &ChartControl::mouseUp, this, &frmData::editTChart_MouseUp);
    // The rubber band of the edit chart, drawn after the chart.
    editTChart->afterDraw = [](ChartCanvas& g) {
        auto r = [](double v) { return static_cast<int>(std::lround(v)); };
        g.Polyline({{r(gMarqX1), r(gMarqY1)}, {r(gMarqXc), r(gMarqY1)}, {r(gMarqXc), r(gMarqYc)},
                    {r(gMarqX1), r(gMarqYc)}, {r(gMarqX1), r(gMarqY1)}});
    };

    // The fit chart: drawn for the log and the saved graphs, kept behind the tabs.
    TChartFitting = Make<ChartControl>(this, "TChartFitting", 1470, 1350, 7215, 4005);
    SetUpFitChart(*TChartFitting);
    TChartFitting->lower();
    TChartFitting->hide();
    fitCharts_ = std::make_unique<FitCharts>(*TChartFitting, nullptr);
}

// ---------------------------------------------------------------- frame

void frmData::Form_Load()
{
    gDataWindowHandle = this;
    dataTab->setCurrentIndex(tab::SourceFiles);
    for (int t = 1; t <= 3; ++t) dataTab->setTabEnabled(t, false);
    const std::string folder = CurrentFolder();
    ShowFolderCaption(FolderCaption(folder));
    PrintIt("\r\nThe current directory is " + Trim(PathText(folder)) + "\r\n");
    editTChart->axis(chart::AxisId::Bottom).title = "Radius (cm)";
    editTChart->axis(chart::AxisId::Left).title = "Concentration";
    editTChart->SetZoomEnabled(false);
    editTChart->RemoveColorLines();
    {
        const double lo = editTChart->AxisMinimum(chart::AxisId::Bottom);
        const double hi = editTChart->AxisMaximum(chart::AxisId::Bottom);
        chart::ColorLine line;
        line.color = chart::MakeRgb(0, 255, 0);
        line.value = lo + 0.1 * (hi - lo);
        m_MenLineIdx = editTChart->AddColorLine(line);
        line.value = hi - 0.1 * (hi - lo);
        m_BaseLineIdx = editTChart->AddColorLine(line);
        editTChart->SetColorLineDragShift(ChartControl::kShift);
    }
    // Until a row's "Edit" puts a set on it, the chart shows none (no title,
    // no meniscus and base lines) and its rubber band acts on none.
    gEditSet = -1;
    ClearEditChart();
    gMarqueeOn = false;
    menBaseMoved_ = false;
    dataStatusBar->clearMessage();
    Form_Resize();
    RefillFileCombo();
}

void frmData::resizeEvent(QResizeEvent*)
{
    Form_Resize();
}

QSize frmData::sizeHint() const { return {Px(kDesignWidth), Px(kDesignHeight)}; }

void frmData::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) Form_Resize();
}

void frmData::Form_Resize()
{
    if (!dataTab || isMinimized()) return;
    const int current = dataTab->currentIndex();
    const int sb = dataStatusBar->sizeHint().height();
    dataStatusBar->setGeometry(0, height() - sb, width(), sb);
    dataTab->setGeometry(Px(100), Px(100), std::max(0, width() - Px(200)), std::max(0, height() - Px(200) - sb));
    // The pages' area as the tab control has just laid it out (a page that is
    // not current keeps its old size until it is shown).
    const QWidget* stack = pages[0]->parentWidget();
    const int W = dataTab->width(), H = stack && stack->height() > 0 ? stack->height() : dataTab->height();

    const int h1 = lblUse4Fit->y() + lblUse4Fit->height();
    tabFrame1->setGeometry(int(0.015 * W), h1 + int(0.04 * H), int(0.97 * W), std::max(0, int(0.94 * (H - h1))) - int(0.04 * H));
    const int h2 = lblUseModel->y() + lblUseModel->height();
    tabFrame2->setGeometry(int(0.01 * W), h2 + int(0.03 * H), int(0.98 * W), std::max(0, int(0.95 * (H - h2))) - int(0.03 * H));

    tabVScroll1->setGeometry(tabFrame1->width() - tabVScroll1->width(), 0, tabVScroll1->width(), tabFrame1->height());
    tabVScroll2->setGeometry(tabFrame2->width() - tabVScroll2->width(), 0, tabVScroll2->width(), tabFrame2->height());
    for (QPushButton* b : {cmdShowCCCs, cmdFitMe, cmdPreviewFit, cmdCalcCI})
        b->move(tabFrame2->width() - b->width() - tabVScroll2->width() - Px(60), b->y());
    Line2->setGeometry(int(0.05 * tabFrame2->width()), Line2->y(), int(0.9 * tabFrame2->width()), Line2->height());
    tabVScroll1->setValue(0);
    LayoutDataRows();
    tabVScroll2->setValue(0);
    LayoutFitRows();

    const int zoomBottom = cmdZoomOut->y() + cmdZoomOut->height();
    editTChart->setGeometry(int(0.05 * W), zoomBottom + int(0.02 * H), int(0.9 * W),
                            std::max(0, int(0.96 * (H - zoomBottom)) - int(0.02 * H)));
    TChartPreview->setGeometry(int(0.05 * W), TChartPreview->y(), int(0.9 * W),
                               std::max(0, H - TChartPreview->y() - Px(300)));
    Line1->setGeometry(int(0.05 * W), Line1->y(), int(0.9 * W), Line1->height());
    TChartFitting->move(dataTab->pos());
    TChartFitting->lower();
    lblUseModel->move((W - lblUseModel->width()) / 2, lblUseModel->y());
    dataTab->setCurrentIndex(current);
    dataTab_Click(current);
}

void frmData::dataTab_Click(int)
{
    tabVScroll1->setValue(0);
    const int page = dataTab->currentIndex();
    if (page != tab::Edit) dataStatusBar->clearMessage();
    // F1 outside the pages (tab bar, status bar, fit chart) opens the current page's topic.
    help::SetContext(dataTab, help::kSourceFiles + 10 * page);
    help::SetContext(this, help::kSourceFiles + 10 * page);
    if (page == tab::FitControl && menBaseMoved_) {
        for (int i = 0; i < gNumSets && i < static_cast<int>(txtRmen.size()); ++i) {
            const DataSetRecord& d = gDataSets(gFitSetIndex(i));
            txtRmen[i]->setText(Q(FormatForDisplay(d.Rmen)));
            txtRbase[i]->setText(Q(FormatForDisplay(d.Rbase)));
        }
        menBaseMoved_ = false;
    }
    // The first time the page is shown in a run: the hint on the graphical
    // reference-concentration tool (when hints are on).
    if (page == tab::FitControl) ShowRefCHintOnce(this);
}

// ---------------------------------------------------------------- "Source Files"

std::string frmData::CurrentFolder() const { return PathS(QDir::currentPath()); }

void frmData::SetCurrentFolder(const std::string& folder)
{
    // The picker returns existing folders only; the caption shows the one given.
    const std::string trimmed = Trim(folder);
    QDir::setCurrent(PathQ(trimmed.c_str()));
    ShowFolderCaption(FolderCaption(trimmed));
}

void frmData::ShowFolder(const std::string& caption)
{
    ShowFolderCaption(Q(caption));
    RefillFileCombo();
}

void frmData::ShowFolderCaption(const QString& caption)
{
    lblCurrentDir->setText(caption);
    // The caption holds up to 60 characters: as wide as this one needs.
    const int need = lblCurrentDir->sizeHint().width();
    if (need > lblCurrentDir->width()) lblCurrentDir->resize(need, lblCurrentDir->height());
}

void frmData::GetCommentLines(const std::string& path)
{
    std::string full = path;
    if (!path.empty() && path[0] != '/') full = CurrentFolder() + "/" + path;
    std::istringstream in = ScanFileText(full);
    if (!in) return;
    auto readLine = [&in](std::string& line) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string line1, line2;
    if (!readLine(line1)) return;
    txtFileComment->setPlainText(Q(Trim(line1)));
    if (!readLine(line2)) return;
    // The header line as the 256-character line buffer holds it.
    gHeaderLine2 = FixedText<256>(line2).str();
    txtFileComment->setPlainText(Q(Trim(line1) + "\r\n" + Trim(line2)));
}

void frmData::RefillFileCombo()
{
    comboDataFile->clear();
    const QDir dir = QDir::current();
    const QStringList names = dir.entryList(Q(filePattern_.c_str()).split(';'),
                                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty()) {
        txtFileComment->setPlainText("");
        return;
    }
    comboDataFile->addItems(names);
    comboDataFile->setCurrentIndex(0);
    GetCommentLines(PathS(names.front()));
}

void frmData::btnChangeDir_Click()
{
    if (RefusedWhileBusy()) return;  // its line would fall inside the calculation's report
    const std::string chosen = dialogs().BrowseForFolder("Select A Directory", CurrentFolder());
    if (chosen.empty()) return;
    SetCurrentFolder(chosen);
    PrintIt("\r\nThe current directory is " + Trim(PathText(CurrentFolder())));
    Refresh();
    TChartPreview->ClearSeries(0);
    TChartPreview->Repaint();
    RefillFileCombo();
}

void frmData::cmdRefreshLB_Click()
{
    TChartPreview->ClearSeries(0);
    TChartPreview->Repaint();
    RefillFileCombo();
}

void frmData::comboDataFile_Click()
{
    GetCommentLines(PathS(comboDataFile->currentText()));
}

void frmData::optFileType_Click(int index)
{
    optFileType[index]->setChecked(true);
    const scan::FileKindInfo& kind = scan::FileKinds()[static_cast<std::size_t>(index)];
    filePattern_ = kind.tab.pattern;
    optCntrpiece[0]->setChecked(true);
    for (QRadioButton* o : optCntrpiece) o->setEnabled(kind.tab.channelsChosen);
    for (int c = 0; c < 4; ++c) {
        chkChannel[c]->setEnabled(false);
        chkChannel[c]->setChecked(c == 0);
    }
    txtFileComment->setPlainText("");
    RefillFileCombo();
}

void frmData::optCntrpiece_Click(int index)
{
    optCntrpiece[index]->setChecked(true);
    const int enabled = index == 0 ? 0 : index == 1 ? 3 : 4;
    for (int c = 0; c < 4; ++c) {
        chkChannel[c]->setEnabled(c < enabled);
        chkChannel[c]->setChecked(index == 0 ? c == 0 : c < enabled);
    }
    TChartPreview->Repaint();
}

void frmData::cmdLoadFile_Click()
{
    if (!FitBusy()) kv::cmdLoadFile_Click(*this);
}

void frmData::cmdLoadBlank_Click()
{
    if (!FitBusy()) kv::cmdLoadBlank_Click(*this);
}

void frmData::cmdMultiLoad_Click()
{
    if (!FitBusy()) kv::cmdMultiLoad_Click(*this);
}

// The file preview: the signal of the chosen file against its radius, no
// data set made.
void frmData::cmdPreviewIt_Click()
{
    const std::string name = PathS(comboDataFile->currentText());
    if (Trim(name).empty() || FitBusy()) return;
    const std::string path = name[0] == '/' ? name : CurrentFolder() + "/" + name;
    std::vector<std::pair<double, double>> pts;
    bool failed = false;
    {
        std::istringstream in = ScanFileText(path);
        std::string line;
        failed = !in || !std::getline(in, line);
        bool header = false;
        while (!failed && !header) {
            if (!std::getline(in, line)) {
                failed = true;
                break;
            }
            header = !line.empty() && (line[0] == 'P' || line[0] == 'R' || line[0] == 'F' || line[0] == 'E');
        }
        while (!failed && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (pts.size() == 2048) {
                failed = true;
                break;
            }
            const std::string r = line.substr(0, std::min<size_t>(11, line.size()));
            const std::string s = line.size() > 11 ? line.substr(11, 15) : std::string();
            try {
                pts.emplace_back(static_cast<float>(Val(r)), static_cast<float>(Val(s)));
            } catch (const RuntimeError&) {
                failed = true;
            }
        }
    }
    if (failed) {
        dialogs().MsgBox("An error occurred trying to read this dataset.\r\nThis dataset cannot be previewed",
                         mb::OKOnly, "Kestrevan");
        return;
    }
    if (pts.size() < 10) {
        dialogs().MsgBox("Fewer than 10 points were found for this dataset.\r\n  This dataset will not be previewed",
                         mb::OKOnly, "Kestrevan");
        return;
    }
    TChartPreview->Repaint();
    TChartPreview->ClearSeries(0);
    for (const auto& [x, y] : pts) TChartPreview->AddPoint(0, x, y, chart::kBlue);
    TChartPreview->UndoZoom();
    TChartPreview->Repaint();
}

// ---------------------------------------------------------------- services

SourceChoice frmData::Source()
{
    SourceChoice s;
    for (const scan::FileKindInfo& k : scan::FileKinds())
        if (optFileType[static_cast<std::size_t>(k.kind)]->isChecked()) s.fileKind = k.kind;
    for (int i = 0; i < 3; ++i)
        if (optCntrpiece[i]->isChecked()) s.centrepiece = i;
    for (int c = 0; c < 4; ++c) s.channels[c] = chkChannel[c]->isChecked();
    s.folder = CurrentFolder();
    s.selectedFile = PathS(comboDataFile->currentText());
    return s;
}

void frmData::SetTabEnabled(int t, bool enabled)
{
    // The fit rows withdrawn (sets loaded or unloaded, New, Open): the
    // reference-concentration tool no longer has a row of its own to write.
    if (t == tab::FitControl && !enabled) UnloadRefConcTool();
    dataTab->setTabEnabled(t, enabled);
}

void frmData::ShowTab(int t)
{
    dataTab->setCurrentIndex(t);
}

void frmData::ShowEditChart(const EditChartView& view)
{
    editView_ = view;
    editTChart->ClearSeries(0);
    for (const EditChartPoint& p : view.points) editTChart->AddPoint(0, p.x, p.y, p.color);
    editTChart->SetTitleText(view.title);
    editTChart->UndoZoom();
    editTChart->colorLine(m_MenLineIdx).value = view.meniscus;
    editTChart->colorLine(m_BaseLineIdx).value = view.base;
    editTChart->colorLine(m_MenLineIdx).active = view.editable;
    editTChart->colorLine(m_BaseLineIdx).active = view.editable;
    cmdRestoreAll->setEnabled(view.editable);
    cmdSetMenBase->setEnabled(view.editable);
    editTChart->Repaint();
    dataTab->setTabEnabled(tab::Edit, true);
    dataTab->setCurrentIndex(tab::Edit);
}

void frmData::ClearEditChart()
{
    editView_ = {};
    editView_.editable = false;
    editTChart->ClearSeries(0);
    editTChart->SetTitleText("");
    editTChart->colorLine(m_MenLineIdx).active = false;
    editTChart->colorLine(m_BaseLineIdx).active = false;
    cmdRestoreAll->setEnabled(false);
    cmdSetMenBase->setEnabled(false);
    editTChart->Repaint();
}

void frmData::SetEditPointColors(std::int32_t color)
{
    for (int i = 0; i < editTChart->PointCount(0); ++i) editTChart->SetPointColor(0, i, color);
    for (auto& p : editView_.points) p.color = color;
    editTChart->Repaint();
}

void frmData::SetSaveMenusEnabled(bool enabled)
{
    saveMenusEnabled_ = enabled;
    if (onSaveMenusEnabled) onSaveMenusEnabled(enabled);
}

void frmData::TakeFocusBack()
{
    activateWindow();
    setFocus();
}

void frmData::ValidateFocusedEntry()
{
    if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) ValidateEntry(box);
}

bool frmData::TakeTypedEntry()
{
    auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!box || !isAncestorOf(box)) return true;
    if (ValidateEntry(box)) return false;
    setFocus();  // its check runs once more as the focus leaves: the same text, taken again
    return true;
}

void frmData::Refresh()
{
    update();
}

void frmData::ShowCommentLines(const std::string& text)
{
    ShowInfoText(text, this);
}

void frmData::cmdRestoreAll_Click()
{
    if (!FitBusy()) kv::cmdRestoreAll_Click(*this);
}

// While a fit or a confidence search runs nothing may change a data set or
// the fit set-up: the commands that would are disabled (the rows' Edit,
// Unload, Blank buttons and name boxes among them), the entry boxes that
// write into the records read-only (and their handlers refuse, FitBusy), and
// so are the set-up's own controls: the model list, the use boxes, the Fit?
// boxes, the link boxes and the Fit button. The reference-concentration tool
// writes into a row's records: it is unloaded, keeping the values it has
// reached, which the calculation starts from.
void frmData::SetDataCommandsEnabled(bool enabled)
{
    if (!enabled) UnloadRefConcTool();
    for (QPushButton* b : {cmdLoadFile, cmdLoadBlank, cmdMultiLoad, cmdSetFit, cmdRemoveAllData}) b->setEnabled(enabled);
    for (int i = 0; i < DataRowCount(); ++i) {
        cmdEditData[i]->setEnabled(enabled);
        cmdRemoveData[i]->setEnabled(enabled);
        txtLoadData[i]->setEnabled(enabled);
        // A blank and a blanked set keep their Blank button disabled.
        cmdBlankData[i]->setEnabled(enabled && i < gDataSetCount && DataRowFor(i).blankEnabled);
    }
    cmdRestoreAll->setEnabled(enabled && editView_.editable);
    cmdSetMenBase->setEnabled(enabled && editView_.editable);
    // The options the report and the copy-back read when the fit ends.
    for (QCheckBox* c : {chkUseMC, chkCalcConcs, chkConstrainKratios}) c->setEnabled(enabled);
    cmbModel->setEnabled(enabled);
    cmdFitMe->setEnabled(enabled);
    for (int i = 0; i < DataRowCount(); ++i)
        chkUseData[i]->setEnabled(enabled && (i >= gDataSetCount || DataRowFor(i).useEnabled));
    for (GlobalRow& row : globalRows)
        if (row.box) row.box->setEnabled(enabled);
    if (chkN3mer) chkN3mer->setEnabled(enabled);
    for (const auto* boxes : {&chkOffset, &chkRefC, &chkRefC2})
        for (QCheckBox* c : *boxes) c->setEnabled(enabled);
    for (QLineEdit* link : txtLinkTo) link->setEnabled(enabled);
    for (const auto& [box, check] : entryChecks_)
        if (auto* entry = qobject_cast<QLineEdit*>(box)) entry->setReadOnly(!enabled);
}

// ---------------------------------------------------------------- creation

frmData* CreateDataWindow(QMdiArea* area)
{
    auto* w = new frmData;
    QMdiSubWindow* sub = area->addSubWindow(w);
    // The data window is never closed by the user: no close button, and a
    // close request is refused; while a calculation runs it says so.
    sub->setWindowFlags(sub->windowFlags() & ~Qt::WindowCloseButtonHint);
    sub->setObjectName("frmDataWindow");
    struct CloseGuard final : QObject {
        using QObject::QObject;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close) {
                RefusedWhileBusy();
                e->ignore();
                return true;
            }
            return false;
        }
    };
    sub->installEventFilter(new CloseGuard(sub));
    InstallFitWindow(w);
    hooks().modelIndex = [w] { return w->ModelIndex(); };
    QObject::connect(w, &QObject::destroyed, [] { hooks().modelIndex = nullptr; });
    w->Form_Load();
    sub->show();
    return w;
}

}  // namespace kv
