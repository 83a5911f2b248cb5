#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPushButton>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include "platform/dialogs/qt_dialogs.h"
#include "tests/support/kv_test.h"

namespace {

TEST(QtDialogsTest, ClassicFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(kv::QtNameFilters("Text (*.txt)|*.txt|All Files|*.*"), "Text (*.txt);;All Files (*.*)");
    EXPECT_EQ(kv::QtNameFilters("Scan Files|*.RA*;*.IP*"), "Scan Files (*.RA* *.IP*)");
    EXPECT_EQ(kv::QtNameFilters(""), "");
}

// Presses the button with the given text on the message box that opens next,
// and records what the box showed.
struct BoxPresser {
    QString shownText, shownTitle;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    void Press(const QString& button)
    {
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            shownTitle = box->windowTitle();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text().remove('&');
                if (b->text().remove('&') == button) b->click();
            }
        });
    }
};

QProgressDialog* ShownProgress()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->objectName() == "dlgProgress" && p->isVisible())
            return p;
    return nullptr;
}

// A short command shows no progress window; one that runs past a second
// shows it (modal for the whole program, so no other command starts while
// it lets events run), and its Cancel stops the command at its next step.
TEST(QtDialogsTest, ProgressShowsAfterASecondAndItsCancelStopsTheCommand)
{
    kvtest::EnsureApp();
    kv::QtDialogs d;
    {
        auto progress = d.ShowProgress("Loading files...", "Load Multiple Files", 100);
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(progress->Advance(i));
        EXPECT_EQ(ShownProgress(), nullptr);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kv::kProgressDelayMs + 100) QThread::msleep(20);
        EXPECT_TRUE(progress->Advance(11));
        QProgressDialog* shown = ShownProgress();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Load Multiple Files");
        EXPECT_EQ(shown->labelText(), "Loading files... 11 of 100");
        EXPECT_EQ(shown->maximum(), 100);
        EXPECT_EQ(shown->value(), 11);
        EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
        auto* cancel = shown->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_FALSE(progress->Advance(12));
    }
    EXPECT_EQ(ShownProgress(), nullptr);  // gone with the command
}

TEST(QtDialogsTest, MessageBoxesHaveTheClassicButtonsAndAnswers)
{
    kvtest::EnsureApp();
    kv::QtDialogs d;
    BoxPresser p;
    p.Press("No");
    EXPECT_EQ(d.MsgBox("Exit Program?", kv::mb::YesNo | kv::mb::Question, ""), kv::mb::No);
    EXPECT_EQ(p.shownText, "Exit Program?");
    EXPECT_EQ(p.shownTitle, "Kestrevan");
    EXPECT_EQ(p.icon, QMessageBox::Question);
    EXPECT_EQ(p.buttons.size(), 2);

    BoxPresser q;
    q.Press("Cancel");
    EXPECT_EQ(d.MsgBox("Save?", kv::mb::YesNoCancel | kv::mb::Exclamation, "Title"), kv::mb::Cancel);
    EXPECT_EQ(q.shownTitle, "Title");
    EXPECT_EQ(q.icon, QMessageBox::Warning);
    EXPECT_EQ(q.buttons.size(), 3);

    BoxPresser r;
    r.Press("OK");
    EXPECT_EQ(d.MsgBox("Text \xB1 1", kv::mb::OKOnly, ""), kv::mb::OK);
    EXPECT_EQ(r.shownText, QString::fromUtf8("Text \xC2\xB1 1"));  // Latin-1 plus-minus sign
    EXPECT_EQ(r.icon, QMessageBox::NoIcon);

    // Save, Discard and Cancel answer Yes, No and Cancel.
    const std::pair<const char*, int> saveDiscardCancel[] = {{"Save", kv::mb::Yes}, {"Discard", kv::mb::No}, {"Cancel", kv::mb::Cancel}};
    for (const auto& [button, answer] : saveDiscardCancel) {
        BoxPresser s;
        s.Press(button);
        EXPECT_EQ(d.MsgBox("Save first?", kv::mb::SaveDiscardCancel | kv::mb::Exclamation, ""), answer) << button;
        s.buttons.sort();
        EXPECT_EQ(s.buttons, QStringList({"Cancel", "Discard", "Save"}));
    }
}

TEST(QtDialogsTest, TheSuffixOfAFilterIsItsOnePlainExtension)
{
    EXPECT_EQ(kv::FilterSuffix("RA8 (*.RA8)"), "RA8");
    EXPECT_EQ(kv::FilterSuffix("Zipped Experiment File (*.exz)"), "exz");
    EXPECT_EQ(kv::FilterSuffix("Scans (*.RA* *.IP*)"), "");
    EXPECT_EQ(kv::FilterSuffix("All Files (*.*)"), "");
    EXPECT_EQ(kv::FilterSuffix(""), "");
}

// Types `name` into the save dialog that opens next, after choosing the
// filter at `filterIndex` (0-based) when it is not negative, and accepts.
void TypeIntoSaveDialog(const QString& name, int filterIndex)
{
    QTimer::singleShot(0, [=] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        if (filterIndex >= 0) {
            auto* types = d->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            types->setCurrentIndex(filterIndex);
            emit types->activated(filterIndex);  // what a choice with the mouse sends
            emit types->textActivated(types->itemText(filterIndex));
        }
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QMetaObject::invokeMethod(d, "accept");
    });
}

// A simulated scan saved as "simdimer" with the RA8 filter is simdimer.RA8,
// which the data window's "*.IP*;*.RA*" list shows; a typed extension stays.
TEST(QtDialogsTest, ASaveDialogAddsTheChosenFiltersExtension)
{
    kvtest::EnsureApp();
    const std::string dir = kvtest::MakeTempDir();
    kv::QtDialogs d;
    kv::FileDialogRequest req;
    req.title = "Save";
    req.initialDir = dir;
    req.filter = "RA8 (*.RA8)|*.RA8";
    struct Case {
        std::string filter;
        int chosen;
        QString typed;
        std::string saved;
    };
    const Case cases[] = {
        {"RA8 (*.RA8)|*.RA8", -1, "simdimer", "simdimer.RA8"},
        {"IP8 (*.IP8)|*.IP8", -1, "run.2", "run.2"},  // has an extension of its own
        {"Rich Text File (*.rtf)|*.rtf|Zipped (*.exz)|*.exz", 1, "exp", "exp.exz"},
        {"All Files (*.*)|*.*", -1, "notes", "notes"},
    };
    for (const Case& c : cases) {
        req.filter = c.filter;
        TypeIntoSaveDialog(c.typed, c.chosen);
        const auto path = d.SaveFile(req);
        ASSERT_TRUE(path.has_value()) << c.filter;
        EXPECT_EQ(*path, dir + "/" + c.saved) << c.filter;
    }
}

}  // namespace

namespace {

// The printer set-up shows the page as it is, offers the printer's papers and
// no other, and gives back the paper and orientation chosen; the copies pass
// through; Cancel gives nothing.
TEST(QtDialogsTest, PrinterSetupShowsThePageAndGivesBackTheChoice)
{
    kvtest::EnsureApp();
    kv::QtDialogs d;
    kv::PageSetupChoice letter;
    letter.paperName = "Letter";
    letter.widthMm = 215.9;
    letter.heightMm = 279.4;
    letter.copies = 3;
    letter.papers = {{"Letter", 215.9, 279.4}, {"A4", 210, 297}, {"A5", 148, 210}};
    QString shownPaper;
    QStringList offered;
    bool shownPortrait = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        auto* paper = w->findChild<QComboBox*>("cmbPaper");
        shownPaper = paper->currentText();
        for (int i = 0; i < paper->count(); ++i) offered << paper->itemText(i);
        shownPortrait = w->findChild<QRadioButton*>("optPortrait")->isChecked();
        paper->setCurrentIndex(paper->findText("A4"));
        w->findChild<QRadioButton*>("optLandscape")->click();
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const std::optional<kv::PageSetupChoice> chosen = d.PrinterSetup(letter);
    EXPECT_EQ(shownPaper, "Letter");
    EXPECT_EQ(offered, QStringList({"Letter", "A4", "A5"}));
    EXPECT_TRUE(shownPortrait);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_NEAR(chosen->widthMm, 210, 0.05);
    EXPECT_NEAR(chosen->heightMm, 297, 0.05);
    EXPECT_EQ(chosen->orientation, 2);
    EXPECT_EQ(chosen->copies, 3);

    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(d.PrinterSetup(letter).has_value());
}

}  // namespace
