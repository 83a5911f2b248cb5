// What the options dialog's controls do when the user operates them.
#include "core/qt/text.h"
#include "gridprint/p001.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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
#include <cstdio>
#include <functional>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/fixed_text.h"
#include "core/hooks.h"
#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"

namespace kv::gridprint {

// ---- controls ----------------------------------------------------------------------------

void P001::Check1_Click(int index)
{
    GridPrinter& e = e_;
    GridPrintOptions& options = e.Options();
    if (e.Initialising) return;
    const bool t = Ticked(index);
    switch (index) {
    case 0:
        options.PrintBackColours = t;
        Check1[9]->setEnabled(!t);
        options.ShadeHeadings = Ticked(9) && OwnEnabled(Check1[9]);
        break;
    case 1: options.PrintTextColours = t; break;
    case 2:
        options.PrintGridLines = t;
        Check1[3]->setEnabled(t);
        options.PrintGridLineColours = Ticked(3) && OwnEnabled(Check1[3]);
        break;
    case 3: options.PrintGridLineColours = t; break;
    case 4:
        e.Heading.RepeatHeadings = t;
        e.CountPages(true);
        break;
    case 5: options.PageOfTotal = t; break;
    case 6:
        options.NumberBelowBottom = t;
        if (t) {
            Check1[10]->setChecked(false);
            options.NumberAboveTop = false;
        }
        break;
    case 9: options.ShadeHeadings = t; break;
    case 10:
        options.NumberAboveTop = t;
        if (t) {
            Check1[6]->setChecked(false);
            options.NumberBelowBottom = false;
        }
        break;
    case 11: e.settings_.ShowProgress = t; break;
    case 12:
        options.RepeatRowCaptions = t;
        e.CountPages(true);
        break;
    case 13:
        e.SetPrintCellImages(t);
        if (t) e.SetProportionalCompression(true);
        break;
    default: break;
    }
}

void P001::Combo1_Click(int index)
{
    GridPrinter& e = e_;
    if (index == 1) {
        e.Options().PageNumberPos = Combo1[1]->currentIndex();
        return;
    }
    const int at = Combo1[0]->currentIndex();
    if (at <= -1) return;
    e.Printer().SelectPrinter(at);
    LoadPaperSizes();
    Panels[0]->setText(Combo1[0]->currentText());
    e.CountPages(true);
    ShowPaperDetails();
}

void P001::Option1_Click(int index)
{
    GridPrinter& e = e_;
    if (index == 0) {
        Text1[0]->setText(QString::number(e.PagesWide));
        Text1[1]->setText(QString::number(e.PagesHigh));
        for (QWidget* w : {static_cast<QWidget*>(Text1[0]), static_cast<QWidget*>(Text1[1]),
                           static_cast<QWidget*>(UpDown1[0]), static_cast<QWidget*>(UpDown1[1])})
            w->setEnabled(false);
        e.PagesWideUsed = e.PagesWide;
        e.PagesHighUsed = e.PagesHigh;
        e.NupMode = false;
    } else if (index == 1) {
        for (QWidget* w : {static_cast<QWidget*>(Text1[0]), static_cast<QWidget*>(Text1[1]),
                           static_cast<QWidget*>(UpDown1[0]), static_cast<QWidget*>(UpDown1[1])})
            w->setEnabled(true);
        e.PagesWideUsed = FieldNumber(0);
        e.PagesHighUsed = FieldNumber(1);
        e.NupMode = false;
    } else {
        for (QWidget* w : {static_cast<QWidget*>(Text1[0]), static_cast<QWidget*>(Text1[1]),
                           static_cast<QWidget*>(UpDown1[0]), static_cast<QWidget*>(UpDown1[1])})
            w->setEnabled(false);
        e.NupMode = true;
    }
    ShowPageCount();
}

void P001::Option2_Click(int index)
{
    GridPrinter& e = e_;
    if (e.Initialising) return;
    Text1[8]->setEnabled(false);
    if (index == 0) {
        e.TotalColWidth = e.ColWidthSet();
        e.TotalRowHeight = e.RowHeightSet();
        e.Options().PrintSelectedRange = false;
        e.CountPages(true);
    } else if (index == 1) {
        e.Options().PrintSelectedRange = true;
        e.CountPages(true);
    } else {
        const long n = Option1[2]->isChecked() ? e.NupSheets : e.PagesWideUsed * e.PagesHighUsed;
        if (n > 1) {
            Text1[8]->setText(QString("1-%1").arg(n));
            Text1[8]->setEnabled(true);
            Text1[8]->setFocus();
        } else {
            Text1[8]->setText("1");
        }
    }
}

void P001::Option3_Click(int index)
{
    e_.Heading.TitlePlacement = index;
    e_.CountPages(true);
}

void P001::Option4_Click(int index) { e_.Options().PageNumberMode = index; }
void P001::Option5_Click(int index) { e_.Heading.TitleJustify = index; }
void P001::Option6_Click(int index) { e_.Options().MergeAcrossPages = index; }

void P001::Command1_Click(int index)
{
    GridPrinter& e = e_;
    ErrorReport report("in Sub:P001:Command1_Click", ErrorReport::OnAbort::End, {kErrPrinterInfo});
    switch (index) {
    case 0: {
        bool warned = false;
        if (!report.Step([&] {
                if (e.EditPending) {
                    if (e.PageCountChanged()) {
                        dialogs().MsgBox("Your last action resulted in a change to the\ntotal number of pages to be "
                                         "printed.\nPlease check your settings before printing",
                                         mb::Information, "Page Count Change");
                        warned = true;
                    }
                    e.EditPending = false;
                }
            }) || warned)
            return;
        bool tooSmall = false;
        if (!report.Step([&] {
                e.ScaleToFit = false;
                if (Option1[1]->isChecked())
                    e.ScaleToFit = e.PagesWideUsed < e.PagesWide || e.PagesHighUsed < e.PagesHigh;
                if (e.ScaleToFit && !e.FontReadable()) {
                    dialogs().MsgBox("You have elected to scale the print. Unfortunately the\nnumber of pages you "
                                     "have chosen is too few to allow\nthe text to be visible.\nPlease adjust the "
                                     "number of pages before proceeding.",
                                     mb::Information, "Text Font Too Small To Read");
                    tooSmall = true;
                }
            }) || tooSmall)
            return;
        hide();
        break;
    }
    case 1:
        e.AbandonRun = true;
        hide();
        break;
    case 2: PrinterSetup(); break;
    case 3:
        e.PageMargins.Top = e.PrinterMetrics.TopStrip;
        e.PageMargins.Bottom = e.PrinterMetrics.BottomStrip;
        e.PageMargins.Left = e.PrinterMetrics.LeftStrip;
        e.PageMargins.Right = e.PrinterMetrics.RightStrip;
        e.PageMargins.SetByCaller = false;
        e.PageMargins.SetForOrientation = 0;
        ShowMargins();
        // Other margins give other page breaks: the count follows at once.
        report.Step([&] { e.CountPages(true); });
        break;
    case 4: SelectTitleFont(); break;
    default: break;
    }
}

void P001::PrinterSetup()
{
    GridPrinter& e = e_;
    PrinterSurface& pr = e.Printer();
    // A step that finds no printer information is passed over; any other
    // failure ends the set-up where it happened, without a message.
    auto step = [](const std::function<void()>& f) {
        try {
            f();
            return true;
        } catch (const RuntimeError& err) {
            return err.number() == kErrPrinterInfo;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The copies field must hold a 16-bit number before the dialog shows.
    const std::string copiesText = Trim(Text1[2]->text().toStdString());
    long copies = 0;
    for (char c : copiesText) {
        if (c < '0' || c > '9' || copies > 32767) return;
        copies = copies * 10 + (c - '0');
    }
    if (copiesText.empty() || copies > 32767) return;

    PageSetupChoice current;
    current.paperName = e.GetPaperInfo().PaperName;
    current.widthMm = pr.Geometry().paperWidth / kTwipsPerMm;
    current.heightMm = pr.Geometry().paperHeight / kTwipsPerMm;
    current.orientation = pr.Orientation();
    current.copies = static_cast<int>(copies);
    for (const PaperOffer& p : pr.Papers())
        if (p.code != kCustomPaper) current.papers.push_back({p.name, p.widthTenthMm / 10.0, p.heightTenthMm / 10.0});
    const std::optional<PageSetupChoice> chosen = dialogs().PrinterSetup(current);
    if (!chosen) return;  // cancelled: everything stays as it was

    if (!step([&] { pr.SetPaper(chosen->widthMm, chosen->heightMm); })) return;
    if (!step([&] {
            e.CurrentOrientation = chosen->orientation == 2 ? 2 : 1;
            pr.SetOrientation(static_cast<int>(e.CurrentOrientation));
        }))
        return;
    e.settings_.PrintCopies = std::max(1, chosen->copies);
    if (!step([&] { e.GetPrinterMetrics(); })) return;
    if (!step([&] { e.CountPages(true); })) return;
    if (!step([&] { LoadPaperSizes(); })) return;
    if (!step([&] {
            Combo1[0]->setEditText(Q(pr.DeviceName().c_str()));
            Panels[0]->setText(Combo1[0]->currentText());
        }))
        return;
    step([&] { ShowPaperDetails(); });
}

void P001::SelectTitleFont()
{
    GridPrinter& e = e_;
    std::optional<GridFont>& titleFont = e.settings_.TitleFont;
    if (!titleFont) titleFont = GridFont();
    FontChoice current;
    current.name = titleFont->Name;
    current.size = titleFont->Size;
    current.bold = titleFont->Bold;
    current.italic = titleFont->Italic;
    current.underline = titleFont->Underline;
    const std::optional<FontChoice> chosen = dialogs().ChooseFont(current, "Select Title Font");
    if (!chosen) return;
    titleFont->Name = chosen->name;
    titleFont->Bold = chosen->bold;
    titleFont->Italic = chosen->italic;
    titleFont->Size = chosen->size;
    titleFont->Underline = chosen->underline;
    QFont tf(Q(chosen->name));
    tf.setPointSizeF(chosen->size > 0 ? chosen->size : 8);
    tf.setBold(chosen->bold);
    tf.setItalic(chosen->italic);
    tf.setUnderline(chosen->underline);
    Text1[3]->setFont(tf);
    e.CountPages(true);
}

void P001::Text1_GotFocus(int index)
{
    Text1[static_cast<size_t>(index)]->selectAll();
    if (index >= 3 && index <= 7) e_.EditPending = true;
}

void P001::Text1_LostFocus(int index)
{
    GridPrinter& e = e_;
    QLineEdit* t = Text1[static_cast<size_t>(index)];
    if (index <= 2) {
        if (t->text().trimmed().isEmpty() || FieldNumber(index) < 1) t->setText("1");
        if (index == 0 && FieldNumber(0) > e.PagesWide) t->setText(QString::number(e.PagesWide));
        if (index == 1 && FieldNumber(1) > e.PagesHigh) t->setText(QString::number(e.PagesHigh));
        t->setText(QString::number(FieldNumber(index)));
        StoreSheetField(index);
    } else if (index == 3) {
        e.settings_.ReportTitle = S(t->text());
        e.CountPages(true);
    } else if (index <= 7) {
        e.MarginTextToTwips(index, t->text().toStdString());
    } else {
        ValidatePageList();
        ShowPageCount();
    }
}

void P001::ValidatePageList()
{
    GridPrinter& e = e_;
    e.PageList.clear();
    e.PageListCount = 0;
    const std::string text = Text1[8]->text().toStdString();
    if (text.empty()) return;
    const std::vector<long> v = e.ParsePageList(text);
    if (!v.empty()) {
        e.PageList = v;
        e.PageListCount = static_cast<long>(v.size());
        return;
    }
    e.PageListCount = 0;
    dialogs().MsgBox("Selected page range invalid, please try again.", mb::OKOnly, "Selected Pages");
}

// Stores the value of sheet field 0, 1 or 2 (pages wide, pages high, copies)
// and refreshes its read-out.
void P001::StoreSheetField(int index)
{
    GridPrinter& e = e_;
    const long v = FieldNumber(index);
    if (index == 0) e.PagesWideUsed = v;
    if (index == 1) e.PagesHighUsed = v;
    if (index == 2) {
        e.settings_.PrintCopies = v;
        Panels[2]->setText("Copies: " + Text1[2]->text());
    } else {
        ShowPageCount();
    }
}

// The margin that spin button 3..6 steps, and its unprintable strip.
double& P001::SpinMargin(int index)
{
    PageMarginsRec& m = e_.PageMargins;
    return index == 3 ? m.Top : index == 4 ? m.Bottom : index == 5 ? m.Left : m.Right;
}

double P001::SpinStrip(int index) const
{
    const PrinterMetricsRec& p = e_.PrinterMetrics;
    return index == 3 ? p.TopStrip : index == 4 ? p.BottomStrip : index == 5 ? p.LeftStrip : p.RightStrip;
}

void P001::UpDown1_DownClick(int index)
{
    if (index <= 2) {
        QLineEdit* t = Text1[static_cast<size_t>(index)];
        if (t->text().isEmpty()) t->setText("1");
        const long v = FieldNumber(index);
        if (v > 1) t->setText(QString::number(v - 1));
        StoreSheetField(index);
        return;
    }
    double& m = SpinMargin(index);
    const double s = SpinStrip(index);
    m = s + e_.MarginStep < m ? m - e_.MarginStep : s;
    e_.PageMargins.SetByCaller = true;
    ShowMargins();
}

void P001::UpDown1_UpClick(int index)
{
    GridPrinter& e = e_;
    if (index <= 2) {
        QLineEdit* t = Text1[static_cast<size_t>(index)];
        if (t->text().isEmpty()) t->setText("0");
        const long v = FieldNumber(index);
        if (index == 0 && v < e.PagesWide) t->setText(QString::number(v + 1));
        if (index == 1 && v < e.PagesHigh) t->setText(QString::number(v + 1));
        if (index == 2) {
            bool numeric = false;
            t->text().trimmed().toLong(&numeric);
            t->setText(numeric ? QString::number(v < 32767 ? v + 1 : v) : QString("2"));
        }
        StoreSheetField(index);
        return;
    }
    double& m = SpinMargin(index);
    const double extent = index <= 4 ? e.PrinterMetrics.PrintableHeight : e.PrinterMetrics.PrintableWidth;
    if (extent + SpinStrip(index) + e.MarginStep > m) m += e.MarginStep;
    e.PageMargins.SetByCaller = true;
    ShowMargins();
}

void P001::optPPS_Click(int index)
{
    GridPrinter& e = e_;
    if (OrientationBusy) return;
    OrientationBusy = true;
    if (index < 0) e.CurrentOrientation = e.CurrentOrientation == 2 ? 1 : 2;  // the paper icon toggles
    else e.CurrentOrientation = optPPS[0]->isChecked() ? 1 : 2;
    SkipOnError([&] { e.Printer().SetOrientation(static_cast<int>(e.CurrentOrientation)); });
    DoEvents();
    SkipOnError([&] {
        e.GetPrinterMetrics();
        e.CountPages(true);
        ShowPaperDetails();
    });
    OrientationBusy = false;
}

void P001::cbPaperSize_Click()
{
    const int code = cbPaperSize->currentData().toInt();
    if (code == -1 || cbPaperSize->currentIndex() < 0) return;
    SkipOnError([&] { e_.Printer().SetPaperSize(code); });
    ShowPaperDetails();
}

void P001::reject()
{
    if (e_.WindowLayout == 0) e_.AbandonRun = true;
    QDialog::reject();
}

void P001::closeEvent(QCloseEvent* event)
{
    if (e_.WindowLayout == 0) e_.AbandonRun = true;
    QDialog::closeEvent(event);
}

}  // namespace kv::gridprint
