#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <map>

#include "mainwindow/frm_about.h"
#include "platform/help/help_viewer.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

class HelpTest : public kvtest::MainWindowTest {
protected:
    kv::HelpViewer* Viewer() { return w->findChild<kv::HelpViewer*>("helpViewer"); }
    QString Shown() { return Viewer()->findChild<QTextBrowser*>("helpBrowser")->source().fileName(); }
};

TEST_F(HelpTest, ContentsContextsAndSearch)
{
    folder = KV_SOURCE_DIR "/data";  // the shipped help lies in data/help
    Start();
    Item("mnuHelpContents")->trigger();
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_TRUE(Viewer()->isVisible());
    EXPECT_EQ(Shown(), "index.html");
    const std::pair<int, const char*> contexts[] = {{1010, "menu-file.html"}, {1020, "menu-graphs.html"},
                                                    {1030, "menu-print.html"}, {1040, "menu-options.html"},
                                                    {1050, "simulation.html"}, {1060, "menu-window.html"},
                                                    {4711, "index.html"}};
    for (const auto& [context, page] : contexts) {
        w->ShowHelpContext(context);
        EXPECT_EQ(Shown(), page) << context;
    }
    Item("mnuHelpSearchForHelpOn")->trigger();
    EXPECT_TRUE(Viewer()->Search("density vbar").mid(0, 3).contains("menu-options.html"));
    EXPECT_TRUE(Viewer()->Search("qwxzv zzyzx").isEmpty());
    // One help window for the run.
    EXPECT_EQ(w->findChildren<kv::HelpViewer*>().size(), 1);
}

TEST_F(HelpTest, F1OnAnOpenMenuShowsItsPage)
{
    folder = KV_SOURCE_DIR "/data";
    Start();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(w->Menu("mnuOptions"), &f1);
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_EQ(Shown(), "menu-options.html");
}

TEST_F(HelpTest, AMissingHelpFolderIsReportedInTheHelpWindow)
{
    Start();  // a program folder without help pages
    Item("mnuHelpContents")->trigger();
    EXPECT_TRUE(Viewer()->findChild<QTextBrowser*>("helpBrowser")->toPlainText().contains("could not be found"));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(HelpTest, TheAboutWindowIsModalAndSaysWhatItIs)
{
    Start();
    std::map<std::string, QString> labels;
    bool modal = false;
    bool disclaimerShown = true;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<kv::frmAbout*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        modal = about->isModal();
        labels["caption"] = about->windowTitle();
        for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblDescription1", "lblDisclaimer"})
            labels[name] = about->findChild<QLabel*>(name)->text();
        disclaimerShown = about->findChild<QLabel*>("lblDisclaimer")->isVisible();
        labels["ok"] = about->findChild<QPushButton*>("cmdOK")->text();
        labels["sys"] = about->findChild<QPushButton*>("cmdSysInfo")->text();
        dialogs.answerMsgBox(kv::mb::OK);
        about->findChild<QPushButton*>("cmdSysInfo")->click();
        about->findChild<QPushButton*>("cmdOK")->click();
    });
    Item("mnuHelpAbout")->trigger();  // returns when the window closes
    EXPECT_TRUE(modal);
    EXPECT_EQ(labels["caption"], "About Kestrevan");
    EXPECT_EQ(labels["lblTitle"], "Kestrevan");
    EXPECT_EQ(labels["lblVersion"], "Version 0.1.0");
    EXPECT_EQ(labels["lblDescription"], "Kestrevan fits self- and hetero-association models to "
                                        "sedimentation-equilibrium scans of the analytical ultracentrifuge, "
                                        "many scans at once.");
    EXPECT_EQ(labels["lblDescription1"], "It also simulates equilibrium scans for every model and matches a "
                                         "series of scans of one cell against a reference scan.");
    // No warning is given, so no "Warning:" line stands there without one.
    EXPECT_EQ(labels["lblDisclaimer"], "");
    EXPECT_FALSE(disclaimerShown);
    EXPECT_EQ(labels["ok"], "&OK");
    EXPECT_EQ(labels["sys"], "&System Info...");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "System Information Is Unavailable At This Time");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly);
    EXPECT_EQ(dialogs.shown()[0].title, "Kestrevan");
}

}  // namespace
