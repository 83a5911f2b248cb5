#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
}

}  // namespace
