// The "Loaded Data" page: one row per loaded data set, its buttons, the
// scrolling of the list and the name entry.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include <cmath>

#include "core/common.h"
#include "core/dialogs.h"
#include "core/fixed_text.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "datapresenter/blank_commands.h"
#include "datapresenter/data_set_commands.h"
#include "datawindow/frm_data.h"
#include "datawindow/widgets.h"
#include "fit/fit_state.h"

namespace kv {

using namespace dw;

namespace {

constexpr int kPitch = 420;

// The name box takes at most 20 typed characters. A longer name as loaded
// (the record holds 32) stays in the box and may still be shortened: an edit
// may not make the name longer than 20 characters nor a longer name longer.
// (A validator would refuse a long name set by the program as well.)
class TypedNameLength final : public QObject {
public:
    explicit TypedNameLength(QLineEdit* box) : QObject(box)
    {
        // A user's edit is announced before the new text is: shown_ is the
        // text before the edit there.
        connect(box, &QLineEdit::textEdited, this, [this, box](const QString& typed) {
            if (typed.size() <= kTyped || typed.size() <= shown_.size()) return;
            const int cursor = box->cursorPosition() - static_cast<int>(typed.size() - shown_.size());
            box->setText(shown_);
            box->setCursorPosition(std::max(0, cursor));
        });
        // (The announcement of an edit taken back comes after the text put back.)
        connect(box, &QLineEdit::textChanged, this, [this, box](const QString& t) {
            if (t == box->text()) shown_ = t;
        });
    }

private:
    static constexpr int kTyped = 20;
    QString shown_;
};

// The style's close cross, faded when disabled: the style would grey it,
// and grey on a cross already dark looks the same as enabled.
QIcon UnloadIcon(const QStyle& style)
{
    const QIcon cross = style.standardIcon(QStyle::SP_DialogCloseButton);
    QIcon icon;
    for (const QSize& size : cross.availableSizes()) {
        const QPixmap normal = cross.pixmap(size);
        QPixmap faded(normal.size());
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon.isNull() ? cross : icon;
}

}  // namespace

void frmData::BuildLoadedPage()
{
    QWidget* p = pages[tab::LoadedData];
    lblUse4Fit = Make<QLabel>(p, "lblUse4Fit", 450, 450, 405, 195, QString("Fit?"));
    lblLoadedData = Make<QLabel>(p, "lblLoadedData", 1515, 450, 1605, 195, QString("Local Dataset Name"));
    lblModel = Make<QLabel>(p, "lblModel", 3930, 450, 555, 195, QString("Model"));
    for (QLabel* l : {lblUse4Fit, lblLoadedData, lblModel}) l->setAlignment(Qt::AlignCenter);
    cmbModel = Make<QComboBox>(p, "cmbModel", 4590, 390, 2415, 315);
    for (int m = 0; m < kModelCount; ++m) cmbModel->addItem(Q(gModelNames(m)));
    cmbModel->setCurrentIndex(0);
    tabFrame1 = Make<QWidget>(p, "tabFrame1", 240, 1050, 10665, 4455);

    tabVScroll1 = Make<QScrollBar>(tabFrame1, "tabVScroll1", 10665 - 255, 0, 255, 4455, Qt::Vertical);
    tabVScroll1->hide();
    connect(tabVScroll1, &QScrollBar::valueChanged, this, [this](int) { tabVScroll1_Change(); });

    AddDataRow();
    cmdSetFit = Make<QPushButton>(tabFrame1, "cmdSetFit", 5580, 0, 1155, 285, QString("Setup Fit"));
    cmdSetFit->setToolTip("Set up fitting parameters");
    cmdRemoveAllData = Make<QPushButton>(tabFrame1, "cmdRemoveAllData", 5580, 420, 1155, 285, QString("Unload All"));
    cmdRemoveAllData->setToolTip("Unload All Datasets");
    connect(cmdSetFit, &QPushButton::clicked, this, &frmData::cmdSetFit_Click);
    connect(cmdRemoveAllData, &QPushButton::clicked, this, &frmData::cmdRemoveAllData_Click);
}

void frmData::AddDataRow()
{
    const int i = DataRowCount();
    QWidget* f = tabFrame1;
    // The number reaches up to its check box: three digits fit.
    auto* num = Make<QLabel>(f, Member("lblDatasetNum", i), 0, 0, 345, 285, QString("1"));
    num->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* use = Make<QCheckBox>(f, Member("chkUseData", i), 360, 0, 255, 285);
    use->setToolTip("Fit this dataset?");
    auto* name = Make<QLineEdit>(f, Member("txtLoadData", i), 780, 0, 2685, 285, QString("lblFitData"));
    // Yellow while it takes a name; disabled, it looks so.
    name->setStyleSheet("QLineEdit { background-color: rgb(255, 255, 192); }"
                        " QLineEdit:disabled { background-color: palette(window); }");
    new TypedNameLength(name);
    auto* edit = Make<QPushButton>(f, Member("cmdEditData", i), 3570, 0, 495, 285, QString("Edit"));
    edit->setToolTip("Edit this dataset");
    edit->setStyleSheet(ColorCss(kEditButtonRed));
    auto* info = Make<QPushButton>(f, Member("cmdShowInfo", i), 4200, 0, 495, 285, QString("Info"));
    info->setToolTip("Display comment lines");
    auto* remove = Make<QPushButton>(f, Member("cmdRemoveData", i), 4800, 0, 255, 285);
    // One icon shared by every row: each fresh one holds its own pixmaps.
    if (unloadIcon_.isNull()) unloadIcon_ = UnloadIcon(*style());
    remove->setIcon(unloadIcon_);
    remove->setToolTip("Unload Dataset");
    remove->setStyleSheet("background-color: white;");
    auto* blank = Make<QPushButton>(f, Member("cmdBlankData", i), 5160, 0, 255, 285, QString("B"));
    blank->setToolTip("Subtract a Blank");
    QFont bold = blank->font();
    bold.setBold(true);
    blank->setFont(bold);

    lblDatasetNum.push_back(num);
    chkUseData.push_back(use);
    txtLoadData.push_back(name);
    cmdEditData.push_back(edit);
    cmdShowInfo.push_back(info);
    cmdRemoveData.push_back(remove);
    cmdBlankData.push_back(blank);
    if (i > 0)
        for (QWidget* w : std::initializer_list<QWidget*>{num, use, name, edit, info, remove, blank}) w->hide();

    // Handlers find their row by the control, since rows move when one is unloaded.
    auto rowOf = [this](auto& vec, QObject* o) {
        for (size_t k = 0; k < vec.size(); ++k)
            if (vec[k] == o) return static_cast<int>(k);
        return -1;
    };
    connect(edit, &QPushButton::clicked, this, [=, this] { cmdEditData_Click(rowOf(cmdEditData, edit)); });
    connect(info, &QPushButton::clicked, this, [=, this] { cmdShowInfo_Click(rowOf(cmdShowInfo, info)); });
    connect(remove, &QPushButton::clicked, this, [=, this] { cmdRemoveData_Click(rowOf(cmdRemoveData, remove)); });
    connect(blank, &QPushButton::clicked, this, [=, this] { cmdBlankData_Click(rowOf(cmdBlankData, blank)); });
    RegisterEntry(name, [=, this] { return txtLoadData_Validate(rowOf(txtLoadData, name)); });
    use->installEventFilter(this);
}

void frmData::setup_datapage()
{
    const int current = dataTab->currentIndex();
    const int n = gDataSetCount - 1;
    while (DataRowCount() <= n) AddDataRow();
    SetRow(DataRowFor(n));
    for (QWidget* w : std::initializer_list<QWidget*>{lblDatasetNum[n], chkUseData[n], txtLoadData[n], cmdEditData[n],
                                                      cmdShowInfo[n], cmdRemoveData[n], cmdBlankData[n]})
        w->show();
    LayoutDataRows();
    dataTab->setCurrentIndex(current);
    show();
    SetSaveMenusEnabled(true);
}

void frmData::SetRow(const DataRowView& row)
{
    const int i = row.index;
    while (DataRowCount() <= i) AddDataRow();
    SetRowNumber(lblDatasetNum[i], Q(row.number));
    chkUseData[i]->setChecked(row.useTicked);
    chkUseData[i]->setEnabled(row.useEnabled);
    txtLoadData[i]->setEnabled(true);
    txtLoadData[i]->setText(Q(row.name));
    cmdEditData[i]->setText(Q(row.editCaption));
    cmdEditData[i]->setToolTip(Q(row.editToolTip));
    cmdEditData[i]->setStyleSheet(ColorCss(row.editColor));
    cmdEditData[i]->setEnabled(true);
    cmdShowInfo[i]->setEnabled(true);
    cmdRemoveData[i]->setEnabled(true);
    cmdBlankData[i]->setEnabled(row.blankEnabled);
}

void frmData::SetRowName(int row, const std::string& name)
{
    txtLoadData.at(row)->setText(Q(name));
}

void frmData::RemoveRow(int row)
{
    if (row <= 0 || row >= DataRowCount()) return;  // row 0 is part of the design
    auto drop = [row](auto& vec) {
        auto* w = vec[row];
        vec.erase(vec.begin() + row);
        w->hide();
        w->setObjectName(QString());
        w->deleteLater();
    };
    placedRows_ = std::min(placedRows_, row);  // the rows after it move up
    entryChecks_.erase(txtLoadData[row]);
    drop(lblDatasetNum);
    drop(chkUseData);
    drop(txtLoadData);
    drop(cmdEditData);
    drop(cmdShowInfo);
    drop(cmdRemoveData);
    drop(cmdBlankData);
    // Keep the array indices in the names.
    for (int k = row; k < DataRowCount(); ++k) {
        lblDatasetNum[k]->setObjectName(Member("lblDatasetNum", k));
        chkUseData[k]->setObjectName(Member("chkUseData", k));
        txtLoadData[k]->setObjectName(Member("txtLoadData", k));
        cmdEditData[k]->setObjectName(Member("cmdEditData", k));
        cmdShowInfo[k]->setObjectName(Member("cmdShowInfo", k));
        cmdRemoveData[k]->setObjectName(Member("cmdRemoveData", k));
        cmdBlankData[k]->setObjectName(Member("cmdBlankData", k));
    }
}

bool frmData::UseBoxEnabled(int row)
{
    return chkUseData.at(row)->isEnabled();
}

void frmData::SetBlankButtonEnabled(int row, bool enabled)
{
    cmdBlankData.at(row)->setEnabled(enabled);
}

std::string frmData::EditButtonCaption(int row)
{
    return S(cmdEditData.at(row)->text());
}

void frmData::SetEditButtonColor(int row, std::int32_t color)
{
    cmdEditData.at(row)->setStyleSheet(ColorCss(color));
}

void frmData::LayoutDataRows()
{
    // Back to the top; rows already placed there keep their places, so adding
    // one row places one row (loading thousands of sets stays linear).
    tabVScroll1->setValue(0);
    PlaceDataRows(placedRows_);
    const int n = gDataSetCount;
    const int frameTw = HeightTw(tabFrame1);
    if (n >= 1 && frameTw < kPitch * n) {
        SetScrollRange(tabVScroll1, kPitch * n - frameTw);
    } else {
        tabVScroll1->setEnabled(false);
        tabVScroll1->hide();
    }
}

void frmData::tabVScroll1_Change()
{
    PlaceDataRows(0);
}

void frmData::PlaceDataRows(int from)
{
    const int v = ValueTw(tabVScroll1);
    const int n = std::min<int>(gDataSetCount, DataRowCount());
    for (int i = std::max(from, 0); i < n; ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{chkUseData[i], lblDatasetNum[i], txtLoadData[i],
                                                          cmdEditData[i], cmdRemoveData[i], cmdBlankData[i],
                                                          cmdShowInfo[i]})
            SetTop(w, kPitch * i - v);
    placedRows_ = v == 0 ? n : 0;
    SetTop(cmdSetFit, TopTw(chkUseData[0]));
    SetTop(cmdRemoveAllData, TopTw(chkUseData[0]) + kPitch);
}

// ---------------------------------------------------------------- row buttons

void frmData::cmdEditData_Click(int index)
{
    if (index < 0 || index >= gDataSetCount || FitBusy()) return;
    kv::cmdEditData_Click(*this, index);
}

void frmData::cmdShowInfo_Click(int index)
{
    if (index < 0 || index >= gDataSetCount) return;
    kv::cmdShowInfo_Click(*this, index);
}

void frmData::cmdRemoveData_Click(int index)
{
    if (index < 0 || index >= gDataSetCount || FitBusy()) return;
    kv::cmdRemoveData_Click(*this, index);
}

void frmData::cmdBlankData_Click(int index)
{
    if (index < 0 || index >= gDataSetCount || FitBusy()) return;
    kv::cmdBlankData_Click(*this, index);
}

void frmData::cmdRemoveAllData_Click()
{
    if (FitBusy()) return;
    kv::cmdRemoveAllData_Click(*this);
}

// The data-set name: not empty, no character that a file name cannot hold
// (a character beyond Latin-1, written "\uN?" in the name, is one it can).
bool frmData::txtLoadData_Validate(int index)
{
    if (index < 0 || index >= gDataSetCount) return false;
    DataSetRecord& d = gDataSets(index);
    const std::string text = Trim(S(txtLoadData[index]->text()));
    if (text.empty()) {
        dialogs().MsgBox("Zero-length Filename Entered!", mb::OKOnly | mb::Exclamation, "Filename Error");
        txtLoadData[index]->setText(Q(d.FileName.trimmed()));
        return true;
    }
    if (!IsValidFileName(TextPath(text))) {
        dialogs().MsgBox("Illegal Filename!  The following characters can not be used\r\n"
                         "in filenames  \\  /  :  *  ?  \"  <  >  |",
                         mb::OKOnly | mb::Exclamation, "Filename Error");
        txtLoadData[index]->setText(Q(d.FileName.trimmed()));
        DoEvents();
        return true;
    }
    d.FileName = TextHeadWithin(text, d.FileName.size());
    txtLoadData[index]->setText(Q(RTrim(d.FileName.str())));
    DoEvents();
    return false;
}

void frmData::chkUseData_MouseUp(int index, int button, int shift)
{
    if (button != 1 || shift != 2) return;
    const bool v = chkUseData.at(index)->isChecked();
    const int last = std::min<int>(gDataSetCount, DataRowCount()) - 1;
    // A blank's box stays disabled and unticked: a blank never enters a fit.
    for (int k = index; k <= last; ++k)
        if (chkUseData[k]->isEnabled()) chkUseData[k]->setChecked(v);
}

}  // namespace kv
