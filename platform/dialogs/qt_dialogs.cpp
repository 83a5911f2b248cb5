#include "platform/dialogs/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "core/qt/text.h"

namespace kv {

namespace {

constexpr const char* kProgramTitle = "Kestrevan";

QString Title(const std::string& t) { return t.empty() ? QString(kProgramTitle) : Q(t); }
QWidget* Parent() { return QApplication::activeWindow(); }

struct Button {
    QMessageBox::StandardButton qt;
    int answer;
};

std::vector<Button> ButtonsOf(int style)
{
    using B = QMessageBox;
    switch (style & 7) {
    case mb::OKCancel: return {{B::Ok, mb::OK}, {B::Cancel, mb::Cancel}};
    case mb::AbortRetryIgnore: return {{B::Abort, mb::Abort}, {B::Retry, mb::Retry}, {B::Ignore, mb::Ignore}};
    case mb::YesNoCancel: return {{B::Yes, mb::Yes}, {B::No, mb::No}, {B::Cancel, mb::Cancel}};
    case mb::YesNo: return {{B::Yes, mb::Yes}, {B::No, mb::No}};
    case mb::RetryCancel: return {{B::Retry, mb::Retry}, {B::Cancel, mb::Cancel}};
    case mb::SaveDiscardCancel: return {{B::Save, mb::Yes}, {B::Discard, mb::No}, {B::Cancel, mb::Cancel}};
    default: return {{B::Ok, mb::OK}};
    }
}

QMessageBox::Icon IconOf(int style)
{
    switch (style & 0x70) {
    case mb::Critical: return QMessageBox::Critical;
    case mb::Question: return QMessageBox::Question;
    case mb::Exclamation: return QMessageBox::Warning;
    case mb::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

void Prepare(QFileDialog& d, const FileDialogRequest& req)
{
    d.setOption(QFileDialog::DontUseNativeDialog);
    // Scan files carry upper-case extensions on one machine and lower-case on
    // another: the name filters ignore case.
    d.setFilter(d.filter() & ~QDir::CaseSensitive);
    const QString filters = QtNameFilters(req.filter);
    if (!filters.isEmpty()) {
        const QStringList list = filters.split(";;");
        d.setNameFilters(list);
        if (req.filterIndex >= 1 && req.filterIndex <= list.size()) d.selectNameFilter(list[req.filterIndex - 1]);
    }
    if (!req.initialDir.empty()) d.setDirectory(PathQ(req.initialDir));
    if (!req.fileName.empty()) d.selectFile(PathQ(req.fileName));
    // A name typed without extension takes that of the chosen filter ("*.RA8"
    // gives RA8), so a saved file shows in lists of that kind.
    if (!req.defaultExt.empty()) {
        d.setDefaultSuffix(Q(req.defaultExt));
    } else {
        d.setDefaultSuffix(FilterSuffix(d.selectedNameFilter()));
        QObject::connect(&d, &QFileDialog::filterSelected, &d,
                         [&d](const QString& f) { d.setDefaultSuffix(FilterSuffix(f)); });
    }
}

class QtProgress final : public Progress {
public:
    QtProgress(QString text, QString title, int total) : text_(std::move(text)), title_(std::move(title)), total_(total)
    {
        clock_.start();
    }
    bool Advance(int done) override
    {
        if (!dialog_) {
            if (clock_.elapsed() < kProgressDelayMs) return true;
            dialog_ = std::make_unique<QProgressDialog>(text_, "Cancel", 0, std::max(total_, 1), Parent());
            dialog_->setObjectName("dlgProgress");
            dialog_->setWindowTitle(title_);
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setMinimumDuration(0);
            dialog_->setAutoReset(false);
            dialog_->setAutoClose(false);
            dialog_->show();
        }
        // Events (the Cancel button, the windows' repainting) run some
        // twenty times a second, not at every step: a step may be short.
        if (shown_.isValid() && shown_.elapsed() < kUpdateMs) return !dialog_->wasCanceled();
        shown_.start();
        dialog_->setLabelText(QString("%1 %2 of %3").arg(text_).arg(done).arg(total_));
        dialog_->setValue(std::clamp(done, 0, std::max(total_, 1)));
        QApplication::processEvents();
        return !dialog_->wasCanceled();
    }

private:
    QString text_, title_;
    int total_;
    static constexpr int kUpdateMs = 50;
    QElapsedTimer clock_;
    QElapsedTimer shown_;  // since the window was last updated
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

std::unique_ptr<Progress> QtDialogs::ShowProgress(const std::string& text, const std::string& title, int total)
{
    return std::make_unique<QtProgress>(Q(text), Title(title), total);
}

QString FilterSuffix(const QString& nameFilter)
{
    const QRegularExpressionMatch m = QRegularExpression("\\(\\s*\\*\\.([A-Za-z0-9_]+)[\\s)]").match(nameFilter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString QtNameFilters(const std::string& classicFilter)
{
    const QStringList parts = Q(classicFilter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ').trimmed();
        // "Text (*.txt)" already shows its patterns: drop them, they follow once.
        desc.remove(QRegularExpression("\\s*\\([^()]*\\)$"));
        out << desc + " (" + patterns + ")";
    }
    return out.join(";;");
}

int QtDialogs::MsgBox(const std::string& text, int style, const std::string& title)
{
    QMessageBox box(IconOf(style), Title(title), Q(text), QMessageBox::NoButton, Parent());
    const auto buttons = ButtonsOf(style);
    for (const auto& b : buttons) box.addButton(b.qt);
    const std::size_t def = (style & 0x300) == 0x200 ? 2 : (style & 0x300) == 0x100 ? 1 : 0;
    box.setDefaultButton(buttons[std::min(def, buttons.size() - 1)].qt);
    const int pressed = box.exec();
    for (const auto& b : buttons)
        if (pressed == b.qt) return b.answer;
    // Closed without a button (Escape): the cancel value of the set.
    for (int answer : {mb::Cancel, mb::No, mb::Abort})
        for (const auto& b : buttons)
            if (b.answer == answer) return answer;
    return buttons.front().answer;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText)
{
    bool ok = false;
    const QString s = QInputDialog::getText(Parent(), Title(title), Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
    if (!ok) return std::nullopt;
    return S(s);
}

std::vector<std::string> QtDialogs::OpenFile(const FileDialogRequest& req)
{
    QFileDialog d(Parent(), Title(req.title));
    Prepare(d, req);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(req.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<std::string> out;
    if (d.exec() != QDialog::Accepted) return out;
    for (const QString& f : d.selectedFiles()) out.push_back(PathS(f));
    return out;
}

std::optional<std::string> QtDialogs::SaveFile(const FileDialogRequest& req)
{
    QFileDialog d(Parent(), Title(req.title));
    Prepare(d, req);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, !req.overwritePrompt);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return PathS(d.selectedFiles().front());
}

std::string QtDialogs::BrowseForFolder(const std::string& title, const std::string& startFolder)
{
    const QString dir = QFileDialog::getExistingDirectory(Parent(), Title(title), PathQ(startFolder),
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return dir.isEmpty() ? std::string() : PathS(dir);
}

std::optional<FontChoice> QtDialogs::ChooseFont(const FontChoice& current, const std::string& title)
{
    QFont initial(Q(current.name));
    initial.setPointSizeF(current.size > 0 ? current.size : 10.0);
    initial.setBold(current.bold);
    initial.setItalic(current.italic);
    initial.setUnderline(current.underline);
    bool ok = false;
    const QFont f = title.empty() ? QFontDialog::getFont(&ok, initial, Parent())
                                  : QFontDialog::getFont(&ok, initial, Parent(), Q(title));
    if (!ok) return std::nullopt;
    FontChoice c = current;
    c.name = S(f.family());
    c.size = f.pointSizeF();
    c.bold = f.bold();
    c.italic = f.italic();
    c.underline = f.underline();
    return c;
}

std::optional<int> QtDialogs::ChooseColor(int current)
{
    // Colours are 0x00BBGGRR.
    const QColor initial(current & 0xFF, (current >> 8) & 0xFF, (current >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(initial, Parent());
    if (!c.isValid()) return std::nullopt;
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

std::optional<PageSetupChoice> QtDialogs::PrinterSetup(const PageSetupChoice& current)
{
    // The printer is a PDF file, for which Qt's own page set-up dialog is not
    // offered: a dialog of the same choices, the paper and its orientation.
    QDialog dialog(Parent());
    dialog.setObjectName("PrinterSetup");
    dialog.setWindowTitle("Print Setup");
    auto* papers = new QComboBox(&dialog);
    papers->setObjectName("cmbPaper");
    // The printer's own papers, as the Paper Size list of the print options
    // shows them: a paper it does not offer cannot be chosen here either.
    const QPageSize now(QSizeF(current.widthMm, current.heightMm), QPageSize::Millimeter, Q(current.paperName),
                        QPageSize::FuzzyMatch);
    for (const PaperChoice& p : current.papers) {
        const QPageSize page(QSizeF(p.widthMm, p.heightMm), QPageSize::Millimeter, Q(p.name), QPageSize::FuzzyMatch);
        papers->addItem(Q(p.name), QVariant::fromValue(page));
    }
    int at = -1;
    for (int i = 0; i < papers->count(); ++i)
        if (papers->itemData(i).value<QPageSize>().isEquivalentTo(now)) at = i;
    if (at < 0 && now.isValid()) {
        papers->addItem(now.name(), QVariant::fromValue(now));
        at = papers->count() - 1;
    }
    papers->setCurrentIndex(std::max(0, at));
    auto* size = new QLabel(&dialog);
    auto showSize = [papers, size] {
        const QSizeF mm = papers->currentData().value<QPageSize>().size(QPageSize::Millimeter);
        size->setText(QString("%1 x %2 mm").arg(mm.width(), 0, 'f', 1).arg(mm.height(), 0, 'f', 1));
    };
    showSize();
    QObject::connect(papers, &QComboBox::currentIndexChanged, &dialog, showSize);
    auto* portrait = new QRadioButton("Portrait", &dialog);
    portrait->setObjectName("optPortrait");
    auto* landscape = new QRadioButton("Landscape", &dialog);
    landscape->setObjectName("optLandscape");
    (current.orientation == 2 ? landscape : portrait)->setChecked(true);
    auto* paperBox = new QGroupBox("Paper", &dialog);
    auto* paperForm = new QFormLayout(paperBox);
    paperForm->addRow("Size:", papers);
    paperForm->addRow("", size);
    auto* orientationBox = new QGroupBox("Orientation", &dialog);
    auto* orientationRow = new QHBoxLayout(orientationBox);
    orientationRow->addWidget(portrait);
    orientationRow->addWidget(landscape);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(paperBox);
    layout->addWidget(orientationBox);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QPageSize chosenSize = papers->currentData().value<QPageSize>();
    const QSizeF mm = chosenSize.size(QPageSize::Millimeter);
    PageSetupChoice chosen = current;
    chosen.paperName = S(chosenSize.name());
    chosen.widthMm = std::min(mm.width(), mm.height());
    chosen.heightMm = std::max(mm.width(), mm.height());
    chosen.orientation = landscape->isChecked() ? 2 : 1;
    return chosen;
}

int QtDialogs::PopupMenu(const std::vector<std::string>& items)
{
    std::vector<PopupItem> shown;
    for (const auto& item : items) shown.push_back({item});
    return ShowPopup(shown);
}

int QtDialogs::ShowPopup(const std::vector<PopupItem>& items)
{
    QMenu menu(Parent());
    std::vector<QAction*> actions;
    for (const auto& item : items) {
        QAction* a = menu.addAction(Q(item.caption));
        a->setEnabled(item.enabled);
        a->setCheckable(item.checked);
        a->setChecked(item.checked);
        actions.push_back(a);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen) return static_cast<int>(i);
    return -1;
}

}  // namespace kv
