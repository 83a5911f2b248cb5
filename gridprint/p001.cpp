#include "gridprint/p001.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "core/dialogs.h"
#include "core/fixed_text.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/qt/text.h"
#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"
#include "platform/help/help_contexts.h"

namespace kv::gridprint {

namespace {

// Twips to screen pixels for the window's own geometry.
int Px(double twips) { return static_cast<int>(std::lround(twips / kScreenTwipsPerPixel)); }

// "." whatever the locale.
std::string Fixed(double v, int decimals) { return FixedDecimals(v, decimals); }

template <class W>
std::vector<W*> MakeArray(QWidget* parent, const char* name, int count)
{
    std::vector<W*> out;
    for (int i = 0; i < count; ++i) {
        W* w = new W(parent);
        w->setObjectName(QString("%1_%2").arg(name).arg(i));
        out.push_back(w);
    }
    return out;
}

}  // namespace

UpDownButtons::UpDownButtons(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    up = new QToolButton(this);
    up->setObjectName(name + "_up");
    up->setArrowType(Qt::UpArrow);
    up->setGeometry(0, 0, 16, 11);
    down = new QToolButton(this);
    down->setObjectName(name + "_down");
    down->setArrowType(Qt::DownArrow);
    down->setGeometry(0, 11, 16, 11);
    resize(16, 22);
}

P001::P001(GridPrinter& engine) : QDialog(nullptr), e_(engine)
{
    setObjectName("P001");
    help::SetContext(this, help::kPrintOptions);
    setWindowTitle("Print Options");
    BuildLayout();
    Form_Load();
    ConnectHandlers();
}

bool P001::OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

bool P001::Ticked(int index) const { return Check1[static_cast<size_t>(index)]->isChecked(); }

long P001::FieldNumber(int index) const
{
    const std::string t = Trim(Text1[static_cast<size_t>(index)]->text().toStdString());
    if (t.empty()) return 0;
    long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 32767) return 32767;  // the fields hold 16-bit numbers: clamp
    }
    return v;
}

void P001::BuildLayout()
{
    resize(420, 330);
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName("TabStrip1");
    const char* tabs[5][3] = {{"Selection", "select", "Select pages to print"},
                              {"Title", "title", "Control the titles shown on the printed pages"},
                              {"Printer", "print", "Select the printer and change printer settings"},
                              {"Effects", "effects", "Set colour and other presentation options"},
                              {"Page", "page", "Set Page Margins and Page Numbering"}};
    for (auto& t : tabs) {
        const int i = TabStrip1->addTab(t[0]);
        TabStrip1->setTabData(i, QString(t[1]));
        TabStrip1->setTabToolTip(i, t[2]);
    }
    TabStrip1->setGeometry(0, 0, 420, 24);

    Frame1.resize(15);
    for (int i = 0; i < 15; ++i) {
        Frame1[static_cast<size_t>(i)] = new QGroupBox(this);
        Frame1[static_cast<size_t>(i)]->setObjectName(QString("Frame1_%1").arg(i));
    }
    for (int i : {0, 11, 5, 8, 6}) Frame1[static_cast<size_t>(i)]->setGeometry(0, 26, 420, 206);
    auto frame = [&](int i) { return Frame1[static_cast<size_t>(i)]; };
    // Nested frames.
    frame(2)->setParent(frame(0));
    frame(2)->setGeometry(4, 4, 200, 126);
    frame(4)->setParent(frame(0));
    frame(4)->setTitle("Paper Size");
    frame(4)->setGeometry(208, 4, 208, 126);
    frame(3)->setParent(frame(0));
    frame(3)->setTitle("Print Range");
    frame(3)->setGeometry(4, 132, 412, 70);
    frame(13)->setParent(frame(11));
    frame(13)->setGeometry(4, 30, 200, 130);
    frame(12)->setParent(frame(11));
    frame(12)->setGeometry(208, 30, 200, 90);
    frame(7)->setParent(frame(5));
    frame(7)->setGeometry(4, 60, 250, 40);
    frame(14)->setParent(frame(8));
    frame(14)->setTitle("Merged Cells");
    frame(14)->setGeometry(4, 136, 300, 66);
    frame(10)->setParent(frame(6));
    frame(10)->setTitle("Page Numbering");
    frame(10)->setGeometry(4, 4, 200, 198);
    frame(9)->setParent(frame(6));
    frame(9)->setTitle("Page Margins");
    frame(9)->setGeometry(208, 4, 208, 160);

    Check1 = MakeArray<QCheckBox>(this, "Check1", 14);
    Option1 = MakeArray<QRadioButton>(frame(2), "Option1", 3);
    Option2 = MakeArray<QRadioButton>(frame(3), "Option2", 3);
    Option3 = MakeArray<QRadioButton>(frame(13), "Option3", 5);
    Option4 = MakeArray<QRadioButton>(frame(10), "Option4", 3);
    Option5 = MakeArray<QRadioButton>(frame(12), "Option5", 3);
    Option6 = MakeArray<QRadioButton>(frame(14), "Option6", 2);
    optPPS = MakeArray<QRadioButton>(frame(4), "optPPS", 2);
    Label1 = MakeArray<QLabel>(this, "Label1", 15);
    Text1 = MakeArray<QLineEdit>(this, "Text1", 9);
    Combo1 = MakeArray<QComboBox>(this, "Combo1", 2);
    Command1 = MakeArray<QPushButton>(this, "Command1", 5);
    Line1 = MakeArray<QFrame>(frame(2), "Line1", 2);
    for (int i = 0; i < 7; ++i) UpDown1.push_back(new UpDownButtons(this, QString("UpDown1_%1").arg(i)));

    auto place = [](QWidget* w, QWidget* parent, int x, int y, int wd, int ht) {
        w->setParent(parent);
        w->setGeometry(x, y, wd, ht);
    };
    auto radios = [&](std::vector<QRadioButton*>& v, std::initializer_list<const char*> caps, int x, int y) {
        auto* group = new QButtonGroup(this);
        int i = 0;
        for (const char* c : caps) {
            v[static_cast<size_t>(i)]->setText(c);
            v[static_cast<size_t>(i)]->setGeometry(x, y + 22 * i, 190, 20);
            group->addButton(v[static_cast<size_t>(i)], i);
            ++i;
        }
    };
    // Selection tab.
    radios(Option1, {"Print &Full Size", "&Scale To Fit", "&Print 3 up on 2 pages"}, 4, 4);
    Option1[2]->move(4, 120);
    place(Label1[1], frame(2), 20, 50, 90, 18);
    place(Label1[2], frame(2), 110, 50, 90, 18);
    Label1[1]->setText("nn Sheets Wide");
    Label1[2]->setText("nn Sheets High");
    place(Text1[0], frame(2), 20, 72, 36, 20);
    place(UpDown1[0], frame(2), 56, 71, 16, 22);
    place(Label1[5], frame(2), 76, 74, 30, 18);
    Label1[5]->setText("Wide");
    place(Text1[1], frame(2), 110, 72, 36, 20);
    place(UpDown1[1], frame(2), 146, 71, 16, 22);
    place(Label1[6], frame(2), 166, 74, 30, 18);
    Label1[6]->setText("High");
    Text1[0]->setText("1");
    Text1[1]->setText("1");
    Line1[0]->setGeometry(4, 98, 190, 2);
    Line1[1]->setGeometry(4, 116, 190, 2);
    for (QFrame* l : Line1) l->setFrameShape(QFrame::HLine);
    cbPaperSize = new QComboBox(frame(4));
    cbPaperSize->setObjectName("cbPaperSize");
    cbPaperSize->setGeometry(4, 62, 120, 22);
    radios(optPPS, {"Portrait", "Landscape"}, 4, 18);
    for (auto* o : optPPS) o->resize(90, 20);
    Image1 = new QLabel(frame(4));
    Image1->setObjectName("Image1");
    Image1->setToolTip("Click to change paper orietation.");
    Image1->setFrameShape(QFrame::Box);
    Image1->installEventFilter(this);
    place(Label1[8], frame(4), 100, 100, 100, 16);
    Label1[8]->setText("Size N");
    Label1[8]->installEventFilter(this);
    place(Label1[3], frame(4), 4, 88, 120, 16);
    Label1[3]->setText("NN mm Wide");
    place(Label1[4], frame(4), 4, 104, 120, 16);
    Label1[4]->setText("NN mm High");
    radios(Option2, {"&All", "Selected &Range", "Pages"}, 4, 4);
    for (size_t i = 0; i < 3; ++i) Option2[i]->setGeometry(4 + 130 * static_cast<int>(i), 20, 125, 20);
    place(Text1[8], frame(3), 134, 42, 270, 20);

    // Title tab.
    place(Text1[3], frame(11), 4, 4, 412, 22);
    radios(Option3, {"Omit", "First page only", "Print on all pages", "First row only", "Once each row"}, 4, 4);
    radios(Option5, {"Left Justify", "Centre Justify", "Right Justify"}, 4, 4);
    place(Check1[4], frame(11), 4, 160, 300, 20);
    Check1[4]->setText("Print Column &Headings on all pages");
    place(Check1[12], frame(11), 4, 182, 300, 20);
    Check1[12]->setText("Print &Row Captions on all pages");
    Check1[12]->setToolTip("Select to repeat the left hand column on all additional pages");
    place(Command1[4], frame(11), 320, 170, 90, 26);
    Command1[4]->setText("Font...");

    // Printer tab.
    place(Combo1[0], frame(5), 4, 10, 300, 22);
    Combo1[0]->setEditable(true);
    Combo1[0]->setEditText("Combo1");
    place(Command1[2], frame(5), 310, 8, 100, 26);
    Command1[2]->setText("&Set-Up...");
    Command1[2]->setToolTip("Use this button to access the Windows printer set-up");
    place(Label1[0], frame(7), 4, 12, 120, 18);
    Label1[0]->setText("Number Of Copies");
    place(Text1[2], frame(7), 130, 10, 40, 20);
    place(UpDown1[2], frame(7), 170, 9, 16, 22);

    // Effects tab.
    const int effects[6] = {2, 3, 1, 0, 9, 13};
    const char* effectCaps[6] = {"Print &Grid Lines", "Print &Grid Line Colours", "Print &Text Colours",
                                 "Print &Background Colours", "Shade Column Headings", "Print Cell Graphics"};
    for (int i = 0; i < 6; ++i) {
        place(Check1[static_cast<size_t>(effects[i])], frame(8), 4, 4 + 22 * i, 300, 20);
        Check1[static_cast<size_t>(effects[i])]->setText(effectCaps[i]);
    }
    radios(Option6, {"Within each page only", "Across horizontal page breaks"}, 4, 18);

    // Page tab.
    radios(Option4, {"Omit page numbers", "Number pages after first", "Number all pages"}, 4, 18);
    place(Label1[14], frame(10), 4, 90, 60, 18);
    Label1[14]->setText("Location");
    place(Combo1[1], frame(10), 64, 88, 130, 22);
    place(Check1[5], frame(10), 4, 116, 190, 20);
    Check1[5]->setText("Format as Page n of n");
    place(Check1[10], frame(10), 4, 138, 190, 20);
    Check1[10]->setText("Print above top margin");
    place(Check1[6], frame(10), 4, 160, 190, 20);
    Check1[6]->setText("Print below bottom margin");
    const char* margins[4] = {"Top", "Bottom", "Left", "Right"};
    for (int i = 0; i < 4; ++i) {
        place(Label1[static_cast<size_t>(9 + i)], frame(9), 4, 20 + 26 * i, 50, 18);
        Label1[static_cast<size_t>(9 + i)]->setText(margins[i]);
        place(Text1[static_cast<size_t>(4 + i)], frame(9), 60, 18 + 26 * i, 60, 20);
        place(UpDown1[static_cast<size_t>(3 + i)], frame(9), 120, 17 + 26 * i, 16, 22);
    }
    place(Label1[13], frame(9), 140, 20, 40, 18);
    Label1[13]->setText("mm");
    place(Command1[3], frame(9), 60, 124, 80, 26);
    Command1[3]->setText("Default");
    Command1[3]->setToolTip("Click to set margins to the printer default values");

    // Boxes 7 and 8 of the array stand on no tab and act on nothing.
    for (int i : {7, 8}) Check1[static_cast<size_t>(i)]->setVisible(false);

    // The window itself.
    Check1[11]->setText("Show Print Progress");
    Check1[11]->setGeometry(Px(135), Px(3615), 200, 20);
    Command1[0]->setText("Print");
    Command1[1]->setText("Cancel");
    Frame1[1]->setGeometry(0, 0, 160, 60);
    ProgressBar1 = new QProgressBar(Frame1[1]);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(4, 30, 152, 20);
    Label2 = new QLabel("Page nn of nn", Frame1[1]);
    Label2->setObjectName("Label2");
    Label2->setGeometry(4, 6, 152, 20);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    const char* panelText[3] = {"", "Pages", "Copies"};
    const char* panelTip[3] = {"The currently selected printer", "The number of pages you have decided to print",
                               "The number of copies of the document that will be printed"};
    for (int i = 0; i < 3; ++i) {
        auto* p = new QLabel(panelText[i], StatusBar1);
        p->setObjectName(QString("Panel_%1").arg(i + 1));
        p->setToolTip(panelTip[i]);
        StatusBar1->addWidget(p, 1);
        Panels.push_back(p);
    }

}

void P001::ConnectHandlers()
{
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int i) { TabStrip1_Click(i + 1); });
    for (int i = 0; i < 14; ++i)
        connect(Check1[static_cast<size_t>(i)], &QCheckBox::toggled, this, [this, i] { Check1_Click(i); });
    auto onSelect = [this](std::vector<QRadioButton*>& v, void (P001::*h)(int)) {
        for (size_t i = 0; i < v.size(); ++i)
            connect(v[i], &QRadioButton::toggled, this, [this, h, i](bool on) {
                if (on) (this->*h)(static_cast<int>(i));
            });
    };
    onSelect(Option1, &P001::Option1_Click);
    onSelect(Option2, &P001::Option2_Click);
    onSelect(Option3, &P001::Option3_Click);
    onSelect(Option4, &P001::Option4_Click);
    onSelect(Option5, &P001::Option5_Click);
    onSelect(Option6, &P001::Option6_Click);
    onSelect(optPPS, &P001::optPPS_Click);
    connect(Combo1[0], qOverload<int>(&QComboBox::activated), this, [this] { Combo1_Click(0); });
    connect(Combo1[1], qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Combo1_Click(1); });
    connect(cbPaperSize, qOverload<int>(&QComboBox::activated), this, [this] { cbPaperSize_Click(); });
    for (int i = 0; i < 5; ++i)
        connect(Command1[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    for (int i = 0; i < 9; ++i) {
        QLineEdit* t = Text1[static_cast<size_t>(i)];
        t->installEventFilter(this);
        connect(t, &QLineEdit::editingFinished, this, [this, i] { Text1_LostFocus(i); });
    }
    for (int i = 0; i < 7; ++i) {
        connect(UpDown1[static_cast<size_t>(i)]->up, &QToolButton::clicked, this, [this, i] { UpDown1_UpClick(i); });
        connect(UpDown1[static_cast<size_t>(i)]->down, &QToolButton::clicked, this,
                [this, i] { UpDown1_DownClick(i); });
    }
}

bool P001::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == Image1 || watched == Label1[8])) {
        optPPS_Click(-1);
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < 9; ++i)
            if (watched == Text1[static_cast<size_t>(i)]) Text1_GotFocus(i);
    }
    if (event->type() == QEvent::KeyPress) {
        for (int i = 0; i < 9; ++i) {
            if (watched != Text1[static_cast<size_t>(i)] || i == 3) continue;
            const QString t = static_cast<QKeyEvent*>(event)->text();
            if (t.isEmpty()) return false;
            int key = t.at(0).unicode();
            if (key == 8 || t.at(0) < QChar(32)) return false;
            std::optional<std::string> extra;
            if (i >= 4 && i <= 7 && e_.GetMeasureSystem() == 1) extra = ".";
            if (i == 8) extra = ",-";
            if (GridPrinter::NumericOnly(key, extra) == 0) return true;  // swallow the key
        }
    }
    return QDialog::eventFilter(watched, event);
}

void P001::Form_Load()
{
    const char* locations[6] = {"Top Right", "Top Centre", "Top Left", "Bottom Left", "Bottom Centre", "Bottom Right"};
    for (const char* l : locations) Combo1[1]->addItem(l);
    Combo1[1]->setCurrentIndex(0);
    for (int i : {5, 6, 8, 11}) Frame1[static_cast<size_t>(i)]->hide();
    Option1[0]->setChecked(true);
    Option2[0]->setChecked(true);
    Option2[1]->setEnabled(false);
    Option3[1]->setChecked(true);
    Option5[0]->setChecked(true);
    Option4[1]->setChecked(true);
    Option6[0]->setChecked(true);
    Check1[2]->setChecked(true);
    Check1[9]->setChecked(true);
    Check1[11]->setChecked(true);
    Check1[10]->setEnabled(false);
    Check1[6]->setEnabled(false);
    Frame1[1]->hide();
    Form_Resize();
}

void P001::TabStrip1_Click(int tab)
{
    Frame1[static_cast<size_t>(CurrentFrame)]->hide();
    static constexpr int kFrames[6] = {-1, 0, 11, 5, 8, 6};
    if (tab >= 1 && tab <= 5) CurrentFrame = kFrames[tab];
    QGroupBox* f = Frame1[static_cast<size_t>(CurrentFrame)];
    f->setGeometry(TabStrip1->x(), TabStrip1->height() + 2, TabStrip1->width(), 206);
    f->show();
}

void P001::Form_Resize()
{
    if (e_.WindowLayout == 1) {
        setWindowTitle("Print Progress");
        resize(Px(2500), Px(1200));
        for (int i : {0, 5, 6, 8, 11}) Frame1[static_cast<size_t>(i)]->hide();
        Command1[0]->hide();
        Command1[1]->hide();
        StatusBar1->hide();
        TabStrip1->hide();
        Check1[11]->hide();
        Frame1[1]->move((width() - Frame1[1]->width()) / 2, (height() - Frame1[1]->height()) / 2);
        Label2->setText("");
        ProgressBar1->setValue(0);
        Frame1[1]->show();
        return;
    }
    StatusBar1->show();
    TabStrip1->show();
    Command1[0]->show();
    Command1[1]->show();
    Frame1[1]->hide();
    setWindowTitle("Print Options");
    TabStrip1->move(0, 0);
    resize(TabStrip1->width(), Px(4860));
    Check1[11]->move(Px(135), Px(3615));
    Command1[0]->setGeometry(Px(3810), Px(3570), 80, 26);
    Command1[1]->setGeometry(Px(2850), Px(3570), 80, 26);
    StatusBar1->setGeometry(0, height() - 22, width(), 22);
}

void P001::ShowOptionsLayout()
{
    e_.WindowLayout = 0;
    Form_Resize();
}

void P001::StartProgress(long total)
{
    e_.WindowLayout = 1;
    Form_Resize();
    ProgressBar1->setMaximum(static_cast<int>(total));
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
}

void P001::SetProgress(long page, const std::string& text)
{
    ProgressBar1->setValue(static_cast<int>(page));
    Label2->setText(Q(text.c_str()));
    Label2->repaint();
}

void P001::EndProgress()
{
    hide();
    e_.WindowLayout = 0;
    Form_Resize();
}

// ---- initialisation -------------------------------------------------------------------

void P001::InitialiseOptions()
{
    GridPrinter& e = e_;
    GridPrintOptions& options = e.Options();
    GridPrintSettings& settings = e.settings_;
    GridSource* grid = e.Grid();
    auto step = [](const std::function<void()>& f) { SkipOnError(f); };
    e.Initialising = true;
    step([&] { LoadPrinters(); });
    CurrentFrame = 0;
    // Scaling.
    step([&] {
        Option1[0]->setChecked(true);
        if (settings.MultiColumnPrint & 1) Option1[2]->setChecked(true);
        if (e.SetPages() && settings.AllowDialogue) {
            Option1[1]->setChecked(true);
            Text1[0]->setText(QString::number(e.RequestPagesWide()));
            Text1[1]->setText(QString::number(e.RequestPagesHigh()));
            e.PagesWideUsed = e.RequestPagesWide();
            e.PagesHighUsed = e.RequestPagesHigh();
        }
    });
    Frame1[0]->show();
    Line1[1]->hide();
    Option1[2]->hide();
    if (settings.SelectionPrintRule == 0) settings.SelectionPrintRule = 1;
    // The orientation in force is read back at once, so that caller margins
    // turn with the page in this very run.
    if (settings.PrinterOrientation > 0)
        step([&] {
            e.Printer().SetOrientation(static_cast<int>(settings.PrinterOrientation));
            e.CurrentOrientation = e.Printer().Orientation();
        });
    if (settings.PrintCopies < 1) settings.PrintCopies = 1;
    step([&] {
        e.GetMeasureSystem();
        e.GetPaperInfo();
    });
    step([&] { e.ApplyCallerMargins(); });
    // Title tab.
    if (settings.TitlePages == 0) settings.TitlePages = 3141;
    const long tp = settings.TitlePages;
    for (QWidget* w : {static_cast<QWidget*>(Frame1[11]), static_cast<QWidget*>(Text1[3]),
                       static_cast<QWidget*>(Command1[4])})
        w->setEnabled((tp & 1) != 0);
    Option3[0]->setChecked(true);
    e.Heading.TitlePlacement = 0;
    for (auto [bit, idx] : {std::pair{4, 1}, {8, 2}, {32, 3}, {16, 4}})
        if (tp & bit) Option3[static_cast<size_t>(idx)]->setChecked(true);
    step([&] {
        if (grid && grid->FixedRows() > 0) {
            Check1[4]->show();
            Check1[4]->setChecked((tp & 512) != 0);
            e.Heading.RepeatHeadings = (tp & 512) != 0;
        } else {
            Check1[4]->hide();
        }
    });
    options.RepeatRowCaptions = false;
    step([&] {
        if (grid && grid->FixedCols() > 0) {
            Check1[12]->show();
            Check1[12]->setChecked((tp & 4096) != 0);
            options.RepeatRowCaptions = (tp & 4096) != 0;
        } else {
            Check1[12]->hide();
        }
    });
    Option5[0]->setChecked(true);
    e.Heading.TitleJustify = 0;
    if (tp & 128) Option5[1]->setChecked(true);
    if (tp & 256) Option5[2]->setChecked(true);
    if (!settings.TitleFont) settings.TitleFont = GridFont();
    if (tp & 1024) settings.TitleFont->Bold = true;
    if (tp & 2048) settings.TitleFont->Underline = true;
    Text1[3]->setText(Q(settings.ReportTitle.c_str()));
    QFont tf(Q(settings.TitleFont->Name));
    tf.setPointSizeF(settings.TitleFont->Size > 0 ? settings.TitleFont->Size : 8);
    tf.setBold(settings.TitleFont->Bold);
    tf.setUnderline(settings.TitleFont->Underline);
    Text1[3]->setFont(tf);
    // Effects tab.
    if (settings.SetEffects == 0) settings.SetEffects = 99;
    const long fx = settings.SetEffects;
    if (fx & 2) {
        Check1[2]->setChecked(true);
        options.PrintGridLines = true;
        Check1[3]->setEnabled(true);
    } else {
        Check1[3]->setEnabled(false);
        options.PrintGridLines = false;
        Check1[2]->setChecked(false);
    }
    Check1[3]->setChecked((fx & 4) != 0);
    options.PrintGridLineColours = (fx & 4) != 0;
    Check1[1]->setChecked((fx & 8) != 0);
    options.PrintTextColours = (fx & 8) != 0;
    Check1[0]->setChecked((fx & 16) != 0);
    options.PrintBackColours = (fx & 16) != 0;
    Check1[9]->setEnabled((fx & 16) == 0);
    Check1[9]->setChecked((fx & 32) != 0);
    options.ShadeHeadings = (fx & 32) != 0;
    options.PrintCellFonts = (fx & 64) != 0;
    Check1[13]->setChecked((fx & 128) != 0);
    e.SetPrintCellImages((fx & 128) != 0);
    Frame1[8]->setEnabled((fx & 1) != 0);
    // Page numbering.
    if (settings.PageNumbering == 0) settings.PageNumbering = 19;
    const long pn = settings.PageNumbering;
    Option4[0]->setChecked(true);
    options.PageNumberMode = 0;
    if (pn & 2) Option4[1]->setChecked(true);
    if (pn & 4) Option4[2]->setChecked(true);
    Check1[5]->setChecked((pn & 256) != 0);
    options.PageOfTotal = (pn & 256) != 0;
    Check1[10]->setChecked((pn & 512) != 0);
    options.NumberAboveTop = Check1[10]->isChecked() && OwnEnabled(Check1[10]);
    Check1[6]->setChecked((pn & 1024) != 0);
    options.NumberBelowBottom = Check1[6]->isChecked() && OwnEnabled(Check1[6]);
    int location = 0;
    for (auto [bit, idx] : {std::pair{16, 0}, {2048, 1}, {8, 2}, {32, 3}, {64, 4}, {128, 5}})
        if (pn & bit) location = idx;
    Combo1[1]->setCurrentIndex(location);
    options.PageNumberPos = location;
    Frame1[10]->setEnabled((pn & 1) != 0);
    // Print range and merged cells.
    Option2[0]->setChecked(true);
    options.PrintSelectedRange = false;
    step([&] {
        const int merge = grid ? grid->MergeCells() : 0;
        if (merge > 0) {
            if (merge == 1 || merge == 4) options.MergeRows = options.MergeCols = true;
            if (merge == 2) {
                options.MergeRows = true;
                options.MergeCols = false;
            }
            if (merge == 3) {
                options.MergeCols = true;
                options.MergeRows = false;
            }
            Frame1[14]->show();
            if (settings.MergeRule == 0) settings.MergeRule = 3;
            Option6[0]->setChecked(true);
            options.MergeAcrossPages = 0;
            if (settings.MergeRule & 4) Option6[1]->setChecked(true);
            Frame1[14]->setEnabled((settings.MergeRule & 1) != 0);
        } else {
            options.MergeRows = options.MergeCols = false;
            Frame1[14]->hide();
        }
        Option2[1]->setEnabled(false);
    });
    // The selected-range offer.
    if (!(settings.SelectionPrintRule & 16) && settings.AllowDialogue && grid) {
        step([&] {
            const long rule = settings.SelectionPrintRule;
            const bool rows = grid->Row() != grid->RowSel(), cols = grid->Col() != grid->ColSel();
            if (((rule & 1) && (rows || cols)) || ((rule & 2) && cols) || ((rule & 4) && rows))
                Option2[1]->setEnabled(true);
            if ((rule & 8) && OwnEnabled(Option2[1])) {
                Option2[1]->setChecked(true);
                options.PrintSelectedRange = true;
            }
        });
    }
    Text1[8]->clear();
    Text1[8]->setEnabled(false);
    e.PageList.clear();
    e.PageListCount = 0;
    Check1[11]->setChecked(settings.ShowProgress);
    e.Initialising = false;
    step([&] { ShowPaperDetails(); });
    for (int i : {5, 6, 8, 11}) Frame1[static_cast<size_t>(i)]->hide();
    TabStrip1->blockSignals(true);
    TabStrip1->setCurrentIndex(0);
    TabStrip1->blockSignals(false);
}

void P001::UpdatePageLabels()
{
    GridPrinter& e = e_;
    Label1[1]->setText(QString("%1 Sheets Wide").arg(e.PagesWide));
    Label1[2]->setText(QString("%1 Sheets High").arg(e.PagesHigh));
    const long n = e.PagesWide * e.PagesHigh;
    Command1[0]->setEnabled(n != 0);
    if (n == 1) {
        Option1[0]->setChecked(true);
        Option1[1]->setEnabled(false);
        Check1[11]->hide();
        e.settings_.ShowProgress = false;
    } else {
        Option1[1]->setEnabled(true);
        if (OwnEnabled(Check1[11]) && e.WindowLayout == 0) Check1[11]->show();
    }
    if (Option1[0]->isChecked() || (!isVisible() && !e.SetPages()) || FieldNumber(0) > e.PagesWide ||
        FieldNumber(1) > e.PagesHigh) {
        Text1[0]->setText(QString::number(e.PagesWide));
        Text1[1]->setText(QString::number(e.PagesHigh));
        e.PagesHighUsed = e.PagesHigh;
        e.PagesWideUsed = e.PagesWide;
    }
    Option2[2]->setEnabled(e.PagesWide > 1 || e.PagesHigh > 1);
    if (!(e.settings_.MultiColumnPrint & 2)) {
        if (e.NupCount > 1 && e.PagesHigh > 1) {
            Option1[2]->setText(QString("&Print %1 up on %2 page%3")
                                    .arg(e.NupCount)
                                    .arg(e.NupSheets)
                                    .arg(e.NupSheets > 1 ? "s" : ""));
            if (e.settings_.MultiColumnPrint & 1) Option1[2]->setChecked(true);
            Option1[2]->show();
            Line1[1]->show();
        } else {
            Line1[1]->hide();
            if (Option1[2]->isChecked()) Option1[0]->setChecked(true);
            Option1[2]->hide();
            e.NupMode = false;
        }
    }
    ShowPageCount();
}

void P001::ShowPageCount()
{
    const GridPrinter& e = e_;
    QString text;
    if (Option2[2]->isChecked() && e.PageListCount > 0)
        text = QString("Pages: %1 of %2").arg(e.PageListCount).arg(e.PagesWideUsed * e.PagesHighUsed);
    else if (Option1[2]->isChecked())
        text = QString("Pages: %1").arg(e.NupSheets);
    else
        text = QString("Pages: %1").arg(e.PagesWideUsed * e.PagesHighUsed);
    Panels[1]->setText(text);
}

void P001::ShowMargins()
{
    GridPrinter& e = e_;
    GridPrintOptions& options = e.Options();
    PrinterSurface& pr = e.Printer();
    const long ms = e.GetMeasureSystem();
    const double m[4] = {e.PageMargins.Top, e.PageMargins.Bottom, e.PageMargins.Left, e.PageMargins.Right};
    for (int i = 0; i < 4; ++i) {
        const bool vertical = i < 2;
        if (ms == 1) {
            const double v = vertical ? pr.ScaleY(m[i], scale::Twips, scale::Inches) : pr.ScaleX(m[i], scale::Twips, scale::Inches);
            Text1[static_cast<size_t>(4 + i)]->setText(QString::fromStdString(Fixed(v, 2)));
        } else if (ms == 0) {
            const double v = vertical ? pr.ScaleY(m[i], scale::Twips, scale::Millimetres)
                                      : pr.ScaleX(m[i], scale::Twips, scale::Millimetres);
            Text1[static_cast<size_t>(4 + i)]->setText(QString::number(std::lround(std::nearbyint(v))));
        }
    }
    Check1[6]->setEnabled(false);
    Check1[10]->setEnabled(false);
    options.NumberBelowBottom = false;
    options.NumberAboveTop = false;
    const double line = pr.TextHeight("P");
    if (e.PageMargins.Bottom > e.PrinterMetrics.BottomStrip && line < e.PageMargins.Bottom - e.PrinterMetrics.BottomStrip) {
        Check1[6]->setEnabled(true);
        options.NumberBelowBottom = Check1[6]->isChecked();
    }
    if (e.PageMargins.Top > e.PrinterMetrics.TopStrip && line < e.PageMargins.Top - e.PrinterMetrics.TopStrip) {
        Check1[10]->setEnabled(true);
        options.NumberAboveTop = Check1[10]->isChecked();
    }
}

void P001::LoadPrinters()
{
    GridPrinter& e = e_;
    PrinterSurface& pr = e.Printer();
    Combo1[0]->clear();
    const std::vector<PrinterEntry> printers = pr.Printers();
    std::vector<std::string> ports;
    for (const PrinterEntry& p : printers) {
        Combo1[0]->addItem(Q(p.deviceName.c_str()));
        std::string port = Trim(p.port);
        for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ports.push_back(port);
    }
    const long count = static_cast<long>(printers.size());
    if (const long* n = std::get_if<long>(&e.settings_.SetPrinter)) {
        if (*n >= 0 && *n <= count - 1) SkipOnError([&] { pr.SelectPrinter(static_cast<int>(*n)); });
    } else if (const std::string* s = std::get_if<std::string>(&e.settings_.SetPrinter)) {
        auto upper = [](std::string t) {
            t = Trim(t);
            for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return t;
        };
        const std::string want = upper(*s);
        for (long i = 0; i < count; ++i)
            if (upper(printers[static_cast<size_t>(i)].deviceName) == want || ports[static_cast<size_t>(i)] == want)
                SkipOnError([&] { pr.SelectPrinter(static_cast<int>(i)); });
    }
    Combo1[0]->setCurrentIndex(pr.CurrentPrinter());
    Combo1[0]->setEditText(Q(pr.DeviceName().c_str()));
    SkipOnError([&] { LoadPaperSizes(); });
    Panels[0]->setText(Combo1[0]->currentText());
    e.CurrentOrientation = pr.Orientation();
}

void P001::LoadPaperSizes()
{
    e_.GetPaperList();
    cbPaperSize->clear();
    for (size_t i = 1; i < e_.PaperList.size(); ++i)
        cbPaperSize->addItem(Q(e_.PaperList[i].PaperName.c_str()), e_.PaperList[i].PaperCode);
    const int at = cbPaperSize->findText(Q(e_.CurrentPaperName().c_str()));
    cbPaperSize->setCurrentIndex(at);
}

void P001::FitPaperLabel()
{
    QLabel* label = Label1[8];
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    const QFontMetrics fm(label->font());
    int widest = 0;
    for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts)) widest = std::max(widest, fm.horizontalAdvance(word));
    const int oneLine = fm.horizontalAdvance(label->text());
    const int width = oneLine <= Image1->width() ? oneLine : std::max(Image1->width(), widest);
    label->setFixedWidth(width + 2);
    label->setFixedHeight(label->heightForWidth(width + 2));
}

void P001::ShowPaperDetails()
{
    GridPrinter& e = e_;
    e.GetPrinterMetrics();
    const PaperInfoRec info = e.GetPaperInfo();
    auto size = [&](double v, bool inches, const char* word) {
        const double limit = inches ? 100 : 1000;
        const std::string num = Fixed(v, inches ? 2 : 1);
        const std::string unit = inches ? " in" : " mm";
        return QString::fromStdString(num + unit + (v < limit ? std::string(" ") + word : std::string()));
    };
    const bool inches = info.MeasureSystem == 1;
    Label1[13]->setText(inches ? "In" : "mm");
    // The paper's own width and height, in either orientation: only the
    // icon and its label turn in landscape.
    Label1[3]->setText(size(info.PaperWidth, inches, "Wide"));
    Label1[4]->setText(size(info.PaperHeight, inches, "High"));
    Text1[2]->setText(QString::number(e.settings_.PrintCopies));
    Panels[2]->setText("Copies: " + Text1[2]->text());
    ShowMargins();
    // The paper icon: its longer side is 956 twips.
    const PrinterMetricsRec& m = e.PrinterMetrics;
    if (m.PaperHeightMm > 0 && m.PaperWidthMm > 0) {
        const double f = m.PaperHeightMm > m.PaperWidthMm ? 956.0 / m.PaperHeightMm : 956.0 / m.PaperWidthMm;
        const double w = m.PaperWidthMm * f, h = m.PaperHeightMm * f;
        Image1->setGeometry(Px(Frame1[4]->width() * kScreenTwipsPerPixel * 0.75 - w / 2), Px((1275 - h) / 3 * 2), Px(w),
                            Px(h));
    }
    OrientationBusy = true;
    e.CurrentOrientation = e.Printer().Orientation();
    const bool landscape = e.CurrentOrientation == 2;
    Label1[8]->setText(Q((info.PaperName + (landscape ? " Landscape" : " Portrait")).c_str()));
    optPPS[landscape ? 1 : 0]->setChecked(true);
    OrientationBusy = false;
    // The paper label is centred on the icon, two thirds down the frame's top
    // band, its words on lines of their own when the icon is narrower than
    // the caption, and within the frame.
    FitPaperLabel();
    const double labelH = Label1[8]->height() * kScreenTwipsPerPixel;
    const int left = Image1->x() + Image1->width() / 2 - Label1[8]->width() / 2;
    Label1[8]->move(std::clamp(left, 0, std::max(0, Frame1[4]->width() - Label1[8]->width())),
                    Px((1275 - labelH) / 3 * 2));
}

}  // namespace kv::gridprint
