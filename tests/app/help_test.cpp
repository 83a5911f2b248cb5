// The help as shipped in data/help/: every context number the program gives a
// window, tab or menu opens a page of its own; every link and picture of every
// page resolves; F1 in the running program opens the page of what is in front.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <map>
#include <set>

#include "app/startup.h"
#include "core/qt/settings.h"
#include "mainwindow/frm_main.h"
#include "platform/help/help_contexts.h"
#include "platform/help/help_viewer.h"
#include "tests/support/kv_test.h"

namespace {

const QString kHelp = KV_SOURCE_DIR "/data/help";

QString ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// "page.html#anchor": the page exists and, when an anchor is given, holds it.
bool Resolves(const QString& target, QString* why)
{
    const QString page = target.section('#', 0, 0), anchor = target.section('#', 1);
    const QString text = ReadAll(QDir(kHelp).filePath(page));
    if (text.isEmpty()) {
        *why = "no page " + page;
        return false;
    }
    if (!anchor.isEmpty() && !text.contains("id=\"" + anchor + "\"") && !text.contains("name=\"" + anchor + "\"")) {
        *why = "no anchor " + target;
        return false;
    }
    return true;
}

std::map<int, QString> ContextsFile()
{
    std::map<int, QString> out;
    for (const QString& line : ReadAll(QDir(kHelp).filePath("contexts.txt")).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() == 2) out[parts[0].toInt()] = parts[1];
    }
    return out;
}

TEST(HelpPages, EveryContextOfTheProgramHasItsOwnPage)
{
    const std::map<int, QString> contexts = ContextsFile();
    for (int c : kv::help::kAllContexts) {
        ASSERT_TRUE(contexts.count(c)) << "context " << c << " opens only the contents";
        QString why;
        EXPECT_TRUE(Resolves(contexts.at(c), &why)) << c << ": " << why.toStdString();
        EXPECT_NE(contexts.at(c), "index.html") << c;
    }
    // And the file names no number the program does not give.
    const std::set<int> declared(kv::help::kAllContexts.begin(), kv::help::kAllContexts.end());
    for (const auto& [c, page] : contexts) EXPECT_TRUE(declared.count(c)) << c << " " << page.toStdString();
}

TEST(HelpPages, EveryLinkAndPictureResolvesAndEveryPageIsReached)
{
    const QRegularExpression ref("(href|src)=\"([^\"]*)\"");
    std::set<QString> linked = {"index.html"};
    const QStringList pages = QDir(kHelp).entryList({"*.html"}, QDir::Files);
    ASSERT_GT(pages.size(), 30);
    for (const QString& page : pages) {
        const QString text = ReadAll(QDir(kHelp).filePath(page));
        EXPECT_TRUE(text.contains("<title>")) << page.toStdString();
        for (auto it = ref.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString target = m.captured(2);
            QString why;
            if (m.captured(1) == "src") {
                EXPECT_TRUE(QFile::exists(QDir(kHelp).filePath(target))) << page.toStdString() << ": no picture "
                                                                        << target.toStdString();
            } else {
                EXPECT_FALSE(target.contains(':')) << page.toStdString() << " links outside the help: " << target.toStdString();
                EXPECT_TRUE(Resolves(target, &why)) << page.toStdString() << ": " << why.toStdString();
                linked.insert(target.section('#', 0, 0));
            }
        }
    }
    for (const QString& page : pages) EXPECT_TRUE(linked.count(page)) << page.toStdString() << " is linked from no page";
}

// The help quotes the questions asked before the experiment goes as the
// program asks them, on the pages of the File menu and the main window, and
// the log's page points there.
TEST(HelpPages, TheClosingQuestionsAreQuotedAsTheProgramAsksThem)
{
    const QString exitPage = ReadAll(QDir(kHelp).filePath("menu-file.html")).simplified();
    for (const char* question : {"Exit Program?", "Discard current Log contents?", "Discard Current Experiment?",
                                 kv::kUnsavedExitText, kv::kUnsavedNewText, kv::kUnsavedOpenText}) {
        const QString quoted = "\"" + QString(question).replace("\r\n\r\n", " ") + "\"";
        EXPECT_TRUE(exitPage.contains(quoted)) << quoted.toStdString();
    }
    EXPECT_TRUE(ReadAll(QDir(kHelp).filePath("main-window.html")).contains("Save, Discard, Cancel"));
    EXPECT_TRUE(ReadAll(QDir(kHelp).filePath("log.html")).contains("href=\"menu-file.html\""));
}

TEST(HelpPages, TheSearchFindsAnyWordOfAnyPageBestFirst)
{
    kvtest::EnsureApp();
    kv::HelpViewer viewer(nullptr, kHelp);
    // Every word of every page finds that page, in any case.
    const QRegularExpression word("[A-Za-z]{4,}");
    for (const QString& page : QDir(kHelp).entryList({"*.html"}, QDir::Files)) {
        QTextDocument doc;
        doc.setHtml(ReadAll(QDir(kHelp).filePath(page)));
        QStringList words;
        for (auto it = word.globalMatch(doc.toPlainText()); it.hasNext();) words << it.next().captured();
        words.removeDuplicates();
        for (const QString& w : words) {
            ASSERT_TRUE(viewer.Search(w.toUpper()).contains(page)) << w.toStdString() << " misses " << page.toStdString();
        }
    }
    // Pages that hold more of the words, and hold them more often, come first.
    EXPECT_EQ(viewer.Search("meniscus").value(0), "edit.html");
    EXPECT_EQ(viewer.Search("not found bracketed").value(0), "confidence.html");
    EXPECT_EQ(viewer.Search("channels.txt geometry").value(0), "cell-geometry.html");
    EXPECT_TRUE(viewer.Search("qwxzv").isEmpty());
}

class HelpInTheProgram : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kvtest::ForgetSettings();  // a first start, whatever the tests before saved
        // A user who has seen the hints: the Fit Control tab opens without one.
        kv::SaveSetting("Settings", "ShowHints", "0");
        kv::StartupOptions o;
        o.programFolder = KV_SOURCE_DIR "/data";  // the help lies in data/help
        w = kv::Startup(o);
    }
    // The page F1 on `target` opens, with its anchor.
    QString F1(QWidget* target)
    {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(target, &f1);
        auto* viewer = w->findChild<kv::HelpViewer*>("helpViewer");
        if (!viewer || !viewer->isVisible()) return {};
        const QUrl shown = viewer->findChild<QTextBrowser*>("helpBrowser")->source();
        return shown.fileName() + (shown.hasFragment() ? "#" + shown.fragment() : QString());
    }
    void ClickTab(QTabWidget* tabs, int i)
    {
        tabs->setTabEnabled(i, true);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        ASSERT_EQ(tabs->currentIndex(), i);
    }
    std::unique_ptr<kv::frmMain> w;
};

TEST_F(HelpInTheProgram, F1OpensThePageOfTheMenuTabOrWindowInFront)
{
    const std::map<int, QString> pages = ContextsFile();
    // The menus.
    for (const char* menu : {"mnuFile", "mnuGraph", "mnuOptions", "mnuWindow", "mnuHelp", "mnuOptFitting"}) {
        QMenu* m = w->Menu(menu);
        EXPECT_EQ(F1(m), pages.at(kv::help::ContextAt(m))) << menu;
        EXPECT_NE(kv::help::ContextAt(m), kv::help::kContents) << menu;
    }
    // The data window's pages: a control on each page, and the tab bar.
    auto* dataTab = w->findChild<QTabWidget*>("dataTab");
    const std::pair<int, const char*> dataPages[] = {
        {0, "source-files.html"}, {1, "loaded-data.html"}, {2, "fit-control.html"}, {3, "edit.html"}};
    for (const auto& [i, page] : dataPages) {
        ClickTab(dataTab, i);
        EXPECT_EQ(F1(dataTab->tabBar()), page);
        const QList<QWidget*> controls = dataTab->widget(i)->findChildren<QWidget*>();
        ASSERT_FALSE(controls.isEmpty());
        EXPECT_EQ(F1(controls.back()), page) << controls.back()->objectName().toStdString();
    }
    // The log and the main window itself.
    EXPECT_EQ(F1(w->findChild<QWidget*>("logFile")), "log.html");
    EXPECT_EQ(F1(w.get()), "main-window.html");
    EXPECT_EQ(F1(w->findChild<QWidget*>("helpSearch")), "index.html");
    // The simulation window's tabs.
    w->Item("mnuSimulate")->trigger();
    auto* tabSim = w->findChild<QTabWidget*>("tabSim");
    ASSERT_NE(tabSim, nullptr);
    const char* simPages[] = {"simulation.html#input", "simulation.html#data", "simulation.html#plots"};
    for (int i = 0; i < 3; ++i) {
        tabSim->setTabEnabled(i, true);
        tabSim->setCurrentIndex(i);
        EXPECT_EQ(F1(tabSim->widget(i)->findChildren<QWidget*>().value(0)), simPages[i]);
        EXPECT_EQ(F1(tabSim->tabBar()), simPages[i]);
    }
}

TEST_F(HelpInTheProgram, F1OnATabShowsItsSectionOfThePage)
{
    // A tab's number leads to a section of a page: the page is shown, scrolled
    // to that section, not an empty window.
    w->Item("mnuSimulate")->trigger();
    auto* tabSim = w->findChild<QTabWidget*>("tabSim");
    ASSERT_NE(tabSim, nullptr);
    tabSim->setTabEnabled(2, true);
    tabSim->setCurrentIndex(2);
    EXPECT_EQ(F1(tabSim->tabBar()), "simulation.html#plots");
    auto* browser = w->findChild<kv::HelpViewer*>("helpViewer")->findChild<QTextBrowser*>("helpBrowser");
    EXPECT_EQ(browser->source().fileName(), "simulation.html");
    EXPECT_EQ(browser->source().fragment(), "plots");
    EXPECT_TRUE(browser->toPlainText().contains("Plots")) << browser->toPlainText().toStdString();
    // The matching window's Results tab likewise.
    w->Item("mnuMatch")->trigger();
    auto* tabs = w->findChild<QTabWidget*>("SSTab1");
    ASSERT_NE(tabs, nullptr);
    ClickTab(tabs, 2);
    EXPECT_EQ(F1(tabs->tabBar()), "match.html#results");
    EXPECT_TRUE(browser->toPlainText().contains("Results")) << browser->toPlainText().toStdString();
}

TEST_F(HelpInTheProgram, OverAModalWindowTheHelpTakesInputToo)
{
    // F1 in the modal About window: the help opens above it, modal itself, so
    // that it can be read and scrolled while the About window waits.
    QString shown;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        shown = F1(about->findChild<QWidget*>("cmdOK"));
        auto* viewer = w->findChild<kv::HelpViewer*>("helpViewer");
        modality = viewer->windowModality();
        viewer->close();
        about->close();
    });
    w->Item("mnuHelpAbout")->trigger();
    EXPECT_EQ(shown, "about.html");
    EXPECT_EQ(modality, Qt::ApplicationModal);
    // Without a modal window it is an ordinary window again.
    EXPECT_EQ(F1(w->findChild<QWidget*>("logFile")), "log.html");
    EXPECT_EQ(w->findChild<kv::HelpViewer*>("helpViewer")->windowModality(), Qt::NonModal);
}

TEST_F(HelpInTheProgram, EveryNumberTheWindowsCarryIsDeclaredAndHasAPage)
{
    w->Item("mnuSimulate")->trigger();
    std::set<int> declared(kv::help::kAllContexts.begin(), kv::help::kAllContexts.end());
    std::map<int, QString> pages = ContextsFile();
    // F1 inside the help window opens the contents.
    w->Item("mnuHelpContents")->trigger();
    declared.insert(kv::help::kContents);
    pages[kv::help::kContents] = "index.html";
    int seen = 0;
    for (QWidget* top : QApplication::allWidgets()) {
        const QVariant c = top->property(kv::help::kContextProperty);
        if (!c.isValid()) continue;
        ++seen;
        EXPECT_TRUE(declared.count(c.toInt())) << top->objectName().toStdString() << " " << c.toInt();
        EXPECT_TRUE(pages.count(c.toInt())) << top->objectName().toStdString() << " " << c.toInt();
    }
    EXPECT_GT(seen, 15);
}

}  // namespace
