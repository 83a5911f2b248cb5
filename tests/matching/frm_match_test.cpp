// The matching window on its own: tab rules (status bar, help topics), the
// layout rule, a refused matching run and a failed "Save Log".
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/path_text.h"
#include "core/dialogs.h"
#include "core/shared_state.h"
#include "matching/ui/frm_match.h"
#include "platform/chart/chart_control.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/twips.h"
#include "tests/support/kv_test.h"

namespace {

using kv::frmMatch;

// A scan of 100 points from 6.9 to 7.098 cm taken `hours` after the start.
std::string Scan(int hours, double level)
{
    char line[96];
    std::snprintf(line, sizeof line, "R 1 20.0 45000 %7d 0.114E+12 280 1\r\n", 3600 * hours);
    std::string text = std::string("cell 1\r\n") + line;
    for (int j = 0; j < 100; ++j) {
        const double r = 6.9 + 0.002 * j;
        std::snprintf(line, sizeof line, "%11.4f%15.5f\r\n", r, level * std::exp(2.0 * (r - 6.9)));
        text += line;
    }
    return text;
}

class FrmMatchTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        w = std::make_unique<frmMatch>();
        w->resize(1000, 600);
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        w.reset();
        KvTest::TearDown();
    }
    void Load()
    {
        const std::string dir = kvtest::MakeTempDir();
        std::vector<std::string> paths;
        for (int k = 1; k <= 3; ++k) {
            paths.push_back(dir + "/s" + std::to_string(k) + ".ra1");
            kvtest::WriteFileText(paths.back(), Scan(k, 1.0 + 0.01 * (3 - k)));
        }
        dialogs.answerOpen(paths);
        QTest::mouseClick(w->cmdLoadFiles, Qt::LeftButton);
        ASSERT_EQ(w->lisMatchFiles->count(), 3);
    }
    int Help() const { return w->SSTab1->property("helpContext").toInt(); }
    std::unique_ptr<frmMatch> w;
};

// The scan time comes from the columns of the chosen file kind: 14-23 under
// the electrophoresis filter, 16-22 under the others.
TEST_F(FrmMatchTest, TheChosenFilterDecidesTheTimeColumns)
{
    const std::string dir = kvtest::MakeTempDir();
    std::vector<std::string> paths;
    for (int k = 1; k <= 2; ++k) {
        std::string text = Scan(k, 1.0);
        const std::size_t header = text.find("\r\n") + 2;
        text.replace(header, text.find("\r\n", header) - header, "R 1 20.0 450 123456789" + std::to_string(k));
        paths.push_back(dir + "/e" + std::to_string(k) + ".el1");
        kvtest::WriteFileText(paths.back(), text);
    }
    const struct {
        std::size_t option;
        int firstTime;
    } cases[] = {{0, 3456789}, {3, 1234567891}};  // absorbance; electrophoresis
    for (const auto& c : cases) {
        w->optFileFilter[c.option]->setChecked(true);
        dialogs.answerOpen(paths);
        QTest::mouseClick(w->cmdLoadFiles, Qt::LeftButton);
        ASSERT_EQ(w->state().m_ScanCount, 2) << c.option;
        EXPECT_EQ(w->state().m_Scans(0).time, c.firstTime) << c.option;
    }
}

TEST_F(FrmMatchTest, TabChangesSetTheStatusBarAndTheHelpTopic)
{
    Load();
    QTest::mouseClick(w->cmdDoMatch, Qt::LeftButton);
    ASSERT_TRUE(w->SSTab1->isTabEnabled(4));
    QLabel* readout = w->matchStatusPanel1;
    QPushButton* save = w->matchStatusPanel2;
    struct Step {
        int tab;
        int help;
        bool saveShown;
    };
    // "RMS vs Time" has no topic of its own: it keeps the one before it.
    const Step steps[] = {{1, 6020, false}, {2, 6030, true}, {4, 6030, false}, {3, 6040, false},
                          {4, 6040, false}, {0, 6010, false}};
    for (const Step& s : steps) {
        if (s.tab != 1) readout->setText("6.9, 7");
        w->SSTab1->setCurrentIndex(s.tab);
        EXPECT_EQ(Help(), s.help) << s.tab;
        EXPECT_EQ(!save->isHidden(), s.saveShown) << s.tab;
        EXPECT_EQ(save->isEnabled(), s.saveShown) << s.tab;
        EXPECT_TRUE(readout->text().isEmpty()) << s.tab;
    }
    EXPECT_EQ(w->cmdDoMatch->property("helpContext").toInt(), 6020);
    EXPECT_EQ(w->property("helpContext").toInt(), 6000);
}

TEST_F(FrmMatchTest, TheChartsFollowTheWindowSize)
{
    Load();
    w->SSTab1->setCurrentIndex(1);
    for (const QSize size : {QSize(1000, 600), QSize(1500, 900)}) {
        w->resize(size);
        QApplication::processEvents();
        const int bar = w->matchStatusBar->height();
        EXPECT_EQ(w->matchStatusBar->geometry(), QRect(0, size.height() - bar, size.width(), bar));
        const QRect tabs = w->SSTab1->geometry();
        EXPECT_EQ(tabs.x(), qRound(0.01 * size.width()));
        EXPECT_EQ(tabs.width(), qRound(0.98 * size.width()));
        const QWidget* page = w->teeMatch->parentWidget();
        const QRect chart = w->teeMatch->geometry();
        EXPECT_EQ(chart.x(), qRound(0.02 * page->width()));
        EXPECT_EQ(chart.width(), qRound(0.96 * page->width()));
        const QRect button = w->cmdDoMatch->geometry();
        EXPECT_EQ(button.bottom() + 1, page->height() - kv::TwipsToPixels(150));  // 150 twips from the page's foot
        EXPECT_LE(std::abs(button.center().x() - chart.center().x()), 1);          // centred under the chart
        EXPECT_LT(chart.bottom(), button.top());
    }
}

TEST_F(FrmMatchTest, ARefusedRunWritesNothingAndKeepsTheTabs)
{
    Load();
    w->teeMatch->colorLine(0).value = 7.0;  // no reference point between the lines
    w->teeMatch->colorLine(1).value = 7.001;
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w->cmdDoMatch, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 2u);  // the open dialog and the refusal
    EXPECT_EQ(dialogs.shown()[1].text,
              "Fewer than five points of the reference scan lie between the range lines.  Move the lines apart and "
              "try again!");
    EXPECT_TRUE(w->rtMatchBox->toPlainText().isEmpty());
    EXPECT_TRUE(w->SSTab1->isTabEnabled(1));
    EXPECT_FALSE(w->SSTab1->isTabEnabled(2));
}

TEST_F(FrmMatchTest, SaveLogProposesMatchRtfInTheScanFolderAndReportsAFailure)
{
    Load();
    QTest::mouseClick(w->cmdDoMatch, Qt::LeftButton);
    w->SSTab1->setCurrentIndex(2);
    const std::string bad = kvtest::MakeTempDir() + "/no such folder/Match.rtf";
    dialogs.answerSave(bad);
    dialogs.answerMsgBox(kv::mb::OK);
    QTest::mouseClick(w->matchStatusPanel2, Qt::LeftButton);
    ASSERT_EQ(dialogs.fileRequests().size(), 2u);
    const kv::FileDialogRequest& req = dialogs.fileRequests()[1];
    EXPECT_EQ(req.title, "Save");
    EXPECT_EQ(req.fileName, "Match.rtf");
    EXPECT_EQ(req.initialDir, w->txtMatchDir->text().toStdString());
    EXPECT_EQ(req.filter, "Rich Text File (*.rtf)|*.rtf");
    EXPECT_TRUE(req.overwritePrompt);
    ASSERT_EQ(dialogs.shown().back().kind, "MsgBox");
    EXPECT_EQ(dialogs.shown().back().text.rfind(kv::PathText(bad) + " could not be saved: ", 0), 0u) << dialogs.shown().back().text;
    // Cancel: nothing at all.
    dialogs.answerSave(std::nullopt);
    QTest::mouseClick(w->matchStatusPanel2, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().back().kind, "SaveFile");
}

}  // namespace
