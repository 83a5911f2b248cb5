// A fit of more than nine scans through the program as main starts it: the
// report's per-set table in the log keeps its columns under the heading's
// words on every row, the two-digit row numbers right-aligned.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>

#include "core/shared_state.h"
#include "tests/app/program_fixture.h"

namespace {

class ManySetsReport : public kvtest::ProgramTest {};

TEST_F(ManySetsReport, TheColumnsOfTwelveSetsStayUnderTheHeading)
{
    Start();
    ChooseFolder(kvtest::kFitScans);
    const std::vector<std::string> scans = {"00101.RA1", "00102.RA1", "00103.RA1", "00201.RA1", "00202.RA1"};
    for (int k = 0; k < 12; ++k) LoadScans({scans[static_cast<std::size_t>(k) % scans.size()]});
    ASSERT_EQ(kv::gDataSetCount, 12);
    Find<QComboBox>("cmbModel")->setCurrentIndex(0);
    Click("cmdSetFit");
    ASSERT_EQ(kv::gNumSets, 12);
    Type("txtMWB", "4000");
    Click("cmdFitMe");
    ASSERT_TRUE(LogHas("Number of Iterations"));

    const QStringList lines = main->logFile()->toPlainText().split(QChar('\n'));
    qsizetype heading = -1;
    for (qsizetype k = 0; k < lines.size(); ++k)
        if (lines[k].contains("File") && lines[k].contains("Baseline")) heading = k;
    ASSERT_GE(heading, 0);
    ASSERT_GT(lines.size(), heading + 12);
    const QString& head = lines[heading];
    const QChar pm(0xB1);
    // Each value's plus-minus sign sits 8 characters after the value's first
    // digit, which stands under its column's heading word.
    const qsizetype colon = lines[heading + 1].indexOf(':'), baseline = lines[heading + 1].indexOf(pm),
                    refConc = lines[heading + 1].indexOf(pm, baseline + 1);
    EXPECT_EQ(head.indexOf("Baseline"), baseline - 8) << head.toStdString();
    EXPECT_EQ(head.indexOf("Ref.Conc."), refConc - 8) << head.toStdString();
    for (int row = 1; row <= 12; ++row) {
        const QString& line = lines[heading + row];
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith(QString(row < 10 ? "  %1: " : " %1: ").arg(row)));
        EXPECT_EQ(line.indexOf(':'), colon);
        EXPECT_EQ(line.indexOf(pm), baseline);
        EXPECT_EQ(line.indexOf(pm, baseline + 1), refConc);
    }
}

}  // namespace
