// A start the model cannot compute, typed in the data window of the program
// as main starts it: the message says what the model needs and what to
// change, and the start it asks for fits.
#include <gtest/gtest.h>

#include <string>

#include "core/dialogs.h"
#include "core/val.h"
#include "tests/app/program_fixture.h"

namespace {

class FitStartScenario : public kvtest::ProgramTest {};

// The isodesmic model sums its n-mers' series in closed form, which holds
// only for K·c below 1: a rough LnKi beyond it is refused with the largest
// K·c, and LnKi lowered as the message says fits.
TEST_F(FitStartScenario, AnIsodesmicStartBeyondThePoleSaysWhatToLower)
{
    Start();
    SetUpThreeScans(9);
    Type("txtLnK1", "3");
    const std::size_t before = dialogs.shown().size();
    dialogs.answerMsgBox(kv::mb::OK);
    Click("cmdFitMe");
    ASSERT_EQ(dialogs.shown().size(), before + 1);
    const std::string text = dialogs.shown().back().text;
    const std::string needs = "The fit cannot start: the model needs K\xB7" "c below 1 at every point (c the "
                              "monomer's concentration there), and at the starting values K\xB7" "c reaches ";
    const std::size_t at = text.find(needs);
    ASSERT_NE(at, std::string::npos) << text;
    const std::size_t value = at + needs.size(), end = text.find(" for set ", value);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_GT(kv::Val(text.substr(value, end - value)), 1.0) << text;
    EXPECT_NE(text.find(" cm: lower LnKi, or the Ref.Conc. of each set where K\xB7" "c reaches 1."), std::string::npos)
        << text;
    EXPECT_TRUE(LogHas(QString::fromLatin1(needs.c_str())));
    EXPECT_FALSE(LogHas("Number of Iterations"));

    Type("txtLnK1", "-1");
    Click("cmdFitMe");
    EXPECT_EQ(dialogs.shown().size(), before + 1);
    EXPECT_TRUE(LogHas("Number of Iterations"));
}

}  // namespace
