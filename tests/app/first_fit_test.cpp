// "Your first fit" of the help, step by step as the page tells it, on the
// example scans that scripts/make-examples simulates: the fit must find the
// true values the page states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>

#include "app/startup.h"
#include "core/shared_state.h"
#include "engine/worker_pool.h"
#include "fit/fit_state.h"
#include "mainwindow/frm_main.h"
#include "platform/chart/chart_control.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/support/kv_test.h"

namespace {

class FirstFit : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
        kvtest::ForgetSettings();  // a first start, whatever the tests before saved
    }
    // With KV_HELP_PICTURES set (scripts/help-pictures), the pictures of the
    // help page: window `window` as the page's step shows it.
    void Picture(const char* window, const char* name)
    {
        const char* dir = std::getenv("KV_HELP_PICTURES");
        if (!dir) return;
        QWidget* sub = w->findChild<QWidget*>(window);
        ASSERT_NE(sub, nullptr) << window;
        QApplication::processEvents();
        EXPECT_TRUE(sub->grab().save(QString("%1/%2.png").arg(dir, name)));
    }
    template <class T>
    T* Find(const char* name)
    {
        T* t = w->findChild<T*>(name);
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    void Click(const char* name)
    {
        auto* b = Find<QAbstractButton>(name);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        b->click();
    }
    std::unique_ptr<kv::frmMain> w;
};

// The log as text with an object-replacement character where each picture stands.
constexpr QChar kPicture = QChar::ObjectReplacementCharacter;

QString TextWithPictures(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out += it.fragment().charFormat().isImageFormat() ? QString(kPicture) : it.fragment().text();
        out += "\n";
    }
    return out;
}

TEST_F(FirstFit, FindsTheTrueValuesOfTheExampleScans)
{
    kv::StartupOptions o;
    o.programFolder = KV_SOURCE_DIR "/data";
    w = kv::Startup(o);
    const std::string examples = KV_SOURCE_DIR "/data/examples";

    dialogs.answerFolder(examples);
    Click("btnChangeDir");
    Picture("frmDataWindow", "first-fit-source");
    dialogs.answerOpen({examples + "/00001.RA8", examples + "/00002.RA8", examples + "/00003.RA8"});
    Click("cmdMultiLoad");
    auto* tabs = Find<QTabWidget>("dataTab");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    for (const char* box : {"chkUseData_0", "chkUseData_1", "chkUseData_2"}) EXPECT_TRUE(Find<QCheckBox>(box)->isChecked());
    EXPECT_EQ(Find<QComboBox>("cmbModel")->currentText(), "Ideal");
    Picture("frmDataWindow", "first-fit-loaded");
    // The first time, the hint about the reference-concentration tool: OK.
    bool hinted = false;
    QTimer::singleShot(0, [&] {
        QWidget* hint = QApplication::activeModalWidget();
        ASSERT_NE(hint, nullptr);
        ASSERT_EQ(hint->objectName(), "frmGraphicalRefC");
        hinted = true;
        hint->findChild<QAbstractButton*>("Command1")->click();
    });
    Click("cmdSetFit");
    EXPECT_TRUE(hinted);
    EXPECT_EQ(tabs->currentIndex(), 2);
    dialogs.answerInput("0.740");
    w->Item("mnuSetVbar")->trigger();
    dialogs.answerInput("1.003");
    w->Item("mnuSetRho")->trigger();
    w->Item("mnuUseMW")->trigger();
    // The Fit Control tab as set up: every box ticked, starting values as they stand.
    for (const char* box : {"chkMWB", "chkOffset_0", "chkRefC_0", "chkOffset_2", "chkRefC_2"})
        EXPECT_TRUE(Find<QCheckBox>(box)->isChecked()) << box;
    EXPECT_EQ(Find<QLineEdit>("txtMWB")->text(), "2.909E+4");
    Picture("frmDataWindow", "first-fit-fit-control");
    Click("cmdFitMe");
    // The fit may use every core of the machine (one where there is one).
    EXPECT_TRUE(kv::LastFitRun().completed);
    EXPECT_EQ(kv::LastFitRun().threads, kv::MachineThreads());
    EXPECT_GE(kv::LastFitRun().threads, 1);
    Picture("frmDocument", "first-fit-report");
    const QString log = w->logFile()->toPlainText();

    // True values: buoyant molar mass 50000 x (1 - 0.740 x 1.003) = 12889.0 g/mol,
    // molar mass 50000, baselines 0. The fit must find them within three
    // standard errors (the noise is 0.005 absorbance units).
    const QRegularExpressionMatch mw = QRegularExpression(QString::fromUtf8("Buoyant MW = (\\d+) \u00b1 (\\d+) Da")).match(log);
    ASSERT_TRUE(mw.hasMatch()) << log.toStdString();
    EXPECT_NEAR(mw.captured(1).toDouble(), 12889.0, 3 * mw.captured(2).toDouble());
    const QRegularExpressionMatch m = QRegularExpression("MW = (\\d+) using the current values of vbar = 0.7400 and density = 1.00300").match(log);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 50000, 3 * mw.captured(2).toDouble() / (1 - 0.740 * 1.003));
    // The numbers the page quotes.
    EXPECT_TRUE(log.contains(QString::fromUtf8("Buoyant MW = 12821 \u00b1 39 Da")));
    EXPECT_TRUE(log.contains("MW = 49735 using"));
    EXPECT_TRUE(log.contains("Number of Points: 903"));
    EXPECT_TRUE(log.contains("Degrees of Freedom: 896"));
    EXPECT_TRUE(log.contains("RMS Deviation: 0.00505"));
    EXPECT_EQ(dialogs.shown().size(), 4u);
    // Below the report, one chart per data set, then the fitting time.
    const QString shown = TextWithPictures(*w->logFile()->document());
    const qsizetype variance = shown.lastIndexOf("F(NDF,NDF,1-P) = 1.1197");
    const qsizetype time = shown.lastIndexOf("Fitting Time:");
    ASSERT_GE(variance, 0);
    ASSERT_GT(time, variance);
    EXPECT_EQ(shown.count(kPicture), 3);
    EXPECT_EQ(shown.mid(variance, time - variance).count(kPicture), 3);
    // The same charts are the saved graphs, titled by row and data set.
    ASSERT_EQ(kv::gGraphCount, 3);
    const char* sets[] = {"1_8A10280.dat", "2_8A13280.dat", "3_8A16280.dat"};
    for (int k = 0; k < 3; ++k) {
        kv::ChartControl chart;
        chart.LoadFromStream(kv::gSavedGraphs(k));
        EXPECT_EQ(chart.TitleLine0(), "Graph #" + std::to_string(k + 1) + " :: (" + std::to_string(k + 1) + ") " + sets[k] + " : Data Plot");
    }
    EXPECT_EQ(Find<QLineEdit>("txtMWB")->text(), "4.974E+4");  // written back, as the page says

    // Confidence limits of the molar mass by both criteria (2 SD): both hold
    // the true value, and the joint criterion, with 7 fitted parameters and
    // 896 degrees of freedom, gives the narrower interval.
    auto limits = [&](int method) {
        QString added;
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QCheckBox*>("chkParam_0")->click();
            dlg->findChild<QRadioButton*>(QString("optVRmethod_%1").arg(method))->click();
            const int before = w->logFile()->toPlainText().size();
            dlg->findChild<QPushButton*>("cmdCalcCI")->click();
            added = w->logFile()->toPlainText().mid(before);
            dlg->close();
        });
        Click("cmdCalcCI");
        const QRegularExpressionMatch m =
            QRegularExpression("Buoyant MW = 1.282E\\+4 \\[([-0-9.E+]+),([-0-9.E+]+)\\]").match(added);
        EXPECT_TRUE(m.hasMatch()) << added.toStdString();
        return std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()};
    };
    const auto [low0, high0] = limits(0);
    const auto [low1, high1] = limits(1);
    EXPECT_EQ(low0, 1.242E+4);  // the numbers the page quotes
    EXPECT_EQ(high0, 1.323E+4);
    EXPECT_LT(low0, 12889.0);
    EXPECT_GT(high0, 12889.0);
    EXPECT_LT(low1, 12889.0);
    EXPECT_GT(high1, 12889.0);
    EXPECT_LT(high1 - low1, high0 - low0);
    EXPECT_EQ(low1, 1.267E+4);
    EXPECT_EQ(high1, 1.297E+4);
}

}  // namespace
