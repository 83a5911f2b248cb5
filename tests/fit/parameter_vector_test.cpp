#include <gtest/gtest.h>

#include <cmath>

#include "datapresenter/fit_commands.h"
#include "fit/parameter_vector.h"
#include "tests/fit/fit_fixture.h"
#include "tests/support/comma_locale.h"

namespace {

using namespace kv;
using fittest::FitTest;
using fittest::RawSet;

class ParameterVectorTest : public FitTest {
protected:
    void TwoSets()
    {
        RawSet a{.name = "A", .radius = {6.0, 6.1}, .signal = {0.1, 0.2}};
        a.offset = 0.01;
        a.refConc = 0.5;
        a.refConc2 = 0.2;
        a.rpm = 20000;
        RawSet b{.name = "B", .radius = {6.5, 6.6}, .signal = {0.5, 0.6}};
        b.offset = -0.02;
        b.refConc = 0.4;
        b.refConc2 = 0.3;
        b.rpm = 30000;
        AddSet(a);
        AddSet(b);
        gFitParams.MWB = 15000;
        gFitParams.MWB2 = 20000;
        gFitParams.LnK1 = 12;
    }
    void TickAll()
    {
        window.allRowBoxes = true;
        for (int b = 0; b <= static_cast<int>(GlobalBox::Alpha); ++b) window.globalBoxes[static_cast<GlobalBox>(b)] = 1;
    }
    std::vector<int> Flags() const
    {
        std::vector<int> f;
        for (int m = 1; m <= gMA; ++m) f.push_back(gIA(m));
        return f;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> n;
        for (int m = 1; m <= gMA; ++m) n.push_back(gParamNames(m).trimmed());
        return n;
    }
};

TEST_F(ParameterVectorTest, TwoComponentWorkedExampleWithALinkedRow)
{
    TwoSets();
    Select(6, {0, 1});
    gLinkTo(1) = 0;
    TickAll();
    bool ok = false;
    BuildParameters(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(gCurProc, "SetupParameterArray");
    EXPECT_EQ(gParPerSet, 3);
    EXPECT_EQ(gMA, 9);
    const std::vector<double> a = {0.01, -0.02, std::log(0.5), std::log(0.4), std::log(0.2), std::log(0.3),
                                   15000, 20000, 12};
    for (int m = 1; m <= 9; ++m) EXPECT_EQ(gA(m), a[m - 1]) << m;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Offset(1)", "Offset(2)", "RefCA(1)", "RefCA(2)", "RefCB(1)",
                                                  "RefCB(2)", "MWA", "MWB", "LnK1"}));
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 1, 0, 1, 0, 1, 1, 1}));
}

TEST_F(ParameterVectorTest, OneComponentModelIgnoresLinksForFlags)
{
    TwoSets();
    Select(0, {0, 1});
    gLinkTo(1) = 0;
    TickAll();
    bool ok = false;
    BuildParameters(ok);
    EXPECT_EQ(gMA, 5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Offset(1)", "Offset(2)", "RefC(1)", "RefC(2)", "MW"}));
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(ParameterVectorTest, NoBoxTickedBuildsTheVectorAndIsNotOk)
{
    TwoSets();
    Select(2, {0, 1});
    bool ok = true;
    BuildParameters(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(gMA, 7);
    EXPECT_EQ(Flags(), std::vector<int>(7, 0));
    window.globalBoxes[GlobalBox::LnK1] = 1;
    BuildParameters(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(ParameterVectorTest, GreyedKBoxesHoldTheRatiosOfModels7And8)
{
    TwoSets();
    Select(8, {0, 1});
    window.globalBoxes = {{GlobalBox::MWB, 2}, {GlobalBox::MWB2, 1}, {GlobalBox::LnK1, 1},
                          {GlobalBox::LnK2, 2}, {GlobalBox::LnK3, 2}};
    bool ok = false;
    BuildParameters(ok);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}));
    // Other models free a parameter for any non-zero value.
    Select(2, {0, 1});
    window.globalBoxes = {{GlobalBox::MWB, 2}};
    BuildParameters(ok);
    EXPECT_EQ(gIA(5), 1);
}

TEST_F(ParameterVectorTest, PerSetConstantsAndTemperature)
{
    TwoSets();
    gDataSets(0).Rbase = 7.1;
    gDataSets(0).Rmen = 5.9;
    Select(4, {0, 1});
    window.temperature = "25";
    bool ok = false;
    BuildParameters(ok);
    EXPECT_DOUBLE_EQ(gTempK, 298.15);
    EXPECT_EQ(gOmegaFactor(2), 30000 * 1.319007e-10 * 30000 / 298.15);
    EXPECT_EQ(gSetRBase(1), 7.1);
    EXPECT_EQ(gSetRMen(1), 5.9);
    EXPECT_EQ(gLoadConcCalc(1), 0.0);
    Select(3, {0, 1});
    window.temperature = "20";
    BuildParameters(ok);
    EXPECT_EQ(gSetRBase(1), 0.0);
    // 20000 rpm at 20 C: about 1.79977e-4.
    EXPECT_NEAR(gOmegaFactor(1), 1.79977e-4, 1e-9);
}

// The first set's temperature goes into the temperature box as text and is
// read back from it when the fit is built: with a desktop that writes decimal
// commas, 19.5 must neither become "19,5" (a type mismatch) nor 19.
TEST_F(ParameterVectorTest, TheScanTemperatureReachesTheFitUnderADecimalCommaLocale)
{
    TwoSets();
    Select(0, {0, 1});
    kvtest::CommaLocale comma;
    KV_ASSERT_COMMA_LOCALE(comma);
    const struct {
        float scan;  // as the scan file's header gives it
        const char* box;
        double celsius;
    } cases[] = {
        {19.5f, "19.5", 19.5}, {20.0f, "20", 20.0},     {4.25f, "4.25", 4.25},         {-0.5f, "-0.5", -0.5},
        {20.1f, "20.1", 20.1}, {0.001f, "0.001", 0.001}, {123456.7f, "123456.7", 123456.7}, {1.0e-5f, "1E-05", 1e-5},
    };
    for (const auto& c : cases) {
        window.temperature = TemperatureText(c.scan);
        EXPECT_EQ(window.temperature, c.box);
        bool ok = false;
        BuildParameters(ok);
        EXPECT_EQ(gTempK, c.celsius + 273.15) << c.box;
    }
}

TEST_F(ParameterVectorTest, TemperatureThatIsNoNumberIsATypeMismatch)
{
    TwoSets();
    Select(0, {0, 1});
    window.temperature = "abc";
    bool ok = false;
    try {
        BuildParameters(ok);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 13);
    }
}

TEST_F(ParameterVectorTest, SingleSetBuildForAFitRow)
{
    for (int i = 0; i < 5; ++i) {
        RawSet s{.name = "S", .radius = {6.0}, .signal = {0.1}};
        s.offset = 0.001 * i;
        s.refConc = 0.1 * (i + 1);
        AddSet(s);
    }
    gFitParams.MWB = 12000;
    gFitParams.N1mer = 2;
    gFitParams.LnK1 = 9;
    Select(2, {0, 1, 2, 3, 4});
    bool ok = false;
    BuildParameters(ok);
    BuildRowParameters(4, ok);
    EXPECT_EQ(gCurProc, "SetupSingleParameterArray");
    EXPECT_EQ(gMA, 5);
    EXPECT_EQ(gA(1), 0.004);
    EXPECT_EQ(gA(2), std::log(0.5));
    EXPECT_EQ(gA(3), 12000);
    EXPECT_EQ(gA(5), 9);
    EXPECT_EQ(gParamNames.ubound(), 13);  // names of the last full build kept
}

}  // namespace
