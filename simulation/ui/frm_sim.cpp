#include "simulation/ui/frm_sim.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>

#include "core/qt/last_folders.h"
#include "core/checked.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "platform/twips.h"
#include "platform/chart/chart_control.h"
#include "platform/help/help_contexts.h"
#include "platform/richtext/rich_text_box.h"
#include "simulation/simulate.h"

namespace kv {

namespace {

constexpr const char* kEntryErrorTitle = "Parameter Entry Error";
// The help topic of a control: 5010, 5020, 5030 for the controls of the
// "Input", "Data" and "Plots" tabs.

std::string TextOf(const QLineEdit* box) { return S(box->text()); }
void SetTextOf(QLineEdit* box, const std::string& text) { box->setText(Q(text.c_str())); }

// The leading number of a text ("." as decimal point, 0 when there is none);
// nullopt when it is beyond the double range.
std::optional<double> Leading(const std::string& text)
{
    try {
        return Val(text);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// A stored value shown again in its fixed form. The fixed form keeps four
// significant digits; when that would read back as another number, the box
// shows the shortest exact text instead, so that the box (which the run reads
// again) always holds the value that was accepted.
std::string DisplayText(double x, bool cutTo5 = false)
{
    std::string s = FormatForDisplay(x);
    if (cutTo5 && s.size() > 5) s.resize(5);
    if (ToNumber(s) == x) return s;
    std::array<char, 32> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    return std::string(buf.data(), res.ptr);
}

// A K box's number as a linear constant, by the display form.
double KFromForm(double x)
{
    switch (gKFormat) {
    case 1: return Exp(x * std::log(10.0));
    case 2: return x;
    default: return Exp(x);
    }
}

// A linear constant in the K boxes' display form ("" for a constant whose
// logarithm does not exist).
std::string KFormText(double k)
{
    if (gKFormat == 2) return FormatForDisplay(k);
    if (!(k > 0)) return std::string();
    const double lnK = std::log(k);
    return FormatForDisplay(gKFormat == 1 ? lnK / std::log(10.0) : lnK);
}

std::string IntText(int n) { return std::to_string(n); }

const chart::Rgb kLime = chart::MakeRgb(0, 255, 0);

}  // namespace

// A range rule of an entry box: open or closed bounds on the leading number,
// the whole text a number, the message of a refusal and the field it fills.
struct FrmSim::StdRule {
    bool hasLo;
    double lo;
    bool loOpen;
    bool hasHi;
    double hi;
    bool hiOpen;
    const char* message;
    double SimState::*field;
    bool cutTo5 = false;
};

namespace {
using R = FrmSim;
}

FrmSim::FrmSim(QWidget* parent, std::optional<std::uint32_t> seed)
    : QWidget(parent), rng_(std::make_unique<MersenneUniform>(seed ? *seed : ClockSeed()))
{
    setObjectName("frmSim");
    setWindowTitle("Simulation");
    // The layout needs 9000 x 6300 twips; a smaller window in normal state
    // is held at that size (1440 twips per logical inch).
    setMinimumSize(TwipsToPixels(9000), TwipsToPixels(6300));
    auto* top = new QVBoxLayout(this);
    tabSim = new QTabWidget(this);
    tabSim->setObjectName("tabSim");
    top->addWidget(tabSim);
    auto* page0 = new QWidget;
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabSim->addTab(page0, "Input");
    tabSim->addTab(page1, "Data");
    tabSim->addTab(page2, "Plots");
    BuildInputTab(page0);
    BuildDataTab(page1);
    BuildPlotsTab(page2);
    SetUpChart();
    // Each tab's controls carry its topic through their page.
    for (int t = 0; t < 3; ++t) help::SetContext(tabSim->widget(t), help::kSimInput + 10 * t);
    help::SetContext(tabSim, help::kSimInput);

    for (QLineEdit* b : boxes_) b->installEventFilter(this);

    for (int i = 0; i < static_cast<int>(optSimModel.size()); ++i)
        connect(optSimModel[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optSimModel_Click(i);
        });
    for (int i = 0; i < 2; ++i)
        connect(optSaveAs[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optSaveAs_Click(i);
        });
    for (int i = 0; i < 4; ++i)
        connect(optGraphType[static_cast<std::size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optGraphType_Click(i);
        });
    connect(cmdSimulate, &QPushButton::clicked, this, &FrmSim::cmdSimulate_Click);
    connect(cmdSaveSimData, &QPushButton::clicked, this, &FrmSim::cmdSaveSimData_Click);
    connect(teeSimul, &ChartControl::zoomed, this, &FrmSim::teeSimul_ZoomEvent);
    connect(teeSimul, &ChartControl::mouseMoved, this, [this](int, int, int) { teeSimul_MouseMove(); });
    connect(tabSim->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index != tabSim->currentIndex() && tabSim->isTabEnabled(index) && !CheckFocusedEntry()) {
            // The tab bar changes the tab right after this signal; undo that one change.
            blockTabChange_ = true;
            QTimer::singleShot(0, this, [this] { blockTabChange_ = false; });
        }
    });
    connect(tabSim, &QTabWidget::currentChanged, this, [this](int index) {
        if (blockTabChange_) {
            blockTabChange_ = false;
            const QSignalBlocker block(tabSim);
            tabSim->setCurrentIndex(prevTab_);
            return;
        }
        tabSim_Click(prevTab_);
        prevTab_ = index;
    });

    Form_Load();
}

FrmSim::~FrmSim()
{
    // No entry check while the boxes go away.
    for (QLineEdit* b : boxes_) b->removeEventFilter(this);
    if (gSimHwnd == this) gSimHwnd = nullptr;
}

void FrmSim::BuildInputTab(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    frameModel = new QGroupBox("Model", page);
    frameModel->setObjectName("frameModel");
    auto* mg = new QGridLayout(frameModel);
    for (int i = 0; i < kModelCount; ++i) {
        auto* o = new QRadioButton(ModelRowOf(i).caption, frameModel);
        o->setObjectName(QString("optSimModel_%1").arg(i));
        optSimModel.push_back(o);
        const SimPlace place = ModelRowOf(i).simPlace;
        mg->addWidget(o, place.row, place.column);
    }
    optSimModel[0]->setChecked(true);
    v->addWidget(frameModel, 0, Qt::AlignHCenter);

    struct BoxDef {
        QLineEdit** box;
        QLabel** label;
        const char* name;
        const char* caption;
        const char* text;
        const char* tip;
        int row, col;
        bool shown;
    };
    const BoxDef defs[] = {
        {&txtMW, &lblMW, "MW", "molecular weight", "60000", "molecular weight (daltons)", 0, 0, true},
        {&txtLoadC, &lblLoadC, "LoadC", "loading conc.", "1.00E-06", "loading concentration (molar)", 1, 0, true},
        {&txtVbar, &lblVbar, "Vbar", "vbar", "0.730", "partial specific volume (ml/gm)", 2, 0, true},
        {&txtExtCoeff, &lblExtCoeff, "ExtCoeff", "extinction coeff.", "197400", "molar extinction coefficient", 3, 0, true},
        {&txtSpeed, &lblSpeed, "Speed", "speed", "16000", "speed (RPM)", 4, 0, true},
        {&txtTemp, &lblTemp, "Temp", "temperature", "20", "temperature (deg C)", 5, 0, true},
        {&txtDensity, &lblDensity, "Density", "density", "1.000", "buffer density", 6, 0, true},
        {&txtRmen, &lblRmen, "Rmen", "R(meniscus)", "6.350", "radius at the meniscus (cm)", 0, 1, true},
        {&txtRbase, &lblRbase, "Rbase", "R(base)", "6.650", "radius at the base (cm)", 1, 1, true},
        {&txtN1mer, &lblN1mer, "N1mer", "N-mer", "2", "degree of association of 1st step", 2, 1, false},
        {&txtNonId, &lblNonId, "NonId", "B*M", "0.01", "2nd virial coefficient * MW", 2, 1, false},
        {&txtLnK1, &lblLnK1, "LnK1", "LnK1", "12.0", "natural log of K1", 3, 1, false},
        {&txtN2mer, &lblN2mer, "N2mer", "M-mer", "3", "degree of association of 2nd step", 4, 1, false},
        {&txtAlpha, &lblAlpha, "Alpha", "\xce\xb1", "0.10", "weight fraction of incompetent species", 4, 1, false},
        {&txtLnK2, &lblLnK2, "LnK2", "LnK2", "12.0", "natural log of K2", 5, 1, false},
        {&txtRMS, &lblRMS, "RMS", "rms noise", "0.01", "signal level of added noise", 6, 1, true},
        {&txtMWB, &lblMWB, "MWB", "MW B", "60000", "molecular weight (daltons)", 0, 2, false},
        {&txtLoadCB, &lblLoadCB, "LoadCB", "C(load) B", "1.00E-06", "loading concentration of B (molar)", 1, 2, false},
        {&txtVbarB, &lblVbarB, "VbarB", "vbar B", "0.730", "partial specific volume of B (ml/gm)", 2, 2, false},
        {&txtExtCoeffB, &lblExtCoeffB, "ExtCoeffB", "ext. coeff. B", "197400", "molar extinction coefficient of B", 3, 2, false},
        {&txtLnK3, &lblLnK3, "LnK3", "LnK3", "12.0", "natural log of K3", 5, 2, false},
    };
    auto* g = new QGridLayout;
    QWidget* prev = nullptr;
    for (const BoxDef& d : defs) {
        auto* box = new QLineEdit(Q(d.text), page);
        box->setObjectName(QString("txt") + d.name);
        box->setToolTip(d.tip);
        auto* lbl = new QLabel(QString::fromUtf8(d.caption), page);
        lbl->setObjectName(QString("lbl") + d.name);
        lbl->setBuddy(box);
        g->addWidget(lbl, d.row, d.col * 2, Qt::AlignRight);
        g->addWidget(box, d.row, d.col * 2 + 1);
        box->setVisible(d.shown);
        lbl->setVisible(d.shown);
        *d.box = box;
        *d.label = lbl;
        boxes_.push_back(box);
        if (prev) setTabOrder(prev, box);
        prev = box;
    }
    txtRmen->setMaxLength(5);
    txtRbase->setMaxLength(5);
    v->addLayout(g);
    cmdSimulate = new QPushButton("Calculate", page);
    cmdSimulate->setObjectName("cmdSimulate");
    setTabOrder(prev, cmdSimulate);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(cmdSimulate);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
}

void FrmSim::BuildDataTab(QWidget* page)
{
    auto* h = new QHBoxLayout(page);
    rtbSimulData = new RichTextBox(page);
    rtbSimulData->setObjectName("rtbSimulData");
    rtbSimulData->setLineWrapMode(QTextEdit::NoWrap);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    rtbSimulData->document()->setDefaultFont(mono);
    frmSaveAs = new QGroupBox("Save As", page);
    frmSaveAs->setObjectName("frmSaveAs");
    auto* v = new QVBoxLayout(frmSaveAs);
    const char* kinds[] = {"IP8 file", "RA8 file"};
    for (int i = 0; i < 2; ++i) {
        auto* o = new QRadioButton(kinds[i], frmSaveAs);
        o->setObjectName(QString("optSaveAs_%1").arg(i));
        optSaveAs.push_back(o);
        v->addWidget(o);
    }
    optSaveAs[0]->setChecked(true);
    auto line = [this, v] {
        auto* f = new QFrame(frmSaveAs);
        f->setFrameShape(QFrame::HLine);
        v->addWidget(f);
    };
    line();
    auto* w = new QHBoxLayout;
    Label2 = new QLabel(QString::fromUtf8("\xce\xbb"), frmSaveAs);
    Label2->setObjectName("Label2");
    txtWaveL = new QLineEdit("280", frmSaveAs);
    txtWaveL->setObjectName("txtWaveL");
    txtWaveL->setMaxLength(3);
    w->addWidget(Label2);
    w->addWidget(txtWaveL);
    v->addLayout(w);
    boxes_.push_back(txtWaveL);
    line();
    cmdSaveSimData = new QPushButton("OK", frmSaveAs);
    cmdSaveSimData->setObjectName("cmdSaveSimData");
    v->addWidget(cmdSaveSimData);
    v->addStretch(1);
    h->addWidget(rtbSimulData, 1);
    h->addWidget(frmSaveAs, 0, Qt::AlignTop);
}

void FrmSim::BuildPlotsTab(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    frmGraphType = new QGroupBox(page);
    frmGraphType->setObjectName("frmGraphType");
    auto* h = new QHBoxLayout(frmGraphType);
    const char* types[] = {"Total Signal", "Total Conc.", "Species Signal", "Species Conc."};
    for (int i = 0; i < 4; ++i) {
        auto* o = new QRadioButton(types[i], frmGraphType);
        o->setObjectName(QString("optGraphType_%1").arg(i));
        optGraphType.push_back(o);
        h->addWidget(o);
    }
    optGraphType[0]->setChecked(true);
    optGraphType[3]->setVisible(false);
    optGraphType[3]->setEnabled(false);
    v->addWidget(frmGraphType, 0, Qt::AlignHCenter);
    teeSimul = new ChartControl(page);
    teeSimul->setObjectName("teeSimul");
    v->addWidget(teeSimul, 1);
}

void FrmSim::SetUpChart()
{
    chart::ChartModel& m = teeSimul->model();
    m.titleLines.clear();
    m.background = chart::kWhite;
    m.bottom.title = "radius (cm)";
    m.left.title = "signal";
    m.left.labelFormat = "#,##0.0##";
    m.legendVisible = false;
    m.legendTextInSeriesColor = true;
    m.printMargins = chart::PrintMargins{15, 31, 15, 31};
    struct Def {
        const char* title;
        chart::Rgb color;
        chart::Marker marker;
        int size;
    };
    const Def defs[] = {
        {"total", chart::kBlack, chart::Marker::Square, 1},
        {"monomer", chart::kBlue, chart::Marker::DiagCross, 2},
        {"n-mer", kLime, chart::Marker::Triangle, 2},
        {"m-mer", chart::kRed, chart::Marker::Square, 1},
        {"AB2", chart::kGreen, chart::Marker::DownTriangle, 2},
        {"AB3", chart::kNavy, chart::Marker::Square, 1},
    };
    m.series.clear();
    for (const Def& d : defs) {
        chart::Series s;
        s.kind = chart::SeriesKind::Point;
        s.title = d.title;
        s.color = d.color;
        s.marker = d.marker;
        s.markerSize = d.size;
        s.xOrdered = true;
        m.series.push_back(s);
    }
}

// ---------------------------------------------------------------- load

void FrmSim::Form_Load()
{
    gSimHwnd = this;
    st_.m_GasConst = 83144000;
    st_.m_KelvinOffset = 273.15;
    st_.m_WaveL = 280;
    tabSim->setCurrentIndex(0);
    teeSimul->SetZoomEnabled(true);
    tabSim->setTabText(0, "Input");
    tabSim->setTabEnabled(1, false);
    tabSim->setTabEnabled(2, false);
    optGraphType[2]->setEnabled(false);
    st_.m_Header = kSimInitialHeader;
    st_.m_Dr = 0.001;
    st_.m_DrFine = 0.0002;
    ReadSimInputs();
    ShowKBoxes();
}

void FrmSim::ReadSimInputs()
{
    st_.m_Alpha = Val(TextOf(txtAlpha));
    st_.m_Density = Val(TextOf(txtDensity));
    st_.m_ExtCoeff = Val(TextOf(txtExtCoeff));
    st_.m_ExtCoeffB = Val(TextOf(txtExtCoeffB));
    // The K boxes hold natural logarithms at design time.
    gSimK1 = Exp(Val(TextOf(txtLnK1)));
    gSimK2 = Exp(Val(TextOf(txtLnK2)));
    gSimK3 = Exp(Val(TextOf(txtLnK3)));
    st_.m_LoadC = Val(TextOf(txtLoadC));
    st_.m_MW = Val(TextOf(txtMW));
    st_.m_LoadCB = Val(TextOf(txtLoadCB));
    st_.m_MWB = Val(TextOf(txtMWB));
    st_.m_N1mer = CInt(Val(TextOf(txtN1mer)));
    st_.m_N2mer = CInt(Val(TextOf(txtN2mer)));
    st_.m_NonId = Val(TextOf(txtNonId));
    st_.m_Rbase = Val(TextOf(txtRbase));
    st_.m_Rmen = Val(TextOf(txtRmen));
    st_.m_RMS = Val(TextOf(txtRMS));
    st_.m_Speed = Val(TextOf(txtSpeed));
    st_.m_Temp = Val(TextOf(txtTemp));
    st_.m_Vbar = Val(TextOf(txtVbar));
    st_.m_VbarB = Val(TextOf(txtVbarB));
    st_.m_WaveL = CInt(Val(TextOf(txtWaveL)));
}

void FrmSim::tabSim_Click(int previousTab)
{
    if (previousTab == 2) teeSimul->UndoZoom();
    help::SetContext(tabSim, help::kSimInput + 10 * tabSim->currentIndex());
}

// ---------------------------------------------------------------- model panel

int FrmSim::SelectedModel() const
{
    for (int i = 0; i < kModelCount; ++i)
        if (optSimModel[static_cast<std::size_t>(i)]->isChecked()) return i;
    return 0;
}

void FrmSim::ShowKBoxes()
{
    const int model = SelectedModel();
    const int f = (gKFormat == 1 || gKFormat == 2) ? gKFormat : 0;
    static const char* const prefix[] = {"Ln", "Log", ""};
    static const char* const tipPrefix[] = {"natural log of ", "Base 10 log of ", ""};
    const auto& constants = ModelRowOf(model).simConstants;
    QLabel* labels[] = {lblLnK1, lblLnK2, lblLnK3};
    QLineEdit* kboxes[] = {txtLnK1, txtLnK2, txtLnK3};
    const double ks[] = {gSimK1, gSimK2, gSimK3};
    for (std::size_t i = 0; i < 3; ++i) {
        labels[i]->setText(Q((std::string(prefix[f]) + constants[i].name).c_str()));
        SetTextOf(kboxes[i], KFormText(ks[i]));
        kboxes[i]->setToolTip(Q((std::string(tipPrefix[f]) + constants[i].toolTip).c_str()));
    }
}

void FrmSim::optSimModel_Click(int index)
{
    // The entry pairs of the model's parameters, and those of component B.
    struct Pair {
        QLabel* label;
        QLineEdit* box;
        ModelGlobal global;
    };
    const Pair pairs[] = {
        {lblNonId, txtNonId, ModelGlobal::VirialC}, {lblN1mer, txtN1mer, ModelGlobal::N1mer},
        {lblN2mer, txtN2mer, ModelGlobal::N2mer},   {lblLnK1, txtLnK1, ModelGlobal::LnK1},
        {lblLnK2, txtLnK2, ModelGlobal::LnK2},      {lblLnK3, txtLnK3, ModelGlobal::LnK3},
        {lblAlpha, txtAlpha, ModelGlobal::Alpha},   {lblMWB, txtMWB, ModelGlobal::MWB2},
        {lblLoadCB, txtLoadCB, ModelGlobal::MWB2},  {lblVbarB, txtVbarB, ModelGlobal::MWB2},
        {lblExtCoeffB, txtExtCoeffB, ModelGlobal::MWB2},
    };
    for (const Pair& p : pairs) {
        const bool on = ModelHas(index, p.global);
        p.label->setVisible(on);
        p.box->setVisible(on);
    }
    const bool two = IsTwoComponentModel(index);
    lblMW->setText(two ? "MW A" : "molecular weight");
    lblLoadC->setText(two ? "C(load) A" : "loading conc.");
    lblVbar->setText(two ? "vbar A" : "vbar");
    lblExtCoeff->setText(two ? "ext. coeff. A" : "extinction coeff.");
    optGraphType[1]->setEnabled(!two);
    optGraphType[2]->setEnabled(!ModelRowOf(index).simSpecies.empty());
    optGraphType[3]->setEnabled(false);
    ShowKBoxes();
    tabSim->setTabEnabled(1, false);
    tabSim->setTabEnabled(2, false);
}

// ---------------------------------------------------------------- validation

bool FrmSim::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && std::find(boxes_.begin(), boxes_.end(), box) != boxes_.end()) {
        if (event->type() == QEvent::FocusIn) {
            // After the click that gave the focus has placed the caret.
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        } else if (event->type() == QEvent::FocusOut && !validating_) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
                bool cancel = false;
                ValidateBox(box, cancel);
                if (cancel) {
                    refusedBox_ = box;
                    QTimer::singleShot(0, box, [box] { box->setFocus(); });
                } else {
                    if (refusedBox_ == box) refusedBox_ = nullptr;
                    if (box == txtWaveL) txtWaveL_LostFocus();
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool FrmSim::CheckFocusedEntry()
{
    if (refusedBox_) {
        refusedBox_->setFocus();
        return false;
    }
    auto* fw = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!fw || std::find(boxes_.begin(), boxes_.end(), fw) == boxes_.end()) return true;
    bool cancel = false;
    ValidateBox(fw, cancel);
    if (cancel) {
        refusedBox_ = fw;
        return false;
    }
    if (fw == txtWaveL) txtWaveL_LostFocus();
    return true;
}

void FrmSim::ValidateBox(QLineEdit* box, bool& cancel)
{
    using H = void (FrmSim::*)(bool&);
    const std::pair<QLineEdit*, H> handlers[] = {
        {txtAlpha, &R::txtAlpha_Validate},       {txtDensity, &R::txtDensity_Validate},
        {txtExtCoeff, &R::txtExtCoeff_Validate}, {txtExtCoeffB, &R::txtExtCoeffB_Validate},
        {txtLnK1, &R::txtLnK1_Validate},         {txtLnK2, &R::txtLnK2_Validate},
        {txtLnK3, &R::txtLnK3_Validate},         {txtLoadC, &R::txtLoadC_Validate},
        {txtLoadCB, &R::txtLoadCB_Validate},     {txtMW, &R::txtMW_Validate},
        {txtMWB, &R::txtMWB_Validate},           {txtN1mer, &R::txtN1mer_Validate},
        {txtN2mer, &R::txtN2mer_Validate},       {txtNonId, &R::txtNonId_Validate},
        {txtRbase, &R::txtRbase_Validate},       {txtRmen, &R::txtRmen_Validate},
        {txtRMS, &R::txtRMS_Validate},           {txtSpeed, &R::txtSpeed_Validate},
        {txtTemp, &R::txtTemp_Validate},         {txtVbar, &R::txtVbar_Validate},
        {txtVbarB, &R::txtVbarB_Validate},       {txtWaveL, &R::txtWaveL_Validate},
    };
    validating_ = true;
    for (const auto& [b, h] : handlers)
        if (b == box) (this->*h)(cancel);
    validating_ = false;
}

void FrmSim::ValidateStandard(QLineEdit* box, const StdRule& rule, bool& cancel)
{
    const std::string text = TextOf(box);
    const std::optional<double> lead = Leading(text);
    bool ok = lead.has_value();
    if (ok && rule.hasLo) ok = rule.loOpen ? *lead > rule.lo : *lead >= rule.lo;
    if (ok && rule.hasHi) ok = rule.hiOpen ? *lead < rule.hi : *lead <= rule.hi;
    // The meniscus lies inside the base, judged on the other box's text as shown.
    if (ok && box == txtRmen) ok = Leading(TextOf(txtRbase)).value_or(0) > *lead;
    if (ok && box == txtRbase) ok = *lead > Leading(TextOf(txtRmen)).value_or(0);
    const std::optional<double> whole = ToNumber(text);
    if (ok && whole) {
        st_.*rule.field = *whole;
        SetTextOf(box, DisplayText(*whole, rule.cutTo5));
        return;
    }
    cancel = true;
    dialogs().MsgBox(EntryRefusal(rule.message, text), mb::OKOnly | mb::Exclamation, kEntryErrorTitle);
    SetTextOf(box, DisplayText(st_.*rule.field, rule.cutTo5));
}

void FrmSim::ValidateK(QLineEdit* box, double& constant, bool& cancel)
{
    const std::optional<double> x = ToNumber(TextOf(box));
    if (x) {
        try {
            constant = KFromForm(*x);
            SetTextOf(box, DisplayText(*x));
            return;
        } catch (const RuntimeError&) {
            // A constant beyond the double range is refused like a non-number.
        }
    }
    cancel = true;
    dialogs().MsgBox(EntryRefusal("Illegal Value Entered", TextOf(box)), mb::OKOnly | mb::Exclamation, kEntryErrorTitle);
    SetTextOf(box, KFormText(constant));
}

void FrmSim::ValidateMer(bool nBox, bool& cancel)
{
    QLineEdit* box = nBox ? txtN1mer : txtN2mer;
    QLineEdit* other = nBox ? txtN2mer : txtN1mer;
    std::int16_t& field = nBox ? st_.m_N1mer : st_.m_N2mer;
    const char* own = nBox ? "N-mer" : "M-mer";
    const char* them = nBox ? "M-mer" : "N-mer";
    const std::string text = TextOf(box);
    auto refuse = [&](const std::string& msg) {
        cancel = true;
        dialogs().MsgBox(EntryRefusal(msg, text), mb::OKOnly | mb::Exclamation, kEntryErrorTitle);
    };
    const std::optional<double> whole = ToNumber(text);
    if (!whole) {
        refuse(std::string(own) + " must be an integer => 2, and " + own + " <> " + them + ".");
        SetTextOf(box, IntText(field));
        return;
    }
    std::optional<std::int16_t> n;
    try {
        n = CInt(*whole);
    } catch (const RuntimeError&) {
        // Beyond the 16-bit range: not an acceptable stoichiometry.
    }
    if (!n || Leading(text).value_or(0) != *n || *n < 2) {
        refuse(std::string(own) + " must be an integer => 2.");
        return;
    }
    std::optional<std::int16_t> m;
    try {
        m = CInt(Leading(TextOf(other)).value_or(0));
    } catch (const RuntimeError&) {
    }
    if (!m || *n != *m) {
        field = *n;
        SetTextOf(box, IntText(*n));
        return;
    }
    // Under monomer - N-mer the M box is not used: N wins and M moves up by one.
    if (nBox && ModelRowOf(SelectedModel()).simNBeforeM && *n < 32767) {
        field = *n;
        SetTextOf(box, IntText(*n));
        st_.m_N2mer = static_cast<std::int16_t>(*n + 1);
        SetTextOf(txtN2mer, IntText(st_.m_N2mer));
        return;
    }
    refuse(std::string(own) + " must be different from " + them + ".");
}

#define KV_STD_RULE(box, rule)                                        \
    void FrmSim::box##_GotFocus() { box->selectAll(); }               \
    void FrmSim::box##_Validate(bool& cancel)                         \
    {                                                                 \
        static const StdRule r = rule;                                \
        ValidateStandard(box, r, cancel);                             \
    }

KV_STD_RULE(txtAlpha, (StdRule{true, 0, false, true, 1, true,
    "The weight fraction of an incompetent species should be a positive fraction less than 1.", &SimState::m_Alpha}))
KV_STD_RULE(txtDensity, (StdRule{true, 0.5, true, true, 2, true, "Invalid value entered for the density",
    &SimState::m_Density}))
KV_STD_RULE(txtExtCoeff, (StdRule{true, 0, true, false, 0, false, "The extinction coefficient must be > 0.",
    &SimState::m_ExtCoeff}))
KV_STD_RULE(txtExtCoeffB, (StdRule{true, 0, true, false, 0, false, "The extinction coefficient must be > 0.",
    &SimState::m_ExtCoeffB}))
KV_STD_RULE(txtLoadC, (StdRule{true, 0, true, false, 0, false, "Loading concentration must be > 0.",
    &SimState::m_LoadC}))
KV_STD_RULE(txtLoadCB, (StdRule{true, 0, true, false, 0, false, "Loading concentration must be > 0.",
    &SimState::m_LoadCB}))
KV_STD_RULE(txtMW, (StdRule{true, 100, false, true, 50000000, false, "100 <= Molecular Weight <= 50,000,000.",
    &SimState::m_MW}))
KV_STD_RULE(txtMWB, (StdRule{true, 100, false, true, 50000000, false, "100 <= Molecular Weight <= 50,000,000.",
    &SimState::m_MWB}))
KV_STD_RULE(txtNonId, (StdRule{true, 0, false, false, 0, false,
    "The value of B*M (nonideality) should be => 0.", &SimState::m_NonId}))
KV_STD_RULE(txtRMS, (StdRule{true, 0, false, true, 1, true, "The RMS must be => 0, and realistically < 1.",
    &SimState::m_RMS}))
KV_STD_RULE(txtSpeed, (StdRule{true, 1000, false, true, 60000, false,
    "The Speed must be between 1000 and 60000 rpm.", &SimState::m_Speed}))
KV_STD_RULE(txtTemp, (StdRule{true, 0, false, true, 40, false, "The Temperature must be between 0 and 40 degC.",
    &SimState::m_Temp}))
KV_STD_RULE(txtVbar, (StdRule{true, 0.3, false, true, 0.9, false,
    "The partial specific volume should, realistically, be between 0.3 and 0.9 ml/gm.", &SimState::m_Vbar}))
KV_STD_RULE(txtVbarB, (StdRule{true, 0.3, false, true, 0.9, false,
    "The partial specific volume should, realistically, be between 0.3 and 0.9 ml/gm.", &SimState::m_VbarB}))
KV_STD_RULE(txtRmen, (StdRule{true, 5.8, false, true, 7.2, false,
    "The value of R(meniscus) should lie between 5.8 and 7.2, and be < R(base).", &SimState::m_Rmen, true}))
KV_STD_RULE(txtRbase, (StdRule{true, 5.8, false, true, 7.2, false,
    "The value of R(base) should lie between 5.8 and 7.2, and be > R(meniscus).", &SimState::m_Rbase, true}))
#undef KV_STD_RULE

void FrmSim::txtLnK1_GotFocus() { txtLnK1->selectAll(); }
void FrmSim::txtLnK1_Validate(bool& cancel) { ValidateK(txtLnK1, gSimK1, cancel); }
void FrmSim::txtLnK2_GotFocus() { txtLnK2->selectAll(); }
void FrmSim::txtLnK2_Validate(bool& cancel) { ValidateK(txtLnK2, gSimK2, cancel); }
void FrmSim::txtLnK3_GotFocus() { txtLnK3->selectAll(); }
void FrmSim::txtLnK3_Validate(bool& cancel) { ValidateK(txtLnK3, gSimK3, cancel); }
void FrmSim::txtN1mer_GotFocus() { txtN1mer->selectAll(); }
void FrmSim::txtN1mer_Validate(bool& cancel) { ValidateMer(true, cancel); }
void FrmSim::txtN2mer_GotFocus() { txtN2mer->selectAll(); }
void FrmSim::txtN2mer_Validate(bool& cancel) { ValidateMer(false, cancel); }
void FrmSim::txtWaveL_GotFocus() { txtWaveL->selectAll(); }

void FrmSim::txtWaveL_Validate(bool& cancel)
{
    const std::string text = TextOf(txtWaveL);
    const std::optional<double> lead = Leading(text);
    const std::optional<double> whole = ToNumber(text);
    if (lead && *lead >= 190 && *lead <= 600 && whole) {
        st_.m_WaveL = CInt(*whole);
    } else {
        cancel = true;
        dialogs().MsgBox(EntryRefusal("The wavelength for an absorbance scan should be between 190 and 600 nm.", text),
                         mb::OKOnly | mb::Exclamation, kEntryErrorTitle);
    }
    SetTextOf(txtWaveL, Format(st_.m_WaveL, "000"));
}

// ---------------------------------------------------------------- run

SimEntryTexts FrmSim::EntryTexts() const
{
    SimEntryTexts t;
    t.txtMW = TextOf(txtMW);
    t.txtLoadC = TextOf(txtLoadC);
    t.txtVbar = TextOf(txtVbar);
    t.txtExtCoeff = TextOf(txtExtCoeff);
    t.txtDensity = TextOf(txtDensity);
    t.txtNonId = TextOf(txtNonId);
    t.txtN1mer = TextOf(txtN1mer);
    t.txtN2mer = TextOf(txtN2mer);
    t.txtAlpha = TextOf(txtAlpha);
    t.txtMWB = TextOf(txtMWB);
    t.txtLoadCB = TextOf(txtLoadCB);
    t.txtVbarB = TextOf(txtVbarB);
    t.txtExtCoeffB = TextOf(txtExtCoeffB);
    return t;
}

void FrmSim::SetDataText(const std::string& text)
{
    QString q = Q(text.c_str());
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    rtbSimulData->clear();
    rtbSimulData->setPlainText(q);
}

std::string FrmSim::DataText() const { return S(rtbSimulData->toPlainText()); }

void FrmSim::cmdSimulate_Click()
{
    if (!CheckFocusedEntry()) return;
    optGraphType[0]->setChecked(true);
    for (int s = 0; s < 6; ++s) teeSimul->ClearSeries(s);
    // Any failure, also one of the entries read here, ends in the message.
    try {
        st_.m_MW = Val(TextOf(txtMW));
        st_.m_LoadC = Val(TextOf(txtLoadC));
        st_.m_ExtCoeff = Val(TextOf(txtExtCoeff));
        st_.m_Vbar = Val(TextOf(txtVbar));
        st_.m_Density = Val(TextOf(txtDensity));
        st_.m_Temp = Val(TextOf(txtTemp));
        st_.m_Speed = Val(TextOf(txtSpeed));
        st_.m_Rbase = Val(TextOf(txtRbase));
        st_.m_Rmen = Val(TextOf(txtRmen));
        st_.m_NumPts = SimGridPoints(st_.m_Rmen, st_.m_Rbase, st_.m_Dr);
        st_.m_RMS = Val(TextOf(txtRMS));
        st_.m_Header = SimHeaderLine(optSaveAs[0]->isChecked(), CInt(Val(TextOf(txtWaveL))), st_.m_Temp, st_.m_Speed);
        st_.m_SigmaA = ReducedMolecularWeight(st_, st_.m_MW, st_.m_Vbar);
        const int model = SelectedModel();

        // K boxes must be numbers as a whole (error 13 otherwise).
        auto k = [](const QLineEdit* box) {
            const std::optional<double> x = ToNumber(TextOf(box));
            if (!x) Raise(13);
            return KFromForm(*x);
        };
        for (const SimInput input : ModelRowOf(model).simInputs) {
            switch (input) {
            case SimInput::NonId: st_.m_NonId = Val(TextOf(txtNonId)); break;
            case SimInput::N: st_.m_N1mer = CInt(Val(TextOf(txtN1mer))); break;
            case SimInput::M: st_.m_N2mer = CInt(Val(TextOf(txtN2mer))); break;
            case SimInput::Alpha: st_.m_Alpha = Val(TextOf(txtAlpha)); break;
            case SimInput::B:
                st_.m_MWB = Val(TextOf(txtMWB));
                st_.m_LoadCB = Val(TextOf(txtLoadCB));
                st_.m_ExtCoeffB = Val(TextOf(txtExtCoeffB));
                st_.m_VbarB = Val(TextOf(txtVbarB));
                break;
            case SimInput::K1: gSimK1 = k(txtLnK1); break;
            case SimInput::K2: gSimK2 = k(txtLnK2); break;
            case SimInput::K3: gSimK3 = k(txtLnK3); break;
            }
        }
        if (IsTwoComponentModel(model)) st_.m_SigmaB = ReducedMolecularWeight(st_, st_.m_MWB, st_.m_VbarB);

        const std::string text = Simulate(st_, model, EntryTexts(), *rng_);
        SetDataText(text);
        teeSimul->ClearSeries(0);
        for (long i = 0; i < st_.m_NumPts; ++i) teeSimul->AddPoint(0, st_.m_R(i), st_.m_Signal(i), chart::kBlack);
        teeSimul->Repaint();
        tabSim->setTabEnabled(1, true);
        tabSim->setTabEnabled(2, true);
    } catch (const std::exception& e) {
        dialogs().MsgBox(std::string("Error while Simulating Data!  Error was ") + e.what() +
                             "\r\nPlease try more reasonable values for the simulation parameters.",
                         mb::OKOnly | mb::Critical);
        unsetCursor();
    }
}

// ---------------------------------------------------------------- scan file

void FrmSim::cmdSaveSimData_Click()
{
    FileDialogRequest req;
    req.title = "Save";
    req.filter = optSaveAs[0]->isChecked() ? "IP8 (*.IP8)|*.IP8" : "RA8 (*.RA8)|*.RA8";
    req.initialDir = StartFolderFor(file_kind::Scan);  // where the last simulated scan went
    req.overwritePrompt = true;
    const std::optional<std::string> path = dialogs().SaveFile(req);
    if (!path || path->empty()) return;
    const QString file = PathQ(path->c_str());
    QDir::setCurrent(QFileInfo(file).absolutePath());
    RememberFolderFor(file_kind::Scan, *path);
    FolderChanged();  // the data window lists the folder the scan is in
    try {
        const BusyPointer busy;
        // Written beside the file and renamed over it only when complete.
        rtbSimulData->SaveText(file);
        FolderChanged();  // and now the scan itself
    } catch (const std::exception& e) {
        // A file that was not written must not pass for saved.
        dialogs().MsgBox(PathText(*path) + " could not be saved: " + e.what(), mb::OKOnly | mb::Exclamation, "Save");
    }
}

void FrmSim::SetHeaderKind(int index)
{
    const std::string old = st_.m_Header;
    int waveL = 0;
    try {
        waveL = CInt(Val(TextOf(txtWaveL)));
    } catch (const RuntimeError&) {
        waveL = st_.m_WaveL;
    }
    const std::string header = HeaderForOutputKind(old, index == 0, waveL);
    SetDataText(ReplaceHeaderInText(DataText(), old, header));
    st_.m_Header = header;
}

void FrmSim::optSaveAs_Click(int index) { SetHeaderKind(index); }

void FrmSim::txtWaveL_LostFocus()
{
    if (!optSaveAs[0]->isChecked()) SetHeaderKind(1);
}

// ---------------------------------------------------------------- plots

void FrmSim::optGraphType_Click(int index)
{
    const int model = SelectedModel();
    static const chart::Rgb pointColor[] = {chart::MakeRgb(0, 0, 0),   chart::MakeRgb(0, 0, 255),
                                            chart::MakeRgb(0, 255, 0), chart::MakeRgb(255, 0, 0),
                                            chart::MakeRgb(0, 127, 0), chart::MakeRgb(127, 0, 0)};
    const long n = st_.m_NumPts;
    chart::ChartModel& cm = teeSimul->model();
    if (index == 0 || index == 1) {
        for (int s = 0; s < 6; ++s) {
            teeSimul->ClearSeries(s);
            teeSimul->SetSeriesActive(s, true);
        }
        const Array<double>& y = index == 0 ? st_.m_Signal : st_.m_Conc;
        for (long i = 0; i < n; ++i) teeSimul->AddPoint(0, st_.m_R(i), y(i), pointColor[0]);
        if (n > 0) {
            const double v = std::fabs(y(n - 1));
            cm.left.labelFormat = (v >= 0.01 && v <= 1000) ? "#,##0.00" : "0.00E+00";
        }
        cm.left.title = index == 0 ? "signal" : "concentration";
        teeSimul->SetLegendVisible(false);
    } else if (index == 2) {
        for (int s = 0; s < 6; ++s) {
            teeSimul->ClearSeries(s);
            teeSimul->SetSeriesActive(s, true);
        }
        // Series j + 1 shows species j of the model's row; series 1 and 2
        // stay active.
        const ModelRow& row = ModelRowOf(model);
        const int count = static_cast<int>(row.simSpecies.size());
        for (int s = 3; s < 6; ++s) teeSimul->SetSeriesActive(s, s <= count);
        for (int j = 0; j < count; ++j) teeSimul->SetSeriesTitle(j + 1, row.simSpecies[static_cast<std::size_t>(j)].title);
        // The two-component generators write the species' signals, the
        // one-component ones molar concentrations per molecule of the species.
        const bool written = row.twoComponent;
        const double e = st_.m_ExtCoeff;
        for (long i = 0; i < n; ++i) {
            const double r = st_.m_R(i);
            teeSimul->AddPoint(0, r, st_.m_Signal(i), pointColor[0]);
            for (int j = 0; j < count; ++j) {
                const double c = st_.m_Species(i, j);
                const double units = SpeciesUnits(row.simSpecies[static_cast<std::size_t>(j)].unitsA, st_);
                teeSimul->AddPoint(j + 1, r, written ? c : units * c * e, pointColor[j + 1]);
            }
        }
        cm.left.title = "signal";
        teeSimul->SetLegendVisible(true);
    }
    teeSimul->UndoZoom();
    teeSimul->Repaint();
}

void FrmSim::teeSimul_ZoomEvent()
{
    teeSimul->SetZoomEnabled(false);
    st_.m_ZoomPending = true;
}

void FrmSim::teeSimul_MouseMove()
{
    if (!st_.m_ZoomPending) return;
    teeSimul->SetZoomEnabled(true);
    st_.m_ZoomPending = false;
}

// ---------------------------------------------------------------- MDI

QMdiSubWindow* ShowSimulationWindow(QMdiArea& area)
{
    static QPointer<QMdiSubWindow> open;
    if (open) {
        area.setActiveSubWindow(open);
        open->showNormal();
        return open;
    }
    auto* w = new FrmSim;
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle("Simulation");
    sub->resize(sub->sizeHint().expandedTo(QSize(w->minimumWidth() * 3 / 2, w->minimumHeight() * 3 / 2)));
    sub->show();
    open = sub;
    return sub;
}

}  // namespace kv
