// Confidence limits of two parameters as a user gets them, with the searches
// of their sides on the machine's threads: three monomer-dimer scans loaded
// and fitted, "Calc. CI", both parameters ticked, "Calculate". The log shows
// the report in its order, the same lines as the calculation makes on one
// thread.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>

#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/confidence.h"
#include "fit/fit_state.h"
#include "tests/app/program_fixture.h"

namespace {

class ConfidenceOrder : public kvtest::ProgramTest {
protected:
    // The log's lines from `from` (a position in its text) on, without the
    // empty ones and the time line.
    QStringList ReportFrom(qsizetype from) const
    {
        QStringList lines;
        for (const QString& line : main->logFile()->toPlainText().mid(from).split(QRegularExpression("[\r\n]+"))) {
            if (!line.isEmpty() && !line.startsWith("CalcCI Time: ")) lines << line;
        }
        return lines;
    }
};

TEST_F(ConfidenceOrder, TwoParametersReportedInTheirOrderAsOnOneThread)
{
    Start();
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(2);  // Monomer-Nmer, N held
    Click("cmdSetFit");
    Type("txtMWB", "15000");
    Type("txtLnK1", "1.0");
    Click("cmdFitMe");
    ASSERT_TRUE(kv::FitResultAvailable());

    const qsizetype before = main->logFile()->toPlainText().size();
    OnModal("frmConfInterval", [](QWidget& w) {
        w.findChild<QCheckBox*>("chkParam_0")->setChecked(true);  // Buoyant MW
        w.findChild<QCheckBox*>("chkParam_2")->setChecked(true);  // LnK1
        w.findChild<QRadioButton*>("optVRmethod_1")->click();
        w.findChild<QPushButton*>("cmdCalcCI")->click();
    });
    Click("cmdCalcCI");
    QApplication::processEvents();
    EXPECT_FALSE(kv::gFitRunning);
    EXPECT_FALSE(kv::FitBusy());
    const QStringList report = ReportFrom(before);
    ASSERT_TRUE(LogHas("CalcCI Time: "));
    ASSERT_EQ(report.size(), 4) << report.join(" | ").toStdString();
    EXPECT_EQ(report[0], "Variance Ratio at the 95.46% confidence level:");
    EXPECT_TRUE(report[1].startsWith("1 + (Nparm/NDF)*F(Nparm,NDF,1-P) = ")) << report[1].toStdString();
    EXPECT_TRUE(report[2].startsWith("Buoyant MW = ")) << report[2].toStdString();
    EXPECT_TRUE(report[3].startsWith("LnK1 = ")) << report[3].toStdString();
    for (const QString& line : report.mid(2)) EXPECT_FALSE(line.contains("not found")) << line.toStdString();

    // The same calculation on one thread, on the fit the program left.
    const qsizetype again = main->logFile()->toPlainText().size();
    kv::ConfidenceChoices c;
    c.sameDegreesRatio = false;
    c.ticked[0] = c.ticked[2] = true;
    c.names[0] = "Buoyant MW";
    c.names[2] = "LnK1";
    ASSERT_EQ(kv::CalcConfidenceIntervals(c, &kv::SearchRefit, nullptr, 1), kv::ConfidenceEnd::Done);
    EXPECT_EQ(ReportFrom(again), report);
}

}  // namespace
