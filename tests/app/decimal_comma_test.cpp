// A number typed with a decimal comma, as a German desktop suggests, is
// refused as before ("." is the decimal point everywhere), and the message
// says so, in each kind of entry box: the simulation's, the data window's,
// and the input box of a numeric option.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/val.h"
#include "tests/app/program_fixture.h"

namespace {

const std::string kHint = std::string("\r\n\r\n") + kv::kDecimalPointHint;

class DecimalCommaTest : public kvtest::ProgramTest {
protected:
    // Types into a box of the simulation window and moves on to the next,
    // which checks the box left.
    void EnterInSimulation(const char* box, const char* text)
    {
        auto* b = Control<QLineEdit>("frmSim", box);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        b->selectAll();
        QTest::keyClicks(b, text);
        QTest::mouseClick(Control<QLineEdit>("frmSim", "txtSpeed"), Qt::LeftButton);
    }
    std::string LastMessage() const { return dialogs.shown().empty() ? "" : dialogs.shown().back().text; }
};

TEST_F(DecimalCommaTest, TheSimulationsTemperatureSaysThePointIsTheDecimalPoint)
{
    Start();
    Menu("mnuSimulate");
    auto* temp = Control<QLineEdit>("frmSim", "txtTemp");
    ASSERT_NE(temp, nullptr);
    const double before = temp->text().toDouble();
    dialogs.answerMsgBox(kv::mb::OK);
    EnterInSimulation("txtTemp", "20,5");
    EXPECT_EQ(LastMessage(), "The Temperature must be between 0 and 40 degC." + kHint);
    EXPECT_EQ(temp->text().toDouble(), before);  // the value in force is shown again

    const std::size_t shown = dialogs.shown().size();
    EnterInSimulation("txtTemp", "20.5");
    EXPECT_EQ(dialogs.shown().size(), shown);  // taken, no message
    EXPECT_EQ(temp->text().toDouble(), 20.5);
}

// The data window's boxes (the run temperature and a global parameter) and
// the input box of Options > density: the same rule, the same sentence.
TEST_F(DecimalCommaTest, TheDataWindowsBoxesAndTheNumericOptionsSayItToo)
{
    Start();
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(0);
    Click("cmdSetFit");
    for (const char* box : {"lblDegC", "txtMWB"}) {
        SCOPED_TRACE(box);
        auto* e = Find<QLineEdit>(box);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClicks(e, "20,5");
        dialogs.answerMsgBox(kv::mb::OK);
        EXPECT_TRUE(data->ValidateEntry(e));  // refused
        EXPECT_EQ(LastMessage(), "Illegal Value Entered" + kHint);
    }

    dialogs.answerInput("1,02");
    dialogs.answerMsgBox(kv::mb::OK);
    Menu("mnuSetRho");
    EXPECT_EQ(LastMessage(), "Illegal Value Entered" + kHint);
}

}  // namespace
