// The "Fit Control" page: the model panel, the global parameter entries, one
// row per fit set, the fix/float and option boxes, and the fit buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <limits>

#include "fitwindows/frm_cccs.h"
#include "fitwindows/frm_preview.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "datawindow/frm_data.h"
#include "datawindow/widgets.h"
#include "datapresenter/fit_commands.h"
#include "datapresenter/fit_entries.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_conf_interval.h"
#include "fitwindows/frm_ni_warn.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext_append.h"

namespace kv {

using namespace dw;

namespace {

constexpr int kPitch = 420;
constexpr int kFirstFitRow = 1800;
// The name of equilibrium constant g in model m's row label, after the
// Ln/Log prefix; `fallback` when the model has no such constant.
std::string KName(int model, ModelGlobal g, const char* fallback)
{
    const ModelParam* p = FindModelParam(model, g);
    return p && p->kName ? p->kName : fallback;
}

int BoxValue(const QCheckBox* c)
{
    switch (c->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

// Shift state of a mouse event as the handlers compare it: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::AltModifier ? 4 : 0);
}

QLabel* MakeLabel(QWidget* f, const char* name, const char* caption, int l, int t, int w, int h = 195)
{
    return Make<QLabel>(f, name, l, t, w, h, QString(caption));
}

QLineEdit* MakeEntry(QWidget* f, const QString& name, const char* text, int l, int t, int w, int h = 315,
                     bool grey = false)
{
    auto* e = Make<QLineEdit>(f, name, l, t, w, h, QString(text));
    // The face of the window's labels, so that entries and captions match.
    QFont font = f->font();
    font.setPointSizeF(8.25);
    // Narrowed a little: "-1.234E-03" fills the design width of a box.
    font.setStretch(90);
    e->setFont(font);
    e->setAlignment(Qt::AlignCenter);
    e->setTextMargins(0, 0, 0, 0);
    e->setStyleSheet(grey ? "background-color: rgb(224, 224, 224); padding: 0px;" : "padding: 0px;");
    return e;
}

QCheckBox* MakeFixFloat(QWidget* f, const QString& name, int l, int t, bool checked, int w = 195, int h = 195)
{
    auto* c = Make<QCheckBox>(f, name, l, t, w, h);
    c->setToolTip("Check to Fit Parameter");
    c->setChecked(checked);
    return c;
}

// The design of a global parameter's row: its label (caption, left, width),
// its entry box (left, text) and fix/float box (left, ticked), on line 1, 2
// or 3 of the page, shown at first or not, and the entry's tool tip.
struct GlobalRowDesign {
    const char* name;  // lbl<name>, txt<name>, chk<name>
    const char* caption;
    int labelLeft, labelWidth, entryLeft;
    const char* text;
    int boxLeft;
    bool ticked;
    int line;
    bool shown;
    const char* tip;
};

// By ModelGlobal.
constexpr GlobalRowDesign kGlobalRows[kModelGlobalCount] = {
    {"MWB", " Buoy.MW-A ", 180, 960, 1230, "7500", 2280, true, 1, true, nullptr},
    {"MWB2", " Buoy.MW-B ", 180, 960, 1230, "7500", 2280, true, 2, false, nullptr},
    {"VirialC", "B*M", 240, 840, 1230, "0", 2280, true, 3, true, "Virial Coefficient (B*M)"},
    {"N1mer", "N1", 2640, 525, 3210, "2", 4260, false, 1, true, nullptr},
    {"N2mer", "N2", 4710, 525, 5310, "4", 6360, false, 1, true, nullptr},
    {"LnK1", "LnK1", 2640, 525, 3210, "14", 4260, true, 2, true, nullptr},
    {"LnK2", "LnK2", 4560, 675, 5310, "14", 6360, true, 2, true, nullptr},
    {"LnK3", "LnK3", 6615, 705, 7380, "14", 8430, true, 2, false, nullptr},
    {"Alpha", "Alpha", 4665, 585, 5310, "4", 6360, false, 1, true,
     "weight fraction of material in an incompetent form"},
};

// Top of the labels of line 1, 2 or 3 of the global rows, scrolled by v twips.
int GlobalLineTop(int line, int v) { return (line == 1 ? 120 : line == 2 ? 540 : 960) - v; }

}  // namespace

void frmData::MakeGlobalRow(QWidget* f, ModelGlobal g)
{
    const GlobalRowDesign& d = kGlobalRows[static_cast<std::size_t>(g)];
    const std::string name = d.name;
    // At creation the second line stands 30 twips lower than where scrolling puts it.
    const int top = d.line == 1 ? 120 : d.line == 2 ? 570 : 960;
    GlobalRow& row = Row(g);
    row.label = MakeLabel(f, ("lbl" + name).c_str(), d.caption, d.labelLeft, top, d.labelWidth);
    row.entry = MakeEntry(f, Q("txt" + name), d.text, d.entryLeft, top - 60, 960);
    if (d.tip) row.entry->setToolTip(d.tip);
    row.box = MakeFixFloat(f, Q("chk" + name), d.boxLeft, top, d.ticked);
    if (!d.shown)
        for (QWidget* w : std::initializer_list<QWidget*>{row.label, row.entry, row.box}) w->hide();
}

void frmData::BuildFitPage()
{
    QWidget* p = pages[tab::FitControl];
    lblUseModel = Make<QLabel>(p, "lblUseModel", 4410, 420, 2400, 240, QString("Ideal"));
    QFont big = lblUseModel->font();
    big.setPointSizeF(9.75);
    big.setBold(true);
    big.setUnderline(true);
    lblUseModel->setFont(big);
    lblUseModel->setAlignment(Qt::AlignCenter);
    tabFrame2 = Make<QWidget>(p, "tabFrame2", 360, 1140, 11355, 4785);
    QWidget* f = tabFrame2;

    // The global parameters' rows, created in the order of the page (the
    // focus follows it): the first line, the ratio box and N3, the second
    // line; the third line's row comes before the temperature.
    using G = ModelGlobal;
    for (G g : {G::MWB, G::N1mer, G::N2mer, G::Alpha}) MakeGlobalRow(f, g);
    lblConstrainKratios = MakeLabel(f, "lblConstrainKratios", "Constrain K2/K1 and K3/K1", 4125, 120, 2145);
    lblConstrainKratios->hide();
    chkConstrainKratios = MakeFixFloat(f, "chkConstrainKratios", 6360, 120, false);
    chkConstrainKratios->setToolTip("Check to constrain the ratios of K2/K1 and K3/K1");
    lblN3mer = MakeLabel(f, "lblN3mer", "N3", 6615, 120, 525);
    txtN3mer = MakeEntry(f, "txtN3mer", "2", 7380, 60, 960);
    chkN3mer = MakeFixFloat(f, "chkN3mer", 8430, 120, false);
    for (QWidget* w : std::initializer_list<QWidget*>{lblN3mer, txtN3mer, chkN3mer}) w->hide();
    for (G g : {G::MWB2, G::LnK1, G::LnK2, G::LnK3}) MakeGlobalRow(f, g);
    MakeGlobalRow(f, G::VirialC);
    lblTemp = MakeLabel(f, "lblTemp", "Temperature", 2595, 960, 990);
    lblDegC = MakeEntry(f, "lblDegC", "20", 3690, 900, 615, 315, true);
    lblUseMC = MakeLabel(f, "lblUseMC", "Use Mass Conserv.", 4500, 960, 1485);
    chkUseMC = MakeFixFloat(f, "chkUseMC", 6090, 960, false);
    chkUseMC->setToolTip("Check to use mass conservation");
    lblCalcConcs = MakeLabel(f, "lblCalcConcs", "Calc. Loading Conc.", 4500, 960, 1485);
    chkCalcConcs = MakeFixFloat(f, "chkCalcConcs", 6090, 960, false);
    chkCalcConcs->setToolTip("Check to calculate loading concentrations for each dataset");
    for (QWidget* w : std::initializer_list<QWidget*>{lblUseMC, chkUseMC, lblCalcConcs, chkCalcConcs}) w->hide();

    auto fitButton = [f](const char* name, const char* caption, const char* tip, int top) {
        auto* b = Make<QPushButton>(f, name, 10000, top, 735, 230, QString(caption));
        b->setToolTip(tip);
        return b;
    };
    cmdFitMe = fitButton("cmdFitMe", "Fit", "Start Fitting", 60);
    cmdCalcCI = fitButton("cmdCalcCI", "Calc. CI", "Calculate Confidence Interval", 380);
    cmdShowCCCs = fitButton("cmdShowCCCs", "CCCs", "Cross Correlation Coefficients", 700);
    cmdPreviewFit = fitButton("cmdPreviewFit", "Preview", "Show data vs calculated curve using current parameters", 1020);
    cmdCalcCI->setEnabled(false);
    cmdShowCCCs->setEnabled(false);

    Line2 = Make<QFrame>(f, "Line2", 570, 1335, 10200, 30);
    Line2->setFrameShape(QFrame::HLine);
    Line2->setFrameShadow(QFrame::Sunken);
    auto header = [f](const char* name, const char* caption, int l, int w) {
        auto* h = Make<QLabel>(f, name, l, 1470, w, 195, QString(caption));
        QFont u = h->font();
        u.setUnderline(true);
        h->setFont(u);
        h->setAlignment(Qt::AlignCenter);
        return h;
    };
    lblDataSet = header("lblDataSet", "Dataset Name", 480, 1155);
    lblSpeed = header("lblSpeed", "Speed", 1920, 675);
    lblWavelength = header("lblWavelength", "\xce\xbb", 2670, 285);
    lblWavelength->setText(QString(QChar(0x03BB)));
    lblBaseline = header("lblBaseline", "Baseline", 3120, 735);
    lblRef = header("lblRef", "Ref.Conc.", 4260, 915);
    lblRefB = header("lblRefB", "Ref.Conc. B", 5550, 915);
    lblExtA = header("lblExtA", "Ext.Coef.", 6780, 825);
    lblExtB = header("lblExtB", "Ext.Coef.B", 7740, 825);
    lblRmen = header("lblRmen", "R(men.)", 8760, 735);
    lblRbase = header("lblRbase", "R(base)", 9750, 645);
    lblLinkTo = header("lblLinkTo", " LinkTo ", 10500, 585);
    lblRefB->hide();
    lblExtB->hide();

    Shape1 = Make<QFrame>(f, "Shape1", 0, 0, 255, 255);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1->hide();
    tabVScroll2 = Make<QScrollBar>(f, "tabVScroll2", 11355 - 255, 0, 255, 4785, Qt::Vertical);
    tabVScroll2->hide();
    connect(tabVScroll2, &QScrollBar::valueChanged, this, [this](int) { tabVScroll2_Change(); });

    AddFitRow();

    RegisterEntry(lblDegC, [this] { return CheckTemperature(); });
    for (int g = 0; g < kModelGlobalCount; ++g) {
        const auto which = static_cast<ModelGlobal>(g);
        RegisterEntry(Row(which).entry, [this, which] { return CheckGlobal(which); });
        Row(which).box->installEventFilter(this);
    }
    for (QCheckBox* c : {chkCalcConcs, chkUseMC, chkConstrainKratios}) c->installEventFilter(this);
    for (ModelGlobal g : {ModelGlobal::LnK1, ModelGlobal::LnK2, ModelGlobal::LnK3, ModelGlobal::MWB, ModelGlobal::MWB2})
        Row(g).label->installEventFilter(this);
    connect(chkCalcConcs, &QCheckBox::stateChanged, this, [this](int) { chkCalcConcs_Click(); });
    connect(chkUseMC, &QCheckBox::stateChanged, this, [this](int) { chkUseMC_Click(); });
    connect(chkConstrainKratios, &QCheckBox::stateChanged, this, [this](int) { chkConstrainKratios_Click(); });
    connect(cmdFitMe, &QPushButton::clicked, this, &frmData::cmdFitMe_Click);
    connect(cmdCalcCI, &QPushButton::clicked, this, &frmData::cmdCalcCI_Click);
    connect(cmdShowCCCs, &QPushButton::clicked, this, [this] { CccsWindow(window()).ShowCCCs(); });
    connect(cmdPreviewFit, &QPushButton::clicked, this, [] { cmdPreviewFit_Click(); });
}

void frmData::AddFitRow()
{
    const int i = static_cast<int>(lblFitNum.size());
    QWidget* f = tabFrame2;
    const int t = kFirstFitRow + kPitch * i;
    // The number reaches up to the name beside it: three digits fit.
    auto* num = Make<QLabel>(f, Member("lblFitNum", i), 15, t, 330, 255, QString("1"));
    num->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* name = Make<QLabel>(f, Member("lblFitData", i), 360, t, 1560, 255, QString("6543210987654321"));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* speed = MakeEntry(f, Member("lblRunSpeed", i), "20000", 2010, t, 525, 315, true);
    speed->setFrame(false);  // five digits in a narrow box
    QFont speedFont = speed->font();
    speedFont.setPointSizeF(7.5);
    speed->setFont(speedFont);
    auto* lambda = Make<QLabel>(f, Member("lblLambda", i), 2625, t, 345, 255, QString("675"));
    lambda->setAlignment(Qt::AlignCenter);
    const char* refTip = "Conc. at a point 2/3rds down the solution column";
    const char* extTip = "Extinction coefficient in signal units/mole";
    auto* offset = MakeEntry(f, Member("txtOffset", i), "0.0", 3030, t - 30, 900);
    offset->setToolTip("Baseline offset in signal units");
    auto* chkOff = MakeFixFloat(f, Member("chkOffset", i), 3990, t, true, 195, 255);
    auto* ref = MakeEntry(f, Member("txtRefConc", i), "0.5", 4290, t - 30, 900);
    ref->setToolTip(refTip);
    auto* chkRef = MakeFixFloat(f, Member("chkRefC", i), 5250, t, true, 195, 255);
    auto* ref2 = MakeEntry(f, Member("txtRefConc2", i), "0.5", 5550, t - 30, 900);
    ref2->setToolTip(refTip);
    auto* chkRef2 = MakeFixFloat(f, Member("chkRefC2", i), 6510, t, true, 195, 255);
    auto* ext = MakeEntry(f, Member("txtExtCoeff", i), "9.999E-12", 6810, t - 30, 840, 315, true);
    ext->setToolTip(extTip);
    auto* ext2 = MakeEntry(f, Member("txtExtCoeff2", i), "9.999E-12", 7770, t - 30, 840, 315, true);
    ext2->setToolTip(extTip);
    auto* rmen = MakeEntry(f, Member("txtRmen", i), "R(men)", 8730, t - 30, 840, 315, true);
    rmen->setToolTip("enter the value for the radius of the meniscus");
    auto* rbase = MakeEntry(f, Member("txtRbase", i), "R(base)", 9690, t - 30, 840, 315, true);
    rbase->setToolTip("enter the value for the radius of the base");
    auto* aload = MakeEntry(f, Member("txtALoad", i), "1.000E-06", 8730, t - 30, 840, 315, true);
    aload->setToolTip("Loading concentration of A");
    auto* bload = MakeEntry(f, Member("txtBLoad", i), "1.000E-06", 9690, t - 30, 840, 315, true);
    bload->setToolTip("Loading concentration of B");
    auto* link = MakeEntry(f, Member("txtLinkTo", i), "99", 10620, t - 30, 345);
    link->setReadOnly(true);
    link->setStyleSheet("background-color: rgb(235, 235, 235);");
    link->setToolTip("Click on RMB to link ref. conc's of this set to another set");

    lblFitNum.push_back(num);
    lblFitData.push_back(name);
    lblRunSpeed.push_back(speed);
    lblLambda.push_back(lambda);
    txtOffset.push_back(offset);
    chkOffset.push_back(chkOff);
    txtRefConc.push_back(ref);
    chkRefC.push_back(chkRef);
    txtRefConc2.push_back(ref2);
    chkRefC2.push_back(chkRef2);
    txtExtCoeff.push_back(ext);
    txtExtCoeff2.push_back(ext2);
    txtRmen.push_back(rmen);
    txtRbase.push_back(rbase);
    txtALoad.push_back(aload);
    txtBLoad.push_back(bload);
    txtLinkTo.push_back(link);

    if (i == 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{ref2, chkRef2, ext2, aload, bload, link}) w->hide();
    } else {
        // A new row starts as row 0 is now: the same boxes shown, the same ticks.
        const std::pair<QWidget*, QWidget*> pairs[] = {
            {num, lblFitNum[0]},     {name, lblFitData[0]},    {speed, lblRunSpeed[0]},   {lambda, lblLambda[0]},
            {offset, txtOffset[0]},  {chkOff, chkOffset[0]},   {ref, txtRefConc[0]},      {chkRef, chkRefC[0]},
            {ref2, txtRefConc2[0]},  {chkRef2, chkRefC2[0]},   {ext, txtExtCoeff[0]},     {ext2, txtExtCoeff2[0]},
            {rmen, txtRmen[0]},      {rbase, txtRbase[0]},     {aload, txtALoad[0]},      {bload, txtBLoad[0]}};
        for (const auto& [w, first] : pairs) w->setVisible(!first->isHidden());
        link->setVisible(gHeteroModel);
        chkOff->setCheckState(chkOffset[0]->checkState());
        chkRef->setCheckState(chkRefC[0]->checkState());
        chkRef2->setCheckState(chkRefC2[0]->checkState());
    }

    auto rowOf = [this](const std::vector<QLineEdit*>& vec, QObject* o) {
        for (size_t k = 0; k < vec.size(); ++k)
            if (vec[k] == o) return static_cast<int>(k);
        return -1;
    };
    RegisterEntry(speed, [=, this] { return CheckRunSpeed(rowOf(lblRunSpeed, speed)); });
    for (auto* vec : {&txtOffset, &txtRefConc, &txtRefConc2, &txtExtCoeff, &txtExtCoeff2, &txtRmen, &txtRbase,
                      &txtALoad, &txtBLoad}) {
        QLineEdit* box = vec->back();
        RegisterEntry(box, [=, this] { return CheckRowValue(*vec, rowOf(*vec, box)); });
    }
    for (QCheckBox* c : {chkOff, chkRef, chkRef2}) c->installEventFilter(this);
    num->installEventFilter(this);
    link->installEventFilter(this);
}

void frmData::ClearFitRows()
{
    while (lblFitNum.size() > 1) {
        const size_t r = lblFitNum.size() - 1;
        std::vector<QWidget*> row = {lblFitNum[r],   lblFitData[r],   lblRunSpeed[r], lblLambda[r],  txtOffset[r],
                                     chkOffset[r],   txtRefConc[r],   chkRefC[r],     txtRefConc2[r], chkRefC2[r],
                                     txtExtCoeff[r], txtExtCoeff2[r], txtRmen[r],     txtRbase[r],   txtALoad[r],
                                     txtBLoad[r],    txtLinkTo[r]};
        for (QWidget* w : row) {
            entryChecks_.erase(w);
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        lblFitNum.pop_back();
        lblFitData.pop_back();
        lblRunSpeed.pop_back();
        lblLambda.pop_back();
        txtOffset.pop_back();
        chkOffset.pop_back();
        txtRefConc.pop_back();
        chkRefC.pop_back();
        txtRefConc2.pop_back();
        chkRefC2.pop_back();
        txtExtCoeff.pop_back();
        txtExtCoeff2.pop_back();
        txtRmen.pop_back();
        txtRbase.pop_back();
        txtALoad.pop_back();
        txtBLoad.pop_back();
        txtLinkTo.pop_back();
    }
}

void frmData::FillFitRow(int r)
{
    DataSetRecord& d = gDataSets(gFitSetIndex(r));
    SetRowNumber(lblFitNum[r], QString::number(r + 1));
    lblFitNum[r]->setToolTip("");
    lblFitNum[r]->setFrameShape(QFrame::NoFrame);
    lblFitData[r]->setText(Q(FitRowNameText(d.FileName.trimmed())));
    lblRunSpeed[r]->setText(Q(Format(d.RunSpeed, "#####")));
    lblLambda[r]->setText(QString::number(d.Wavelength));
    txtOffset[r]->setText(Q(FormatForDisplay(d.Offset)));
    txtRefConc[r]->setText(Q(FormatForDisplay(d.RefConc)));
    txtRefConc2[r]->setText(Q(FormatForDisplay(d.RefConc2)));
    txtExtCoeff[r]->setText(Q(FormatForDisplay(d.ExtCoeff)));
    txtExtCoeff2[r]->setText(Q(FormatForDisplay(d.ExtCoeff2)));
    txtRmen[r]->setText(Q(FormatForDisplay(d.Rmen)));
    txtRbase[r]->setText(Q(FormatForDisplay(d.Rbase)));
    txtALoad[r]->setText(Q(FormatForDisplay(d.ALoad)));
    txtBLoad[r]->setText(Q(FormatForDisplay(d.BLoad)));
    txtLinkTo[r]->setText(QString::number(r + 1));
}

// "Setup Fit": the chosen model's panel, the fit selection, one row per fit set.
void frmData::cmdSetFit_Click()
{
    if (FitBusy()) return;
    UnloadRefConcTool();  // its row is about to be another set's, or none
    ClearFitRows();
    lblUseModel->setText(cmbModel->currentText());
    lblUseModel->adjustSize();
    lblUseModel->move((dataTab->width() - lblUseModel->width()) / 2, lblUseModel->y());
    ClearFitSelection();
    SetupModelPanel(cmbModel->currentIndex());
    if (!SetupFitSelection()) return;

    const std::string temperature = kv::TemperatureText(gDataSets(gFitSetIndex(0)).Temperature);
    lblDegC->setText(Q(temperature));
    tempInForce_ = Val(temperature);
    for (int r = 0; r < gNumSets; ++r) {
        if (r > 0) AddFitRow();
        FillFitRow(r);
    }
    if (gNumSets == 1) lblLinkTo->hide();
    SyncLinkItems();
    LayoutFitRows();
    SetResultCommandsEnabled(false);
    dataTab->setTabEnabled(tab::FitControl, true);
    dataTab->setCurrentIndex(tab::FitControl);
    // The warning is about the nonideality term's units.
    if (ModelHas(cmbModel->currentIndex(), ModelGlobal::VirialC) && gShowNIWarning) ShowNIWarning(this);
}

// Which rows and columns the model shows, and the captions that go with it.
void frmData::SetupModelPanel(int model)
{
    if (chkConstrainKratios->checkState() == Qt::Checked) {
        chkConstrainKratios->setCheckState(Qt::Unchecked);
        Row(ModelGlobal::LnK2).box->setCheckState(Qt::Checked);
        Row(ModelGlobal::LnK3).box->setCheckState(Qt::Checked);
    }
    const bool wasTwoComponent = gHeteroModel;
    ApplyModelChoice(model);
    if (!wasTwoComponent) chkCalcConcs->setCheckState(Qt::Unchecked);
    if (!IsModel(model)) return;

    const bool two = IsTwoComponentModel(model);
    if (two) {
        Row(ModelGlobal::MWB).label->setText(gUseBuoyantMW ? "Buoy. MW-A" : "MW-A");
        Row(ModelGlobal::MWB2).label->setText(gUseBuoyantMW ? "Buoy. MW-B" : "MW-B");
    } else {
        Row(ModelGlobal::MWB).label->setText(gUseBuoyantMW ? "Buoy. MW" : "MW");
    }
    auto showRow = [](std::initializer_list<QWidget*> row, bool on) {
        for (QWidget* w : row) w->setVisible(on);
    };
    auto has = [model](ModelGlobal g) { return ModelHas(model, g); };
    // The molar mass of A is every model's first parameter.
    for (int g = 0; g < kModelGlobalCount; ++g) {
        const auto which = static_cast<ModelGlobal>(g);
        const GlobalRow& row = Row(which);
        showRow({row.label, row.entry, row.box}, which == ModelGlobal::MWB || has(which));
    }
    const char* kRatios = ModelRowOf(model).kRatioCaption;
    showRow({lblConstrainKratios, chkConstrainKratios}, kRatios != nullptr);
    if (kRatios) lblConstrainKratios->setText(kRatios);

    if (two) {
        if (!gHideMCTolMenu) {
            showRow({lblUseMC, chkUseMC}, true);
            showRow({lblCalcConcs, chkCalcConcs}, false);
        }
        chkUseMC->setCheckState(Qt::Unchecked);
        showRow({txtALoad[0], txtBLoad[0], lblRmen, lblRbase}, false);
        lblRmen->setText("[A]load");
        lblRbase->setText("[B]load");
    } else {
        showRow({lblUseMC, chkUseMC}, false);
        showRow({lblCalcConcs, chkCalcConcs}, true);
        showRow({txtALoad[0], txtBLoad[0]}, false);
    }

    if (gKFormat >= 0 && gKFormat <= 2) {
        const char* const prefix[] = {"Ln", "Log", ""};
        const std::string pre = prefix[gKFormat];
        Row(ModelGlobal::LnK1).label->setText(Q(pre + KName(model, ModelGlobal::LnK1, "K1")));
        if (has(ModelGlobal::LnK2)) Row(ModelGlobal::LnK2).label->setText(Q(pre + KName(model, ModelGlobal::LnK2, "K2")));
        if (has(ModelGlobal::LnK3)) Row(ModelGlobal::LnK3).label->setText(Q(pre + KName(model, ModelGlobal::LnK3, "K3")));
    }

    lblRef->setText(two ? "Ref.Conc.A" : "Ref.Conc.");
    lblRefB->setVisible(two);
    lblExtA->setText(two ? "Ext.Coef.A" : "Ext.Coef.");
    lblExtB->setVisible(two);
    showRow({txtRefConc2[0], chkRefC2[0], txtExtCoeff2[0]}, two);
    const bool radii = ModelFlag(model, &ModelRow::radii);
    if (!two) {
        showRow({lblRmen, lblRbase}, radii);
        if (radii) {
            lblRmen->setText("R[men.]");
            lblRbase->setText("R[base]");
        }
    }
    showRow({txtRmen[0], txtRbase[0]}, radii);
    lblLinkTo->setVisible(two);
    txtLinkTo[0]->hide();
}

void frmData::cmdFitMe_Click()
{
    if (RefusedWhileBusy()) return;
    kv::cmdFitMe_Click();
}

void frmData::cmdCalcCI_Click()
{
    if (RefusedWhileBusy()) return;
    {
        FrmConfInterval dlg(this);
        dlg.exec();
    }
    // The results are in the log: it comes to the front with its end in
    // view when the dialog has gone.
    if (log_) ShowEndInFront(*log_);
}

void frmData::chkCalcConcs_Click()
{
    const bool on = chkCalcConcs->checkState() == Qt::Checked;
    SetCalcLoadConc(on);
    for (int k = 0; k < gNumSets && k < static_cast<int>(lblFitNum.size()); ++k) {
        lblFitNum[k]->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
        lblFitNum[k]->setToolTip(
            on ? "Use <Shift>LMB or <Ctrl>LMB to change cell geometry type for a single or multiple datasets" : "");
    }
}

void frmData::chkUseMC_Click()
{
    const bool on = chkUseMC->checkState() == Qt::Checked;
    SetUseMassCons(on);
    for (int k = 0; k < gNumSets && k < static_cast<int>(lblFitNum.size()); ++k) {
        txtALoad[k]->setVisible(on);
        txtBLoad[k]->setVisible(on);
        lblFitNum[k]->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
        lblFitNum[k]->setToolTip(
            on ? "Use <Shift>LMB or <Ctrl>LMB to change cell geometry type for a single or multiple datasets" : "");
    }
    lblRmen->setVisible(on);
    lblRbase->setVisible(on);
}

// K2 and K3 held as ratios to K1 (ticked) or as constants again (unticked),
// converted from the numbers the boxes show.
void frmData::chkConstrainKratios_Click()
{
    const bool on = chkConstrainKratios->checkState() == Qt::Checked;
    SetConstrainKRatios(on);
    const std::string k1Text = S(Row(ModelGlobal::LnK1).entry->text());
    struct KRow {
        ModelGlobal which;
        const char* ratioCaption;
        const char* name;
    };
    const KRow rows[] = {{ModelGlobal::LnK2, "K2/K1", "K2"}, {ModelGlobal::LnK3, "K3/K1", "K3"}};
    const int format = gKFormat;
    for (const KRow& k : rows) {
        GlobalRow& row = Row(k.which);
        if (on) {
            row.label->setText(k.ratioCaption);
            row.box->setCheckState(Qt::PartiallyChecked);
        } else {
            row.box->setCheckState(Row(ModelGlobal::LnK1).box->checkState());
        }
        const std::optional<std::string> shown = ConvertKRatio(k.which, on, S(row.entry->text()), k1Text);
        if (!shown) continue;
        if (!on) {
            const char* const prefix[] = {"Ln", "Log", ""};
            row.label->setText(Q(std::string(prefix[format]) + k.name));
        }
        row.entry->setText(Q(*shown));
    }
}

// Right click on a row's link box: link its reference concentrations to
// another row, or back to its own.
void frmData::txtLinkTo_MouseDown(int r, int button)
{
    if (button != 2 || r < 0 || r >= gNumSets || FitBusy()) return;
    txtLinkTo[r]->selectAll();
    const std::optional<std::vector<bool>> offered = BeginLink(r);
    if (!offered) return;
    std::vector<PopupItem> items;
    std::vector<std::function<void()>> commands;
    for (std::size_t i = 0; i < offered->size(); ++i) {
        items.push_back({std::to_string(i + 1), (*offered)[i]});
        commands.push_back([this, i] { mnuLinkToSet_Click(static_cast<int>(i)); });
    }
    SyncLinkItems();
    Popup("mnuLinkTo", items, commands);
    EndLink(r, static_cast<int>(Val(S(txtLinkTo[r]->text()))) - 1);
    const bool own = gLinkTo(r) == r;
    txtRefConc[r]->setVisible(own);
    chkRefC[r]->setVisible(own);
    // The B boxes come back only where the model shows them.
    txtRefConc2[r]->setVisible(own && gHeteroModel);
    chkRefC2[r]->setVisible(own && gHeteroModel);
}

void frmData::mnuLinkToSet_Click(int index)
{
    if (FitBusy()) return;
    const int row = LinkingRow();
    if (row >= 0 && row < static_cast<int>(txtLinkTo.size())) txtLinkTo[row]->setText(QString::number(index + 1));
}

// The link popup of the main window holds one item per fit row.
void frmData::SyncLinkItems()
{
    std::vector<std::string> captions;
    for (int i = 0; i < std::max(1, gNumSets); ++i) captions.push_back(std::to_string(i + 1));
    SyncMenuArray("mnuLinkTo", "mnuLinkToSet", captions, [this](int k) { mnuLinkToSet_Click(k); });
}

// Shift or Ctrl + left click on a row number: the cell geometry of this row
// (Shift) or of this and every later row (Ctrl).
void frmData::lblFitNum_MouseDown(int r, int button, int shift)
{
    if (button != 1 || !CellGeometryChoosable() || (shift != 1 && shift != 2) || FitBusy()) return;
    if (r < 0 || r >= gNumSets) return;
    // The menu opens with the row's geometry checked; closed without a choice
    // it leaves that geometry.
    SetCellGeometry(r, Popup("mnuOptionCellGeom", CellGeometryItems(r), {}), shift == 2);
}

void frmData::KLabel_MouseDown(int button, int shift)
{
    if (button != 1 || shift != 2) return;
    // The main window's items also move its Options check marks and rewrite
    // an open simulation window.
    Popup("mnuKDisplay", {{"Display ln(K)s"}, {"Display Log10(K)s"}, {"Display K"}},
          {[this] { SetKFormat(0); }, [this] { SetKFormat(1); }, [this] { SetKFormat(2); }});
}

void frmData::MWLabel_MouseDown(int button, int shift)
{
    if (button != 1 || shift != 2) return;
    Popup("mnuMWDisplay", {{"Display MW"}, {"Display Buoyant MW"}},
          {[this] { SetUseBuoyantMW(false); }, [this] { SetUseBuoyantMW(true); }});
}

void frmData::SetKFormat(int format)
{
    SetKFormatOption(format);
    const int model = cmbModel->currentIndex();
    if (format < 0 || format > 2) return;
    const char* const prefix[] = {"Ln", "Log", ""};
    const std::string pre = prefix[format];
    const auto texts = GlobalDisplayTexts();
    auto text = [&texts](ModelGlobal g) { return Q(texts[static_cast<std::size_t>(g)]); };
    Row(ModelGlobal::LnK1).label->setText(Q(pre + KName(model, ModelGlobal::LnK1, "K1")));
    Row(ModelGlobal::LnK1).entry->setText(text(ModelGlobal::LnK1));
    if (!gConstrainKRatios) {
        Row(ModelGlobal::LnK2).label->setText(Q(pre + KName(model, ModelGlobal::LnK2, "K2")));
        Row(ModelGlobal::LnK3).label->setText(Q(pre + KName(model, ModelGlobal::LnK3, "K3")));
        Row(ModelGlobal::LnK2).entry->setText(text(ModelGlobal::LnK2));
        Row(ModelGlobal::LnK3).entry->setText(text(ModelGlobal::LnK3));
    }
}

void frmData::SetUseBuoyantMW(bool buoyant)
{
    SetBuoyantMWOption(buoyant);
    const bool two = gHeteroModel;
    Row(ModelGlobal::MWB).label->setText(buoyant ? (two ? "Buoy. MW-A" : "Buoy. MW") : (two ? "MW-A" : "MW"));
    Row(ModelGlobal::MWB2).label->setText(buoyant ? "Buoy. MW-B" : "MW-B");
    const auto texts = GlobalDisplayTexts();
    Row(ModelGlobal::MWB).entry->setText(Q(texts[static_cast<std::size_t>(ModelGlobal::MWB)]));
    Row(ModelGlobal::MWB2).entry->setText(Q(texts[static_cast<std::size_t>(ModelGlobal::MWB2)]));
}

void frmData::RowBox_MouseUp(std::vector<QCheckBox*>& boxes, int row, int button, int shift)
{
    if (button != 1 || shift != 2 || row < 0) return;
    const Qt::CheckState v = boxes[row]->checkState() == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    const int last = std::min<int>(gNumSets, static_cast<int>(boxes.size())) - 1;
    for (int k = row; k <= last; ++k) boxes[k]->setCheckState(v);
}

// ---------------------------------------------------------------- layout

void frmData::LayoutFitRows()
{
    tabVScroll2->setValue(0);
    tabVScroll2_Change();
    const int n = gNumSets;
    const int frameTw = HeightTw(tabFrame2);
    const int bottom = kFirstFitRow + kPitch * n;
    if (n >= 1 && frameTw < bottom) {
        SetScrollRange(tabVScroll2, bottom - frameTw);
    } else {
        tabVScroll2->setEnabled(false);
        tabVScroll2->hide();
    }
    fitRowsLaidOut_ = true;
}

void frmData::tabVScroll2_Change()
{
    const int v = ValueTw(tabVScroll2);
    Shape1->hide();
    PlaceGlobalRows(v);
    const int n = std::min<int>(std::max<int>(gNumSets, 1), static_cast<int>(lblFitNum.size()));
    for (int i = 0; i < n; ++i) {
        const int t = kFirstFitRow + kPitch * i - v;
        for (QWidget* w : std::initializer_list<QWidget*>{lblFitData[i], lblFitNum[i], lblRunSpeed[i], lblLambda[i],
                                                          chkOffset[i], chkRefC[i], chkRefC2[i]})
            SetTop(w, t);
        for (QWidget* w : std::initializer_list<QWidget*>{txtOffset[i], txtRefConc[i], txtRefConc2[i], txtExtCoeff[i],
                                                          txtExtCoeff2[i], txtRmen[i], txtRbase[i], txtALoad[i],
                                                          txtBLoad[i], txtLinkTo[i]})
            SetTop(w, t - 30);
    }
}

// The three lines of global rows, each label at its line's top, its entry
// box 30 twips higher and its fix/float box 30 lower, with the option boxes,
// the temperature and the buttons beside them.
void frmData::PlaceGlobalRows(int v)
{
    for (int g = 0; g < kModelGlobalCount; ++g) {
        const GlobalRow& row = globalRows[static_cast<std::size_t>(g)];
        const int top = GlobalLineTop(kGlobalRows[g].line, v);
        SetTop(row.label, top);
        SetTop(row.entry, top - 30);
        SetTop(row.box, top + 30);
    }
    const int a = GlobalLineTop(1, v), c = GlobalLineTop(3, v);
    SetTop(lblConstrainKratios, a);
    SetTop(chkConstrainKratios, a + 30);
    for (QWidget* w : std::initializer_list<QWidget*>{lblTemp, lblUseMC, lblCalcConcs}) SetTop(w, c);
    SetTop(lblDegC, c - 30);
    for (QWidget* w : std::initializer_list<QWidget*>{chkUseMC, chkCalcConcs}) SetTop(w, c + 30);
    SetTop(cmdFitMe, 60 - v);
    SetTop(cmdCalcCI, 360 - v);
    SetTop(cmdPreviewFit, 960 - v);
    SetTop(cmdShowCCCs, 660 - v);
    SetTop(Line2, 1350 - v - 15);
    for (QWidget* w : std::initializer_list<QWidget*>{lblDataSet, lblSpeed, lblWavelength, lblBaseline, lblRef,
                                                      lblExtA, lblRefB, lblExtB, lblRmen, lblRbase, lblLinkTo})
        SetTop(w, 1470 - v);
}

// ---------------------------------------------------------------- entries

void frmData::RegisterEntry(QLineEdit* box, std::function<bool()> check)
{
    entryChecks_[box] = std::move(check);
    box->installEventFilter(this);
}

bool frmData::ValidateEntry(QLineEdit* box)
{
    if (FitBusy()) return false;  // read-only meanwhile: nothing typed to take
    auto it = entryChecks_.find(box);
    if (it == entryChecks_.end()) return false;
    return it->second();
}

bool frmData::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2 : 4;
        const int shift = ShiftState(me->modifiers());
        for (size_t r = 0; r < txtLinkTo.size(); ++r)
            if (txtLinkTo[r] == watched && button == 2) {
                txtLinkTo_MouseDown(static_cast<int>(r), button);
                return true;  // the link popup instead of the box's own menu
            }
        for (size_t r = 0; r < lblFitNum.size(); ++r)
            if (lblFitNum[r] == watched) lblFitNum_MouseDown(static_cast<int>(r), button, shift);
        const auto isLabel = [this, watched](ModelGlobal g) { return Row(g).label == watched; };
        if (isLabel(ModelGlobal::LnK1) || isLabel(ModelGlobal::LnK2) || isLabel(ModelGlobal::LnK3))
            KLabel_MouseDown(button, shift);
        if (isLabel(ModelGlobal::MWB) || isLabel(ModelGlobal::MWB2)) MWLabel_MouseDown(button, shift);
    }
    // A double click on a reference-concentration box opens the graphical tool.
    if (type == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        for (const auto* vec : {&txtRefConc, &txtRefConc2})
            for (size_t r = 0; r < vec->size(); ++r)
                if ((*vec)[r] == watched) {
                    OpenRefConcTool(static_cast<int>(r), this);
                    return true;
                }
    if (type == QEvent::ContextMenu)
        for (QLineEdit* l : txtLinkTo)
            if (l == watched) return true;
    if (auto* box = qobject_cast<QLineEdit*>(watched); box && entryChecks_.count(box)) {
        if (type == QEvent::FocusIn) {
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        } else if (type == QEvent::FocusOut) {
            auto* fe = static_cast<QFocusEvent*>(event);
            // Leaving the window altogether is no move to another control.
            if (fe->reason() != Qt::ActiveWindowFocusReason && fe->reason() != Qt::PopupFocusReason &&
                ValidateEntry(box))
                QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
        } else if (type == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && ShiftState(me->modifiers()) == 2) {
                for (auto* vec : {&txtOffset, &txtRefConc, &txtRefConc2, &txtExtCoeff, &txtExtCoeff2, &txtALoad,
                                  &txtBLoad})
                    for (size_t r = 0; r < vec->size(); ++r)
                        if ((*vec)[r] == box) FillDown(*vec, static_cast<int>(r));
            }
        }
        return false;
    }
    if (auto* c = qobject_cast<QCheckBox*>(watched)) {
        if (type == QEvent::FocusIn && c->parentWidget() == tabFrame2) {
            Shape1->setGeometry(c->x() - 2, c->y() - 1, c->width() + 4, c->height() + 2);
            Shape1->show();
            Shape1->raise();
        } else if (type == QEvent::FocusOut) {
            Shape1->hide();
        } else if (type == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2 : 4;
            const int shift = ShiftState(me->modifiers());
            // The box toggles as it handles the release: fill down once it has.
            QTimer::singleShot(0, this, [this, c, button, shift] {
                for (auto* vec : {&chkOffset, &chkRefC, &chkRefC2})
                    for (size_t r = 0; r < vec->size(); ++r)
                        if ((*vec)[r] == c) RowBox_MouseUp(*vec, static_cast<int>(r), button, shift);
                for (size_t r = 0; r < chkUseData.size(); ++r)
                    if (chkUseData[r] == c) chkUseData_MouseUp(static_cast<int>(r), button, shift);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The presenter's name of a per-set box of the fit rows.
RowEntry EntryOf(const frmData& w, const std::vector<QLineEdit*>& boxes)
{
    if (&boxes == &w.txtRefConc) return RowEntry::RefConc;
    if (&boxes == &w.txtRefConc2) return RowEntry::RefConc2;
    if (&boxes == &w.txtExtCoeff) return RowEntry::ExtCoeff;
    if (&boxes == &w.txtExtCoeff2) return RowEntry::ExtCoeff2;
    if (&boxes == &w.txtALoad) return RowEntry::ALoad;
    if (&boxes == &w.txtBLoad) return RowEntry::BLoad;
    if (&boxes == &w.txtRmen) return RowEntry::Rmen;
    if (&boxes == &w.txtRbase) return RowEntry::Rbase;
    return RowEntry::Offset;
}

// Shows what an entry left to show; true when it was refused.
bool Shown(QLineEdit* box, const EntryResult& r)
{
    if (r.shown) box->setText(Q(*r.shown));
    return r.refused;
}

}  // namespace

bool frmData::CheckRowValue(std::vector<QLineEdit*>& boxes, int r)
{
    if (r < 0 || r >= static_cast<int>(boxes.size())) return false;
    return Shown(boxes[r], EnterRowValue(EntryOf(*this, boxes), r, S(boxes[r]->text())));
}

// Ctrl+left click on a row box: its value, checked, into this row and every later one.
void frmData::FillDown(std::vector<QLineEdit*>& boxes, int r)
{
    if (FitBusy() || CheckRowValue(boxes, r)) return;
    const QString shown = boxes[r]->text();
    const int last = std::min<int>(gNumSets, static_cast<int>(boxes.size())) - 1;
    FillDownRowValue(EntryOf(*this, boxes), r, last);
    for (int k = r; k <= last; ++k) boxes[k]->setText(shown);
}

bool frmData::CheckRunSpeed(int r)
{
    if (r < 0 || r >= static_cast<int>(lblRunSpeed.size())) return false;
    return Shown(lblRunSpeed[r], EnterRunSpeed(r, S(lblRunSpeed[r]->text())));
}

std::string frmData::ShownTemperature() const
{
    return S(QString::number(tempInForce_, 'g', 15));
}

bool frmData::CheckTemperature()
{
    const std::optional<double> inForce = EnterTemperature(S(lblDegC->text()));
    if (inForce) tempInForce_ = *inForce;
    lblDegC->setText(Q(ShownTemperature()));
    return !inForce;
}

bool frmData::CheckGlobal(ModelGlobal which)
{
    QLineEdit* box = Row(which).entry;
    const bool constrained = chkConstrainKratios->checkState() == Qt::Checked;
    return Shown(box, EnterGlobal(which, S(box->text()), constrained));
}

// ---------------------------------------------------------------- FitWindowServices

int frmData::ModelIndex()
{
    return cmbModel->currentIndex();
}

std::string frmData::TemperatureText()
{
    return S(lblDegC->text());
}

int frmData::RowBoxValue(RowBox box, int row)
{
    const auto& vec = box == RowBox::Offset ? chkOffset : box == RowBox::RefC ? chkRefC : chkRefC2;
    return BoxValue(vec.at(row));
}

int frmData::GlobalBoxValue(GlobalBox box)
{
    return BoxValue(Row(box).box);
}

bool frmData::UseDataTicked(int dataSet)
{
    return dataSet >= 0 && dataSet < DataRowCount() && chkUseData[dataSet]->isChecked();
}

void frmData::SetGlobalText(GlobalText box, const std::string& text)
{
    globalRows[static_cast<std::size_t>(box)].entry->setText(Q(text));
}

void frmData::SetRowTexts(int row, const std::string& offset, const std::string& refConc, const std::string& refConc2)
{
    txtOffset.at(row)->setText(Q(offset));
    txtRefConc.at(row)->setText(Q(refConc));
    txtRefConc2.at(row)->setText(Q(refConc2));
}

void frmData::SetResultCommandsEnabled(bool enabled)
{
    cmdCalcCI->setEnabled(enabled);
    cmdShowCCCs->setEnabled(enabled);
    if (!enabled && onFitResultWithdrawn) onFitResultWithdrawn();
}


}  // namespace kv
