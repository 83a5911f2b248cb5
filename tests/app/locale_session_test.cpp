// One session of the started program on a desktop that writes decimal commas
// (de_DE.UTF-8) and on one that writes points (C.UTF-8): a scan simulated and
// saved, loaded and fitted, a series of scans matched and its report saved.
// The files, the report lines, the boxes and the chart labels must be the same
// bytes; only the dates and times follow the desktop.
//
// Each session is this test program started again with the desktop's locale
// in its environment, as a user's session starts: QApplication takes the C
// library's locale from the environment and QLocale::system() reads it once,
// so one process cannot be given another desktop faithfully. Inside the
// session, after the start-up, a library takes the desktop's locale again
// (setlocale(LC_ALL, "")), so a number the program wrote through the C
// library would show as well.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "matching/ui/frm_match.h"
#include "platform/chart/chart_control.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/app/program_fixture.h"
#include "tests/support/approach_scans.h"
#include "tests/support/comma_locale.h"

namespace {

namespace fs = std::filesystem;

// The folder a session writes into; set only in the sessions that the
// comparison starts.
constexpr const char* kSessionFolder = "KV_LOCALE_SESSION_DIR";

class LocaleSession : public kvtest::ProgramTest {
protected:
    // Types into a box of that window and leaves it.
    void TypeInto(const char* window, const char* box, const QString& text)
    {
        auto* e = Control<QLineEdit>(window, box);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        e->clearFocus();
        QApplication::processEvents();
    }
    // The tick labels of every chart of the program, chart by chart.
    std::string ChartLabels()
    {
        std::string out;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (kv::ChartControl* c : top->findChildren<kv::ChartControl*>()) {
                if (!c->isVisible()) continue;
                c->Repaint();
                out += c->objectName().toStdString() + ":";
                for (QCPAxisRect* r : c->axisRects())
                    for (auto type : {QCPAxis::atBottom, QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atTop})
                        for (QCPAxis* a : r->axes(type))
                            if (a->visible())
                                for (const QString& l : a->tickVectorLabels()) out += " " + l.toStdString();
                out += "\n";
            }
        return out;
    }
};

// One session (run by the comparison below, in its own process).
TEST_F(LocaleSession, Record)
{
    const char* dir = std::getenv(kSessionFolder);
    if (!dir) GTEST_SKIP() << "a session of LocaleSessions.ADecimalCommaDesktopWritesWhatAPointDesktopWrites";
    const std::string out = dir;
    kv::SavePathSetting("Settings", "LastDirectory", out);  // the same folder in every session
    Start();
    std::setlocale(LC_ALL, "");  // a library takes the desktop's locale again
    std::string shown = std::string("desktop: C library ") + std::localeconv()->decimal_point + ", Qt " +
                        QString(QLocale::system().decimalPoint()).toStdString() + "\n";

    // A scan simulated at 19.5 C and saved.
    Menu("mnuSimulate");
    TypeInto("frmSim", "txtTemp", "19.5");
    TypeInto("frmSim", "txtRMS", "0");
    TypeInto("frmSim", "txtLoadC", "2.5E-06");
    Click("frmSim", "cmdSimulate");
    Click("frmSim", "optSaveAs_1");
    dialogs.answerSave(out + "/SIM.RA8");
    Click("frmSim", "cmdSaveSimData");

    // Loaded, set up with a typed starting value and a solution constant, fitted.
    dialogs.answerOpen({out + "/SIM.RA8"});
    Click("cmdMultiLoad");
    Click("cmdSetFit");
    dialogs.answerInput("0.730");
    Menu("mnuSetVbar");
    auto* mw = Control<QLineEdit>("frmData", "txtMWB");
    mw->selectAll();
    QTest::keyClicks(mw, "1.5E+4");
    EXPECT_FALSE(data->ValidateEntry(mw));  // accepted
    shown += "temperature " + Control<QLineEdit>("frmData", "lblDegC")->text().toStdString() + "\n";
    shown += "molar mass " + mw->text().toStdString() + "\n";
    Click("cmdFitMe");
    shown += "fitted molar mass " + mw->text().toStdString() + "\n";
    // The log without the dates (of its header and of the report) and the
    // fit's duration.
    std::string report;
    std::istringstream log(main->logFile()->toPlainText().toStdString());
    std::string previous;
    int line = 0;
    for (std::string l; std::getline(log, l); ++line, previous = l) {
        const bool date = line == 1 || previous.rfind("Model :: ", 0) == 0;
        if (!date && l.rfind("Fitting Time: ", 0) != 0) report += l + "\n";
    }
    kvtest::WriteFileText(out + "/fit-report.txt", report);

    // A series of scans matched, its report saved.
    std::vector<std::string> scans;
    for (int k = 1; k <= 12; ++k) {
        scans.push_back(out + "/scans/S" + std::to_string(k) + ".RA1");
        kvtest::WriteFileText(scans.back(), kvtest::SimulatedScan(k));
    }
    Menu("mnuMatch");
    auto& match = *qobject_cast<kv::frmMatch*>(main->FindWindow("frmMatch"));
    dialogs.answerOpen(scans);
    Click("frmMatch", "cmdLoadFiles");
    match.SSTab1->setCurrentIndex(1);
    QApplication::processEvents();
    match.teeMatch->colorLine(0).value = 6.85;
    match.teeMatch->colorLine(1).value = 7.15;
    QTest::mouseMove(match.teeMatch, QPoint(match.teeMatch->width() / 2, match.teeMatch->height() / 2));
    shown += "range " + Find<QLabel>("matchStatusBar_1")->text().toStdString() + "\n";
    shown += ChartLabels();
    Click("frmMatch", "cmdDoMatch");
    kvtest::WriteFileText(out + "/match-report.txt", match.rtMatchBox->toPlainText().toStdString());
    match.SSTab1->setCurrentIndex(4);
    QApplication::processEvents();
    shown += ChartLabels();
    match.SSTab1->setCurrentIndex(2);
    QApplication::processEvents();
    dialogs.answerSave(out + "/Match.rtf");
    Click("frmMatch", "matchStatusBar_2");
    kvtest::WriteFileText(out + "/shown.txt", shown);
}

// The date and time of a matching report: the desktop's forms.
std::string WithoutMatchDate(std::string text)
{
    return QString::fromStdString(text)
        .replace(QRegularExpression("Matching Files :: [^\\r\\n\\\\}]*"), "Matching Files :: (date)")
        .toStdString();
}

// Runs one session with the desktop's locale `locale`, in `folder`, and
// returns what it wrote, file by file.
std::map<std::string, std::string> Session(const char* locale, const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys())
        if (k.startsWith("LC_") || k == "LANG" || k == "LANGUAGE") env.remove(k);
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    env.insert(kSessionFolder, QString::fromStdString(folder));
    // The session runs the one test it names, whichever share of the program's tests this one runs in.
    for (const char* k : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) env.remove(k);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LocaleSession.Record"});
    const bool ended = p.waitForFinished(300000);
    const std::string output = p.readAll().toStdString();
    EXPECT_TRUE(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "the session under " << locale << " failed:\n" << output;
    std::map<std::string, std::string> files;
    for (const char* name : {"SIM.RA8", "fit-report.txt", "match-report.txt", "Match.rtf", "shown.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + name)) << locale << ": no " << name << "\n" << output;
        files[name] = kvtest::ReadFileText(folder + "/" + name);
    }
    return files;
}

TEST(LocaleSessions, ADecimalCommaDesktopWritesWhatAPointDesktopWrites)
{
    // Both sessions in the same folder, one after the other, so that the paths
    // in the reports are the same too.
    kvtest::EnsureApp();
    const std::string folder = kvtest::MakeTempDir() + "/session";
    std::map<std::string, std::string> point = Session("C.UTF-8", folder);
    std::map<std::string, std::string> comma = Session(kvtest::kCommaLocale, folder);
    if (HasFailure()) return;

    // Each session ran on the desktop it was given.
    EXPECT_EQ(point["shown.txt"].substr(0, point["shown.txt"].find('\n')), "desktop: C library ., Qt .");
    EXPECT_EQ(comma["shown.txt"].substr(0, comma["shown.txt"].find('\n')), "desktop: C library ,, Qt ,");
    point["shown.txt"].erase(0, point["shown.txt"].find('\n'));
    comma["shown.txt"].erase(0, comma["shown.txt"].find('\n'));
    for (const char* name : {"match-report.txt", "Match.rtf"}) {
        EXPECT_NE(point[name].find("Matching Files :: "), std::string::npos) << name;
        point[name] = WithoutMatchDate(point[name]);
        comma[name] = WithoutMatchDate(comma[name]);
    }
    for (const auto& [name, bytes] : point) EXPECT_EQ(comma[name], bytes) << name;

    // What they read: the scan's header holds its temperature with a point,
    // the fit ran at it, the report and the boxes hold points.
    EXPECT_NE(point["SIM.RA8"].find("\r\nR 8 19.5 "), std::string::npos) << point["SIM.RA8"].substr(0, 200);
    EXPECT_NE(point["shown.txt"].find("temperature 19.5\n"), std::string::npos) << point["shown.txt"];
    EXPECT_NE(point["shown.txt"].find("range 6.85, 7.15\n"), std::string::npos) << point["shown.txt"];
    // 60000 g/mol at vbar 0.730 and density 1.000: buoyant 16200.
    EXPECT_NE(point["shown.txt"].find("fitted molar mass 1.620E+4\n"), std::string::npos) << point["shown.txt"];
    EXPECT_NE(point["match-report.txt"].find("Fitting Range :: 6.852 to 7.148"), std::string::npos);
    EXPECT_NE(point["fit-report.txt"].find("RMS Deviation: "), std::string::npos) << point["fit-report.txt"];
    const QRegularExpression decimalComma("\\d,\\d");
    for (const char* name : {"SIM.RA8", "fit-report.txt", "match-report.txt", "shown.txt"})
        EXPECT_FALSE(QString::fromStdString(point[name]).contains(decimalComma)) << name << ":\n" << point[name];
}

}  // namespace
