#include <gtest/gtest.h>

#include <cstring>

#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::KvTest;

class SharedStateTest : public KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::InitConstants();
        kv::InitDefaultFitParams();
    }
};

// Bit pattern of a binary32 value.
std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(SharedStateTest, LoadingWindowsAreHeldInSinglePrecision)
{
    const struct {
        int cp, ch;
        std::uint32_t min, max;  // binary32 bit patterns of the documented values
    } cases[] = {
        {0, 0, 0x40B33333, 0x40E9999A},  // 5.6, 7.3
        {1, 0, 0x40B66666, 0x40C9999A},  // 5.7, 6.3
        {1, 1, 0x40C66666, 0x40DA8F5C},  // 6.2, 6.83
        {1, 2, 0x40D80000, 0x40E9999A},  // 6.75, 7.3
        {2, 0, 0x40C0F5C3, 0x40CAE148},  // 6.03, 6.34
        {2, 1, 0x40CAE148, 0x40D4CCCD},  // 6.34, 6.65
        {2, 2, 0x40D4CCCD, 0x40DEB852},  // 6.65, 6.96
        {2, 3, 0x40DEB852, 0x40E8A3D7},  // 6.96, 7.27
        {3, 0, 0x00000000, 0x41200000},  // 0, 10
    };
    int set = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Bits(kv::gCellRadiusMin(c.cp, c.ch)), c.min) << c.cp << "," << c.ch;
        EXPECT_EQ(Bits(kv::gCellRadiusMax(c.cp, c.ch)), c.max) << c.cp << "," << c.ch;
        ++set;
    }
    // Every other element stays 0.
    int nonzero = 0;
    for (int cp = 0; cp <= 3; ++cp)
        for (int ch = 0; ch <= 3; ++ch) nonzero += kv::gCellRadiusMax(cp, ch) != 0.0f;
    EXPECT_EQ(nonzero, set);
}

TEST_F(SharedStateTest, ConstantTablesAndDefaults)
{
    EXPECT_EQ(kv::gModelNames(0), "Ideal");
    EXPECT_EQ(kv::gModelNames(10), "nA<>An , An+B<>AnB");
    EXPECT_EQ(kv::gModelNames(11), "");
    EXPECT_EQ(kv::gChannelLetters(0) + kv::gChannelLetters(3), "AD");
    EXPECT_EQ(kv::gSetColors(8), 0x9F003F);
    EXPECT_EQ(kv::gSetColors(12), -1);
    EXPECT_EQ(kv::gSetColors(15), 0x7F00);
    EXPECT_EQ(kv::gConfLevels(0), 68.27);
    EXPECT_EQ(kv::gConfLevels(1), 95.46);
    EXPECT_EQ(kv::gConfLevels(2), 68.27);
    EXPECT_EQ(kv::gVbar, 0.73);
    EXPECT_EQ(kv::gVbarB, 0.73);
    EXPECT_EQ(kv::gDensity, 1.0);
    EXPECT_EQ(kv::gMassConsTol, 0.25);
    EXPECT_FALSE(kv::gUseMassCons);
    EXPECT_FALSE(kv::gCalcLoadConc);
    EXPECT_EQ(kv::gDataSetCount, 0);
    EXPECT_EQ(kv::gFitParams.LnK3, 24);
    EXPECT_EQ(kv::gFitParams.Density, 1.0);
    EXPECT_EQ(kv::gFitParams.Model, 0.0);
}

}  // namespace
