#include "matching/ui/frm_match.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <tuple>
#include <exception>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "datasets/file_kinds.h"
#include "matching/match_compute.h"
#include "matching/match_reader.h"
#include "matching/match_report.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/saved_graphs.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/help/help_contexts.h"
#include "platform/richtext_append.h"
#include "platform/mdi_frame.h"
#include "platform/twips.h"

namespace kv {

namespace {

using chart::AxisId;

enum Tab { kLoadTab = 0, kRangeTab = 1, kResultsTab = 2, kDevTab = 3, kRmsTab = 4 };
constexpr int kTabCount = 5;

// Help topics: the window, and its tab control per shown tab ("RMS vs Time"
// keeps the topic it had).
constexpr int kHelpWindow = help::kMatch;
constexpr int kHelpTabs[] = {help::kMatchLoad, help::kMatchMatch, help::kMatchResults, help::kMatchPlots};
constexpr const char* kHelpProperty = help::kContextProperty;

// Design geometry, twips.
constexpr int kDesignWidth = 11685, kDesignHeight = 6660;  // client area
constexpr int kMinWidth = 11775, kMinHeight = 6700;        // outer size, not minimised
// The client size it opens at: the results report's widest lines (some 100
// characters of 9-point type, 10800 twips) whole on the Results page, with
// some 30 of its lines, and the charts of the other pages larger.
constexpr int kOpenWidth = 13200, kOpenHeight = 8400;
// Report pictures, pixels: the classic exporter's 420 and 560, taken as a
// landscape 4:3 picture, which reads like the chart on screen and leaves
// room for the text on a printed page.
constexpr int kPictureWidth = 560, kPictureHeight = 420;

int Px(double twips) { return TwipsToPixels(twips); }
QRect TwipsRect(int left, int top, int width, int height) { return {Px(left), Px(top), Px(width), Px(height)}; }

chart::Rgb SetColor(int k) { return gSetColors(k % 16); }

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

// The controls of a control array, named "<array>_<index>".
std::vector<QRadioButton*> OptionArray(QWidget* parent, const char* array, const std::vector<const char*>& captions)
{
    std::vector<QRadioButton*> out;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], parent);
        b->setObjectName(QString("%1_%2").arg(array).arg(i));
        out.push_back(b);
    }
    return out;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, const QRect& r)
{
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setGeometry(r);
    return b;
}

// The frame "Use Fitted Offsets" of a plot tab with its options "None",
// "Y only" and "X , Y" (the last chosen).
QGroupBox* OffsetFrame(QWidget* page, const char* name, const char* array, int width,
                       std::vector<QRadioButton*>& options)
{
    auto* frame = Named(new QGroupBox("Use Fitted Offsets", page), name);
    frame->setGeometry(TwipsRect(180, 840, width, 1500));
    options = OptionArray(frame, array, {"None", "Y only", "X , Y"});
    for (std::size_t i = 0; i < options.size(); ++i)
        options[i]->setGeometry(TwipsRect(240, 360 + 360 * static_cast<int>(i), width - 360, 330));
    options[2]->setChecked(true);
    return frame;
}

// The template of the two RMS charts: blue filled circles of size 3, no
// outline, x kept in ascending order; titled axes, no legend, white.
void RmsTemplate(ChartControl& c)
{
    chart::ChartModel& m = c.model();
    m.bottom.title = "time (hrs)";
    m.left.title = "rms deviations";
    m.legendVisible = false;
    m.background = chart::kWhite;
    m.series.clear();
    chart::Series s;
    s.kind = chart::SeriesKind::Point;
    s.color = chart::kBlue;
    s.marker = chart::Marker::Circle;
    s.markerSize = 3;
    s.xOrdered = true;
    m.series.push_back(s);
}

// A line series without pointers.
chart::Series LineSeries(chart::Rgb color)
{
    chart::Series s;
    s.kind = chart::SeriesKind::Line;
    s.marker = chart::Marker::None;
    s.color = color;
    return s;
}

// The series beyond series 0 removed; series 0 emptied, coloured and active.
void ResetToFirstSeries(ChartControl& c)
{
    for (int k = c.SeriesCount() - 1; k >= 1; --k) c.RemoveSeries(k);
    c.series(0).color = SetColor(0);
    c.ClearSeries(0);
    c.SetSeriesActive(0, true);
}

}  // namespace

frmMatch::frmMatch(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmMatch");
    setWindowTitle("Match");
    setProperty(kHelpProperty, kHelpWindow);
    resize(Px(kDesignWidth), Px(kDesignHeight));

    SSTab1 = Named(new QTabWidget(this), "SSTab1");
    const char* captions[kTabCount] = {"Load Files", "Set Range", "Results", "Dev. Plots", "RMS vs Time"};
    for (int t = 0; t < kTabCount; ++t) {
        auto* page = new QWidget;
        page->setObjectName(QString("SSTab1_page%1").arg(t));
        page->installEventFilter(this);  // each page lays itself out when it is resized
        SSTab1->addTab(page, captions[t]);
        pages_.push_back(page);
    }
    BuildLoadPage(pages_[kLoadTab]);
    BuildRangePage(pages_[kRangeTab]);
    BuildResultsPage(pages_[kResultsTab]);
    BuildDevPage(pages_[kDevTab]);
    BuildRmsPage(pages_[kRmsTab]);
    TChartMatchFit = Named(new ChartControl(this), "TChartMatchFit");
    TChartMatchFit->resize(Px(7200), Px(5400));
    TChartMatchFit->hide();  // it only draws pictures
    SetUpCharts();

    matchStatusBar = Named(new QStatusBar(this), "matchStatusBar");
    matchStatusBar->setSizeGripEnabled(false);
    matchStatusPanel1 = Named(new QLabel(matchStatusBar), "matchStatusBar_1");
    matchStatusPanel2 = Named(new QPushButton("Save Log", matchStatusBar), "matchStatusBar_2");
    matchStatusPanel2->setToolTip("Save Log");
    matchStatusPanel2->setFlat(true);
    matchStatusBar->addWidget(matchStatusPanel1, 1);
    matchStatusBar->addPermanentWidget(matchStatusPanel2);

    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int t) { SSTab1_Click(t); });
    connect(matchStatusPanel2, &QPushButton::clicked, this, [this] { matchStatusBar_PanelClick(2); });
    connect(cmdLoadFiles, &QPushButton::clicked, this, [this] { cmdLoadFiles_Click(); });
    connect(cmdDoMatch, &QPushButton::clicked, this, [this] { cmdDoMatch_Click(); });
    connect(cmdMakePlot, &QPushButton::clicked, this, [this] { cmdMakePlot_Click(); });
    connect(cmdZoomOut, &QPushButton::clicked, this, [this] { cmdZoomOut_Click(); });
    connect(cmdZoomOutRMS, &QPushButton::clicked, this, [this] { cmdZoomOutRMS_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(optRMSPlot[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] { optRMSPlot_Click(i); });
    connect(teeMatch, &ChartControl::mouseMoved, this, [this] { teeMatch_MouseMove(); });
    connect(teeMatch, &ChartControl::colorLineMoved, this, [this] { teeMatch_MouseMove(); });

    Form_Load();
}

frmMatch::~frmMatch()
{
    for (QWidget* page : pages_) page->removeEventFilter(this);
    // A handle that names no window any more must not match a later one.
    if (gMatchHwnd == this) gMatchHwnd = nullptr;
}

// ---------------------------------------------------------------- pages

void frmMatch::BuildLoadPage(QWidget* page)
{
    frameFileFilter = Named(new QGroupBox("File Filter", page), "frameFileFilter");
    frameFileFilter->setGeometry(TwipsRect(240, 240, 2800, 2400));
    std::vector<const char*> filters;
    for (const scan::MatchChoice& m : scan::MatchChoices()) filters.push_back(m.extension->caption);
    filters.push_back("All Files (*.*)");
    optFileFilter = OptionArray(frameFileFilter, "optFileFilter", filters);
    optFileFilter[0]->setChecked(true);

    frameCellNumber = Named(new QGroupBox("Cell Number", page), "frameCellNumber");
    frameCellNumber->setGeometry(TwipsRect(240, 2820, 2800, 960));
    cmbCellNum = Named(new QComboBox(frameCellNumber), "cmbCellNum");
    for (int c = 1; c <= 8; ++c) cmbCellNum->addItem(QString::number(c));
    cmbCellNum->setGeometry(TwipsRect(240, 400, 1000, 360));

    frameOptions = Named(new QGroupBox("Loading Options", page), "frameOptions");
    frameOptions->setGeometry(TwipsRect(240, 3960, 2800, 1320));
    chkLoadByN = Named(new QCheckBox("Load Every Nth File", frameOptions), "chkLoadByN");
    chkLoadByN->setGeometry(TwipsRect(240, 360, 2440, 330));
    lblLoadByN = Named(new QLabel("N = ", frameOptions), "lblLoadByN");
    lblLoadByN->setGeometry(TwipsRect(240, 820, 540, 330));
    txtLoadByN = Named(new QSpinBox(frameOptions), "txtLoadByN");
    txtLoadByN->setRange(1, 25);
    txtLoadByN->setValue(2);
    txtLoadByN->setGeometry(TwipsRect(780, 780, 900, 380));

    cmdLoadFiles = Button(page, "cmdLoadFiles", "Load Files", TwipsRect(3300, 300, 1500, 420));
    cmdLoadFiles->setProperty(kHelpProperty, kHelpTabs[kLoadTab]);
    lblMatchDir = Named(new QLabel("Dir", page), "lblMatchDir");
    lblMatchDir->setGeometry(TwipsRect(3300, 960, 540, 330));
    txtMatchDir = Named(new QLineEdit(page), "txtMatchDir");
    txtMatchDir->setGeometry(TwipsRect(3900, 920, 7300, 380));
    lblMatchFiles = Named(new QLabel("Loaded Files", page), "lblMatchFiles");
    lblMatchFiles->setGeometry(TwipsRect(3300, 1440, 2000, 330));
    lisMatchFiles = Named(new QListWidget(page), "lisMatchFiles");
    lisMatchFiles->setGeometry(TwipsRect(3300, 1780, 7900, 3500));
}

void frmMatch::BuildRangePage(QWidget* page)
{
    teeMatch = Named(new ChartControl(page), "teeMatch");
    cmdDoMatch = Button(page, "cmdDoMatch", "Match Files", TwipsRect(0, 0, 1215, 375));
    cmdDoMatch->setProperty(kHelpProperty, kHelpTabs[kRangeTab]);
}

void frmMatch::BuildResultsPage(QWidget* page)
{
    rtMatchBox = Named(new RichTextBox(page), "rtMatchBox");
    rtMatchBox->setGeometry(TwipsRect(120, 0, 8265, 5085));
    QFont font("Courier New", 9);
    font.setStyleHint(QFont::TypeWriter);  // a fixed-pitch font where Courier New is missing
    rtMatchBox->setFont(font);
    rtMatchBox->document()->setDefaultFont(font);
    rtMatchBox->setLineWrapMode(QTextEdit::NoWrap);  // the report's columns stay in line
}

void frmMatch::BuildDevPage(QWidget* page)
{
    TChartDevs = Named(new ChartControl(page), "TChartDevs");
    TChartDevs->resize(Px(7155), Px(5205));
    cmdZoomOut = Button(page, "cmdZoomOut", "Zoom Out", TwipsRect(180, 240, 1500, 420));
    frDevPlot = OffsetFrame(page, "frDevPlot", "optDevPlot", 2595, optDevPlot);
    frFiles2Plot = Named(new QGroupBox(page), "frFiles2Plot");
    frFiles2Plot->setGeometry(TwipsRect(180, 2460, 2595, 3000));
    optPlotChoice = OptionArray(frFiles2Plot, "optPlotChoice", {"Plot every Nth;  N= ", "Plot selected sets"});
    optPlotChoice[0]->setGeometry(TwipsRect(120, 240, 1800, 330));
    optPlotChoice[0]->setChecked(true);
    txtPlotByN = Named(new QSpinBox(frFiles2Plot), "txtPlotByN");
    txtPlotByN->setRange(1, 25);
    txtPlotByN->setValue(1);
    txtPlotByN->setGeometry(TwipsRect(1860, 200, 640, 380));
    optPlotChoice[1]->setGeometry(TwipsRect(120, 700, 2300, 330));
    lisPlotDevs = Named(new QListWidget(frFiles2Plot), "lisPlotDevs");
    lisPlotDevs->setSelectionMode(QAbstractItemView::MultiSelection);
    lisPlotDevs->setGeometry(TwipsRect(120, 1060, 2355, 1320));
    cmdMakePlot = Button(frFiles2Plot, "cmdMakePlot", "Create Plot", TwipsRect(120, 2480, 1500, 400));
    for (QWidget* w : std::initializer_list<QWidget*>{TChartDevs, cmdZoomOut, frDevPlot, frFiles2Plot})
        w->setProperty(kHelpProperty, kHelpTabs[kDevTab]);
}

void frmMatch::BuildRmsPage(QWidget* page)
{
    TChartMatchFit2 = Named(new ChartControl(page), "TChartMatchFit2");
    TChartMatchFit2->resize(Px(9000), Px(5400));
    cmdZoomOutRMS = Button(page, "cmdZoomOutRMS", "Zoom Out", TwipsRect(180, 240, 1500, 420));
    frRMSPlot = OffsetFrame(page, "frRMSPlot", "optRMSPlot", 1875, optRMSPlot);
    for (QWidget* w : std::initializer_list<QWidget*>{TChartMatchFit2, cmdZoomOutRMS, frRMSPlot})
        w->setProperty(kHelpProperty, kHelpTabs[kDevTab]);
}

// The chart templates: everything not set here is the chart's default.
void frmMatch::SetUpCharts()
{
    {
        chart::ChartModel& m = teeMatch->model();
        m.titleVisible = false;
        m.bottom.title = "radius (cm)";
        m.left.title = "concentration";
        m.legendVisible = false;
        m.series = {LineSeries(chart::kRed)};
        teeMatch->SetZoomEnabled(true);
    }
    {
        chart::ChartModel& m = TChartDevs->model();
        m.titleLines = {"Deviations"};
        m.bottom.title = "radius (cm)";
        m.left.title = "deviation";
        m.legendVisible = false;
        m.series = {LineSeries(chart::kBlack)};
        TChartDevs->SetZoomEnabled(true);
    }
    RmsTemplate(*TChartMatchFit2);
    TChartMatchFit2->SetZoomEnabled(true);
    RmsTemplate(*TChartMatchFit);
}

// ---------------------------------------------------------------- life cycle

void frmMatch::Form_Load()
{
    gMatchHwnd = this;
    st_ = MatchState{};
    txtMatchDir->setText(QDir::currentPath().trimmed());
    cmbCellNum->setCurrentIndex(0);  // "1"
    const std::vector<scan::MatchChoice> choices = scan::MatchChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        optFileFilter[i]->setVisible(!choices[i].onlyWithCorrectedSave || gShowCorrectedSave);
    int row = 0;  // the shown options one under the other
    for (QRadioButton* b : optFileFilter)
        if (!b->isHidden()) b->setGeometry(TwipsRect(240, 360 + 400 * row++, 2440, 330));
    ApplyStage();
    SSTab1->setCurrentIndex(kLoadTab);
    SSTab1_Click(kLoadTab);
}

void frmMatch::Form_Unload()
{
    st_.m_ScanCount = 0;
    rtMatchBox->clear();
}

bool frmMatch::event(QEvent* e)
{
    // In its MDI frame: the designed size, a least size when not minimised or
    // maximised, the help topic, and the frame goes with the window on close.
    if (e->type() == QEvent::ParentChange)
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            frame->setAttribute(Qt::WA_DeleteOnClose);
            frame->setProperty(kHelpProperty, kHelpWindow);
            frame->setMinimumSize(Px(kMinWidth), Px(kMinHeight));
            // Maximised inside a small main window it takes whatever room there is.
            connect(frame, &QMdiSubWindow::windowStateChanged, frame, [frame](Qt::WindowStates, Qt::WindowStates now) {
                const bool normal = !(now & (Qt::WindowMaximized | Qt::WindowMinimized));
                frame->setMinimumSize(normal ? QSize(Px(kMinWidth), Px(kMinHeight)) : QSize(0, 0));
            });
        }
    return QWidget::event(e);
}

void frmMatch::closeEvent(QCloseEvent* e)
{
    Form_Unload();
    e->accept();
}

// First shown in its MDI frame: the frame takes the opening client size,
// as far as the work area allows.
void frmMatch::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (sized_) return;
    sized_ = true;
    SizeFrameToClient(*this, QSize(Px(kOpenWidth), Px(kOpenHeight)));
}

void frmMatch::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

// The tab control takes 98 % of the client area above the status bar; each
// page then lays out its charts (LayOutPage) when the tab control resizes it.
void frmMatch::Form_Resize()
{
    const QWidget* frame = parentWidget();
    if (frame && frame->isMinimized()) return;
    const int bar = matchStatusBar->sizeHint().height();
    matchStatusBar->setGeometry(0, height() - bar, width(), bar);
    const double w = width(), h = std::max(0, height() - bar);
    SSTab1->setGeometry(qRound(0.01 * w), qRound(0.01 * h), qRound(0.98 * w), qRound(0.98 * h));
}

bool frmMatch::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize)
        for (int t = 0; t < kTabCount; ++t)
            if (watched == pages_[static_cast<std::size_t>(t)]) LayOutPage(t);
    return QWidget::eventFilter(watched, e);
}

// Page coordinates: the page lies below the tab row, so the offsets are
// taken from the page's own edges. Sizes that would be negative (a tiny
// maximised window) are held at 0.
void frmMatch::LayOutPage(int tab)
{
    const QWidget* page = pages_[static_cast<std::size_t>(tab)];
    const double pw = page->width(), ph = page->height();
    const int top = qRound(0.02 * ph);
    const int fullHeight = std::max(0, qRound(0.96 * ph));
    auto beside = [&](ChartControl* chart, const QWidget* frame) {
        const int left = frame->x() + frame->width() + Px(150);
        chart->setGeometry(left, top, std::max(0, qRound(pw) - Px(150) - left), fullHeight);
    };
    switch (tab) {
    case kRangeTab: {
        const QSize button = cmdDoMatch->size();
        const int left = qRound(0.02 * pw), width = qRound(0.96 * pw);
        teeMatch->setGeometry(left, top, width, std::max(0, qRound(0.96 * (ph - button.height() - Px(200)))));
        cmdDoMatch->move(left + (width - button.width()) / 2, qRound(ph) - button.height() - Px(150));
        break;
    }
    case kResultsTab: {
        const int left = rtMatchBox->x();
        rtMatchBox->setGeometry(left, top, std::max(0, qRound(pw) - 2 * left), fullHeight);
        break;
    }
    case kDevTab: beside(TChartDevs, frFiles2Plot); break;
    case kRmsTab: beside(TChartMatchFit2, frRMSPlot); break;
    default: break;  // "Load Files" keeps its design
    }
}

void frmMatch::ApplyStage()
{
    for (int t = 1; t < kTabCount; ++t) SSTab1->setTabEnabled(t, MatchTabEnabled(st_.stage, t));
}

void frmMatch::SSTab1_Click(int tab)
{
    if (tab != kRangeTab) matchStatusPanel1->clear();  // the range readout belongs to "Set Range"
    matchStatusPanel2->setVisible(tab == kResultsTab);
    matchStatusPanel2->setEnabled(tab == kResultsTab);
    if (tab >= 0 && tab < 4) SSTab1->setProperty(kHelpProperty, kHelpTabs[tab]);
}

// ---------------------------------------------------------------- loading

void frmMatch::ClearLoadedPlot()
{
    teeMatch->RemoveColorLines();
    for (int k = teeMatch->SeriesCount() - 1; k >= 1; --k) teeMatch->RemoveSeries(k);
    teeMatch->ClearSeries(0);
    teeMatch->UndoZoom();
    teeMatch->Repaint();
}

void frmMatch::cmdLoadFiles_Click()
{
    const std::vector<scan::MatchChoice> choices = scan::MatchChoices();
    const int kinds = static_cast<int>(choices.size());
    int option = kinds;  // "All Files"
    for (int i = 0; i < kinds; ++i)
        if (optFileFilter[static_cast<std::size_t>(i)]->isChecked()) {
            option = i;
            break;
        }
    const std::string cell = S(cmbCellNum->currentText().left(1));
    const std::vector<std::string> chosen =
        dialogs().OpenFile(MatchOpenRequest(st_, cell, option, gShowCorrectedSave, PathS(QDir::currentPath())));
    if (chosen.empty()) return;
    lisMatchFiles->clear();
    txtMatchDir->clear();
    ClearLoadedPlot();
    MatchLoadOptions o;
    o.everyNth = chkLoadByN->isChecked();
    o.n = txtLoadByN->value();
    o.electrophoresis =
        option < kinds && scan::KindInfo(choices[static_cast<std::size_t>(option)].kind).matchWideTime;
    const MatchLoadOutcome outcome = LoadMatchFiles(st_, chosen, o);
    for (const std::string& name : st_.files) lisMatchFiles->addItem(PathQ(name));
    txtMatchDir->setText(PathQ(st_.folder));
    if (outcome == MatchLoadOutcome::Loaded) PlotLoadedFiles();
    ApplyStage();
}

// Every scan in the colour of its number, and the two range lines at 10 %
// and 90 % of the radius axis.
void frmMatch::PlotLoadedFiles()
{
    for (int i = 0; i < st_.m_ScanCount; ++i) {
        if (i > 0) teeMatch->AddSeries(chart::SeriesKind::Line);
        chart::Series& s = teeMatch->series(i);
        s.kind = chart::SeriesKind::Line;
        s.marker = chart::Marker::None;
        s.color = SetColor(i);
        const MatchScanRec& scan = st_.m_Scans(i);
        for (int j = 0; j < scan.count; ++j) teeMatch->AddPoint(i, scan.radius(j), scan.value(j), s.color);
    }
    const double lo = teeMatch->AxisMinimum(AxisId::Bottom), hi = teeMatch->AxisMaximum(AxisId::Bottom);
    chart::ColorLine line;
    line.draggable = true;
    line.penWidth = 2;
    line.color = chart::kBlue;
    line.value = lo + 0.1 * (hi - lo);
    st_.m_RangeLine1 = teeMatch->AddColorLine(line);
    line.value = hi - 0.1 * (hi - lo);
    st_.m_RangeLine2 = teeMatch->AddColorLine(line);
    teeMatch->Repaint();
}

void frmMatch::teeMatch_MouseMove()
{
    if (teeMatch->ColorLineCount() < 2) return;
    matchStatusPanel1->setText(Q(Format(teeMatch->colorLine(st_.m_RangeLine1).value, "##.####") + ", " +
                                 Format(teeMatch->colorLine(st_.m_RangeLine2).value, "##.####")));
}

// ---------------------------------------------------------------- matching

void frmMatch::PrintMatch(const std::string& text)
{
    rtMatchBox->setFocus();
    rtMatchBox->MoveCaretToEnd();
    AppendToRichText(*rtMatchBox, text);
}

void frmMatch::cmdDoMatch_Click()
{
    if (teeMatch->ColorLineCount() < 2) return;
    const double line1 = teeMatch->colorLine(st_.m_RangeLine1).value;
    const double line2 = teeMatch->colorLine(st_.m_RangeLine2).value;
    if (!RunMatching(st_, line1, line2)) return;  // refused: said why, nothing changed
    BusyPointer busy;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();  // the date and time as the desktop writes them
    for (const std::string& line : MatchReportLines(st_, S(locale.toString(now.date(), QLocale::ShortFormat)),
                                                    S(locale.toString(now.time(), QLocale::LongFormat))))
        PrintMatch(line);
    for (int mode = 0; mode < kOffsetModes; ++mode) {
        FillRmsChart(*TChartMatchFit, mode);
        PrintMatch(kMatchChartLeadLine);
        CopyMatchChartToReport();
    }
    FillRmsChart(*TChartMatchFit2, kXAndYOffset);
    PlotMatchDeviations();
    ApplyStage();
}

void frmMatch::FillRmsChart(ChartControl& c, int mode)
{
    c.ClearSeries(0);
    const auto points = MatchRmsPoints(st_.results, mode);
    for (const auto& [hours, rms] : points) c.AddPoint(0, hours, rms, chart::kBlue);
    c.SetTitleText(MatchModeTitle(mode));
    c.UndoZoom();
    // The axes reach a little beyond the points: none sits on the frame.
    c.axis(AxisId::Bottom).automatic = points.empty();
    c.axis(AxisId::Left).automatic = points.empty();
    if (!points.empty()) {
        auto [x0, x1] = std::pair(points.front().first, points.front().first);
        auto [y0, y1] = std::pair(points.front().second, points.front().second);
        for (const auto& [x, y] : points) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        std::tie(c.axis(AxisId::Bottom).minimum, c.axis(AxisId::Bottom).maximum) = RangeWithMargin(x0, x1);
        std::tie(c.axis(AxisId::Left).minimum, c.axis(AxisId::Left).maximum) = RangeWithMargin(y0, y1);
    }
    c.Repaint();
}

// The picture of TChartMatchFit at the end of the report, in 8-point type;
// the report box takes it without the clipboard or a temporary file.
void frmMatch::CopyMatchChartToReport()
{
    const QImage picture = RenderChartPicture(*TChartMatchFit, kPictureWidth, kPictureHeight);
    rtMatchBox->setFocus();
    rtMatchBox->AppendPicture(picture);
}

// ---------------------------------------------------------------- plots

void frmMatch::PlotMatchDeviations()
{
    ResetToFirstSeries(*TChartDevs);
    TChartDevs->AddPoint(0, 6.0, 0.0, SetColor(0));  // a flat placeholder line
    TChartDevs->AddPoint(0, 7.0, 0.0, SetColor(0));
    TChartDevs->UndoZoom();
    TChartDevs->Repaint();
    optDevPlot[2]->setChecked(true);
    optPlotChoice[0]->setChecked(true);
    txtPlotByN->setValue(1);
    lisPlotDevs->clear();
    for (int i = 0; i + 1 < st_.results.scanCount() && i < lisMatchFiles->count(); ++i)
        lisPlotDevs->addItem(lisMatchFiles->item(i)->text());
}

void frmMatch::PlotSelectedFiles()
{
    int mode = 0;
    for (int k = 0; k < 3; ++k)
        if (optDevPlot[static_cast<std::size_t>(k)]->isChecked()) {
            mode = k;
            break;
        }
    const MatchResults& r = st_.results;
    const int n = r.scanCount(), m = r.refPoints();
    ResetToFirstSeries(*TChartDevs);
    auto plot = [&](int p, int i) {
        const chart::Rgb c = SetColor(p);
        if (p > 0) TChartDevs->AddSeries(chart::SeriesKind::Line);
        chart::Series& s = TChartDevs->series(p);
        s.kind = chart::SeriesKind::Line;
        s.marker = chart::Marker::None;
        s.color = c;
        TChartDevs->SetSeriesTitle(p, S(lisPlotDevs->item(i)->text()));
        for (int j = 0; j < m; ++j) TChartDevs->AddPoint(p, r.m_RefRadii(j), r.Dev(mode, i, j), c);
    };
    if (optPlotChoice[0]->isChecked()) {
        const int step = txtPlotByN->value();  // 1 to 25: the box takes nothing else
        for (int i = 0; i <= n - 2; i += step) plot(i / step, i);
    } else {
        std::vector<int> chosen;
        for (int i = 0; i <= n - 2 && i < lisPlotDevs->count(); ++i)
            if (lisPlotDevs->item(i)->isSelected()) chosen.push_back(i);
        if (chosen.empty()) {
            dialogs().MsgBox("No datasets were selected!  Try Again!", mb::OKOnly);
            return;
        }
        for (std::size_t p = 0; p < chosen.size(); ++p) plot(static_cast<int>(p), chosen[p]);
    }
    TChartDevs->UndoZoom();
    TChartDevs->Repaint();
}

void frmMatch::cmdMakePlot_Click() { PlotSelectedFiles(); }

void frmMatch::optRMSPlot_Click(int index) { FillRmsChart(*TChartMatchFit2, index); }

void frmMatch::cmdZoomOut_Click()
{
    TChartDevs->UndoZoom();
    TChartDevs->Repaint();
}

void frmMatch::cmdZoomOutRMS_Click()
{
    TChartMatchFit2->UndoZoom();
    TChartMatchFit2->Repaint();
}

// ---------------------------------------------------------------- saving

// "Save Log": the report as rich text, written beside the chosen file and
// renamed over it. A failed save is said, never silent.
void frmMatch::matchStatusBar_PanelClick(int panel)
{
    if (panel != 2) return;
    FileDialogRequest request;
    request.title = "Save";
    request.initialDir = PathS(txtMatchDir->text());
    request.fileName = "Match.rtf";
    request.filter = "Rich Text File (*.rtf)|*.rtf";
    request.defaultExt = "rtf";
    const std::optional<std::string> path = dialogs().SaveFile(request);
    if (!path || path->empty()) return;
    DoEvents();
    DoEvents();
    try {
        BusyPointer busy;
        rtMatchBox->SaveRtf(PathQ(path->c_str()));
        for (int i = 0; i < 3; ++i) DoEvents();
    } catch (const RuntimeError& e) {
        dialogs().MsgBox(PathText(*path) + " could not be saved: " + e.description(), mb::OKOnly | mb::Exclamation);
    } catch (const std::exception& e) {
        dialogs().MsgBox(PathText(*path) + " could not be saved: " + e.what(), mb::OKOnly | mb::Exclamation);
    }
}

}  // namespace kv
