// Cross-correlation coefficients from a hand-made covariance matrix: values,
// the log table, and the covariance that is not valid. The window's checks
// are in tests/fitwindows/frm_cccs_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/cross_correlation.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"
#include "tests/fit/ccc_fixture.h"
#include "tests/support/kv_test.h"

namespace {

class CccTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kvtest::SetKnownCovariance();
    }
};

TEST_F(CccTest, CoefficientsOfAKnownCovariance)
{
    struct Case {
        int i, j;
        double r;
        const char* grid;
    };
    const std::vector<Case> cases = {
        {1, 1, 1.0, "  1.000"}, {1, 2, 0.5, "  0.500"},  {2, 1, 0.5, "  0.500"},  {1, 3, -0.8, " -0.800"},
        {2, 3, 0.0, "  0.000"}, {4, 4, 0.0, "  0.000"}, {1, 4, 0.0, "  0.000"}, {3, 3, 1.0, "  1.000"},
    };
    for (const Case& c : cases) {
        const auto r = kv::CrossCorrelation(kv::gCovar, c.i, c.j);
        ASSERT_TRUE(r.has_value()) << c.i << "," << c.j;
        EXPECT_NEAR(*r, c.r, 1e-15) << c.i << "," << c.j;
        EXPECT_EQ(kv::CccGridText(r), c.grid) << c.i << "," << c.j;
    }
}

TEST_F(CccTest, VariancesOfOppositeSignGiveNoCoefficientAndNoFailure)
{
    kv::gCovar(2, 2) = -9.0;
    EXPECT_FALSE(kv::CrossCorrelation(kv::gCovar, 1, 2).has_value());
    EXPECT_EQ(kv::CccGridText(std::nullopt), "    n/a");
    EXPECT_EQ(kv::CccLogField(std::nullopt).size(), 11u);
}

TEST_F(CccTest, LogTableLinesUpInElevenCharacterFields)
{
    kv::gMA = 2;
    kv::KeepSharedFitAsLast();
    const std::vector<std::string> expected = {
        " ",
        "==============================",
        "Cross-Correlation Coefficients",
        "==============================",
        "               MW        LnK1    ",
        "         MW   1.000      0.500   ",
        "       LnK1   0.500      1.000   ",
        " ",
    };
    EXPECT_EQ(kv::CccLogLines(), expected);
    // A negative value's minus sign takes the last blank before the digits.
    EXPECT_EQ(kv::CccLogField(-0.8), "  -0.800   ");
    EXPECT_EQ(kv::CccLogField(0.512), "   0.512   ");
}

// What the records hold after the fit (a preview's flags, another run's
// covariance) is not the fit's: the table stays the kept fit's.
TEST_F(CccTest, TheTableIsTheLastFitsWhateverTheRecordsHoldSince)
{
    const kv::CccTable fitted = kv::CurrentCccTable();
    kv::gIA(1) = 0;
    kv::gCovar(1, 2) = kv::gCovar(2, 1) = -5.4;
    kv::gCovarSingular = true;
    kv::gMA = 2;
    EXPECT_TRUE(kv::CccRefusal().empty());
    const kv::CccTable now = kv::CurrentCccTable();
    EXPECT_EQ(now.count, 4);
    EXPECT_EQ(now.held, fitted.held);
    EXPECT_EQ(now.values, fitted.values);
    EXPECT_EQ(now.names, fitted.names);
}

TEST_F(CccTest, NoFitGivesTitleAndEmptyHeading)
{
    kv::gMA = 0;
    kv::WithdrawLastFit();
    const std::vector<std::string> expected = {" ", std::string(30, '='), "Cross-Correlation Coefficients",
                                               std::string(30, '='), std::string(11, ' '), " "};
    EXPECT_EQ(kv::CccLogLines(), expected);
}

TEST_F(CccTest, CovarianceSmallerThanTheParameterVectorOrARunningFitIsRefused)
{
    {
        kv::FitBusyScope busy;
        EXPECT_EQ(kv::CccRefusal(), "A calculation is running: halt it or wait until it ends.");
    }
    EXPECT_TRUE(kv::CccRefusal().empty());
    kv::gCovar.ReDim(1, 2, 1, 2);
    kv::KeepSharedFitAsLast();
    EXPECT_FALSE(kv::CccRefusal().empty());
    const std::vector<std::string> lines = kv::CccLogLines();
    EXPECT_EQ(lines[4], kv::CccRefusal());
}

}  // namespace
