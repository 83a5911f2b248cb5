#include "fitwindows/frm_conf_interval.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>
#include <vector>

#include "core/dialogs.h"
#include "core/fixed_text.h"
#include "core/format.h"
#include "core/qt/text.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "fit/last_fit.h"
#include "fitwindows/window_placement.h"
#include "platform/help/help_contexts.h"

namespace kv {

namespace {

// Help topic of the dialog and its controls.

// The designed rows, top to bottom: object names and designed texts.
struct DesignedRow {
    const char* nameLabel;
    const char* caption;
    const char* valueLabel;
    const char* valueText;
};
constexpr std::array<DesignedRow, kConfRowCount> kDesignedRows{{
    {"lblMWBname", " Buoyant MW ", "lblMWBval", "+0.000E+00 "},
    {"lblVirialname", " B*M, Virial Coef. ", "lblVirialval", "+0.000E+00 "},
    {"lblN1name", " N1", "lblN1val", "00.00 "},
    {"lblLnK1name", " LnK1", "lblLnK1val", "+0.000E+00 "},
    {"lblN2name", " N2", "lblN2val", "00.00 "},
    {"lblLnK2name", " LnK2", "lblLnK2val", "+0.000E+00 "},
    {"lblLnK3name", " LnK3", "lblLnK3val", "+0.000E+00 "},
    {"lblAlphaname", " Alpha", "lblAlphaval", "0.000 "},
}};

// The rows model `model` shows, one per global parameter (none for a number
// that is no model).
std::vector<ModelCiRow> ModelRows(int model)
{
    if (!IsModel(model)) return {};
    const ModelRow& row = ModelRowOf(model);
    return {row.ciRows.begin(), row.ciRows.begin() + static_cast<std::ptrdiff_t>(row.paramCount)};
}

// Designed geometry (twips).
constexpr int kRowTop0 = 300;     // top of row 0 inside frameCI1
constexpr int kRowPitch = 330;    // designed distance between row tops
constexpr int kRowHeight = 285;

// A user level: a number as a whole, 50 < level < 100.
std::optional<double> AcceptableLevel(const std::string& text)
{
    const std::optional<double> value = ToNumber(text);
    if (value && *value > 50.0 && *value < 100.0) return value;
    return std::nullopt;
}

QString LevelText(double percent) { return Q(Format(percent, "00.00").c_str()); }

}  // namespace

FrmConfInterval::FrmConfInterval(QWidget* parent) : QDialog(parent)
{
    BuildControls();
    Form_Load();
}

void FrmConfInterval::BuildControls()
{
    setObjectName("frmConfInterval");
    setWindowTitle(kConfidenceTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Tw(9600), Tw(3780));

    const std::array<std::pair<const char*, int>, 3> headers{{
        {" Parameter ", 240}, {" Value ", 2400}, {" [calculate] ", 3600}}};
    for (const auto& [text, left] : headers) {
        auto* header = new QLabel(text, this);
        Place(header, left, 120, 1400, 240);
    }

    frameCI1 = new QGroupBox(this);
    frameCI1->setObjectName("frameCI1");
    Place(frameCI1, 120, 360, 4680, 3000);
    for (int i = 0; i < kConfRowCount; ++i) {
        const DesignedRow& d = kDesignedRows[static_cast<std::size_t>(i)];
        const int top = kRowTop0 + kRowPitch * i;
        nameLabels[i] = new QLabel(d.caption, frameCI1);
        nameLabels[i]->setObjectName(d.nameLabel);
        Place(nameLabels[i], 120, top, 2160, kRowHeight);
        valueLabels[i] = new QLabel(d.valueText, frameCI1);
        valueLabels[i]->setObjectName(d.valueLabel);
        valueLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Place(valueLabels[i], 2280, top, 1440, kRowHeight);
        chkParam[i] = new QCheckBox(frameCI1);
        chkParam[i]->setObjectName(QString("chkParam_%1").arg(i));
        Place(chkParam[i], 3960, top, 300, kRowHeight);
    }

    frameCI2 = new QGroupBox(" Confidence Interval ", this);
    frameCI2->setObjectName("frameCI2");
    Place(frameCI2, 4920, 120, 4560, 3240);
    cmbFStat = new QComboBox(frameCI2);
    cmbFStat->setObjectName("cmbFStat");
    cmbFStat->addItems({"1 SD", "2 SD", "UserDefined!"});
    Place(cmbFStat, 240, 360, 1560, 315);
    txtConfPercent = new QLineEdit("68.27", frameCI2);
    txtConfPercent->setObjectName("txtConfPercent");
    Place(txtConfPercent, 2040, 360, 900, 315);
    txtPercent = new QLineEdit("%", frameCI2);
    txtPercent->setObjectName("txtPercent");
    txtPercent->setReadOnly(true);
    txtPercent->setFocusPolicy(Qt::NoFocus);
    Place(txtPercent, 2940, 360, 300, 315);

    Frame1 = new QGroupBox("Variance Ratio Method", frameCI2);
    Frame1->setObjectName("Frame1");
    Place(Frame1, 120, 840, 4320, 1200);
    optVRmethod[0] = new QRadioButton("F(NDF,NDF,1-Prob)", Frame1);
    optVRmethod[1] = new QRadioButton("1 + (Nparm/NDF)*F(Nparm,NDF,1-P)", Frame1);
    for (int i = 0; i < 2; ++i) {
        optVRmethod[i]->setObjectName(QString("optVRmethod_%1").arg(i));
        Place(optVRmethod[i], 120, 330 + 400 * i, 4080, 315);
    }
    optVRmethod[0]->setChecked(true);

    cmdCalcCI = new QPushButton("Calculate", frameCI2);
    cmdCalcCI->setObjectName("cmdCalcCI");
    Place(cmdCalcCI, 1500, 2400, 1560, 420);

    help::SetContext(this, help::kConfidence);

    connect(cmbFStat, &QComboBox::activated, this, [this] { cmbFStat_Click(); });
    connect(txtConfPercent, &QLineEdit::textEdited, this, [this] { percentCheck_ = PercentCheck::Unchecked; });
    connect(cmdCalcCI, &QPushButton::clicked, this, [this] { cmdCalcCI_Click(); });
    txtConfPercent->installEventFilter(this);
}

void FrmConfInterval::Form_Load()
{
    // Row pitch: the designed distance between the first two rows.
    const int pitch = nameLabels[1]->y() - nameLabels[0]->y();
    const int top0 = nameLabels[0]->y();

    cmbFStat->setCurrentIndex(1);
    txtConfPercent->setText(LevelText(gConfLevels(1)));
    txtConfPercent->setEnabled(false);

    // The last fit: its model (not whatever the model list shows now), its
    // fitted values and which of them it held, whatever the boxes show now.
    static const FitResult kNoFit;
    const LastFit* last = TheLastFit();
    const FitResult& fit = last ? last->fit : kNoFit;
    const int model = last ? fit.problem.model : -1;
    const std::vector<ModelCiRow> rows = ModelRows(model);
    const long b = static_cast<long>(fit.problem.numSets) * fit.problem.parPerSet;
    const Array<double>& a = fit.a;
    const Array<int>& ia = fit.problem.ia;

    std::array<bool, kConfRowCount> used{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ModelCiRow& row = rows[i];
        QLabel* name = nameLabels[static_cast<std::size_t>(row.designed)];
        QLabel* value = valueLabels[static_cast<std::size_t>(row.designed)];
        used[static_cast<std::size_t>(row.designed)] = true;
        if (row.caption) name->setText(row.caption);
        m_ParamNames[i] = row.reportName ? row.reportName : Trim(name->text().toStdString());
        const int top = top0 + static_cast<int>(i) * pitch;
        name->move(name->x(), top);
        value->move(value->x(), top);
        const long element = b + 1 + static_cast<long>(i);
        const bool inVector = element >= a.lbound() && element <= a.ubound();
        value->setText(inVector ? Q(FormatForDisplay(a(element)).c_str()) : QString());
        const bool heldInFit = !inVector || element > ia.ubound() || ia(element) == 0;
        chkParam[i]->setEnabled(!heldInFit);
        chkParam[i]->setChecked(false);
    }
    for (std::size_t i = 0; i < kConfRowCount; ++i) {
        if (!used[i]) {
            nameLabels[i]->hide();
            valueLabels[i]->hide();
        }
        if (i >= rows.size()) {
            chkParam[i]->hide();
            chkParam[i]->setChecked(false);
        }
    }
}

void FrmConfInterval::cmbFStat_Click()
{
    const int index = cmbFStat->currentIndex();
    if (index < 0 || index > 2) return;
    txtConfPercent->setText(LevelText(gConfLevels(index)));
    txtConfPercent->setEnabled(index == 2);
    percentCheck_ = PercentCheck::Accepted;
}

void FrmConfInterval::txtConfPercent_GotFocus() { txtConfPercent->selectAll(); }

bool FrmConfInterval::txtConfPercent_Validate()
{
    const std::string text = txtConfPercent->text().toStdString();
    const std::optional<double> value = ToNumber(text);
    if (!value) {
        dialogs().MsgBox(EntryRefusal("Illegal Value Entered", text), mb::OKOnly | mb::Exclamation, "Parameter Entry Error!");
        percentCheck_ = PercentCheck::Refused;
        return true;
    }
    if (AcceptableLevel(text)) {
        gConfLevels(2) = *value;
        txtConfPercent->setText(LevelText(*value));
        percentCheck_ = PercentCheck::Accepted;
        return false;
    }
    dialogs().MsgBox(EntryRefusal("Value must be 50 < P < 100 ", text), mb::OKOnly | mb::Exclamation, "Parameter Out of Range!");
    txtConfPercent->setText(LevelText(gConfLevels(2)));
    percentCheck_ = PercentCheck::Refused;
    return true;
}

bool FrmConfInterval::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtConfPercent) {
        if (event->type() == QEvent::FocusIn) {
            txtConfPercent_GotFocus();
        } else if (event->type() == QEvent::FocusOut && txtConfPercent->isEnabled() &&
                   percentCheck_ != PercentCheck::Accepted) {
            if (txtConfPercent_Validate()) txtConfPercent->setFocus();  // Cancel: the focus stays
        }
    }
    return QDialog::eventFilter(watched, event);
}

ConfidenceChoices FrmConfInterval::Choices() const
{
    ConfidenceChoices c;
    c.percent = Val(txtConfPercent->text().toStdString());
    c.sameDegreesRatio = optVRmethod[0]->isChecked();
    for (std::size_t i = 0; i < kConfRowCount; ++i) c.ticked[i] = chkParam[i]->isChecked();
    c.names = m_ParamNames;
    return c;
}

void FrmConfInterval::cmdCalcCI_Click()
{
    // The box's own check runs when the focus leaves it; a text it refused,
    // or one typed and never left (Enter) that it refuses now, is not
    // calculated with.
    if (txtConfPercent->isEnabled() && percentCheck_ != PercentCheck::Accepted) {
        const bool refusedAgain = percentCheck_ == PercentCheck::Refused &&
                                  !AcceptableLevel(txtConfPercent->text().toStdString());
        if (refusedAgain || txtConfPercent_Validate()) {
            txtConfPercent->setFocus();
            return;
        }
    }
    const ConfidenceChoices choices = Choices();
    // Nothing ticked: the window stays, for the user to tick what they want.
    if (const std::string why = NothingChosen(choices); !why.empty()) {
        dialogs().MsgBox(why, mb::OKOnly | mb::Exclamation, kConfidenceTitle);
        return;
    }
    hide();
    CalcConfidenceIntervals(choices);
    accept();
}

}  // namespace kv
