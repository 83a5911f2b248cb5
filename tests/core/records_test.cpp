#include <gtest/gtest.h>

#include <cstring>

#include "core/records.h"
#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::KvTest;

class RecordsTest : public KvTest {};

TEST_F(RecordsTest, DataSetRecordIsWrittenFieldByFieldAtItsDocumentedOffsets)
{
    kv::DataSetRecord r;
    r.FileName = "1A-40K-280";
    r.NumPoints = 10;
    r.RunSpeed = 40000;
    r.Wavelength = 280;
    r.Temperature = 20.0f;
    r.RefRadius = 6.9;
    r.Radius(0) = 6.0;
    r.UsePoint(0) = true;
    r.ALoad = 1e-6;
    r.Reserved(1020) = 0.0;
    std::vector<std::uint8_t> bytes;
    kv::WriteDataSetRecord(r, bytes);
    ASSERT_EQ(bytes.size(), kv::kDataSetRecordBytes);
    // Name blank-padded to 32 characters.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32), "1A-40K-280                      ");
    EXPECT_EQ(bytes[800], 10);
    EXPECT_EQ(bytes[801], 0);
    EXPECT_EQ(bytes[802] | bytes[803] << 8 | bytes[804] << 16, 40000);
    // UsePoint(0) True is 0xFFFF, UsePoint(1) False is 0x0000.
    EXPECT_EQ(bytes[50028], 0xFF);
    EXPECT_EQ(bytes[50029], 0xFF);
    EXPECT_EQ(bytes[50030], 0x00);
    double aload;
    std::memcpy(&aload, &bytes[54124], 8);
    EXPECT_EQ(aload, 1e-6);

    EXPECT_EQ(kv::ReadDataSetRecord(bytes), r);
}

TEST_F(RecordsTest, OldDataSetRecordGetsTheDocumentedNewFields)
{
    kv::DataSetRecord r;
    r.FileName = "old";
    r.ALoad = 5.0;
    r.Edited = 1.0;
    std::vector<std::uint8_t> bytes;
    kv::WriteDataSetRecord(r, bytes);
    bytes.resize(kv::kOldDataSetRecordBytes);
    const auto c = kv::ReadOldDataSetRecord(bytes);
    EXPECT_EQ(c.FileName.trimmed(), "old");
    EXPECT_EQ(c.ALoad, 1e-6);
    EXPECT_EQ(c.BLoad, 1e-6);
    EXPECT_EQ(c.Edited, 0.0);
}

TEST_F(RecordsTest, FitParamsRoundTripAndOldLayout)
{
    kv::InitConstants();
    kv::InitDefaultFitParams();
    std::vector<std::uint8_t> bytes;
    kv::WriteFitParamsRecord(kv::gFitParams, bytes);
    ASSERT_EQ(bytes.size(), kv::kFitParamsRecordBytes);
    EXPECT_EQ(kv::ReadFitParamsRecord(bytes), kv::gFitParams);

    kv::gVbar = 0.71;
    bytes.resize(kv::kOldFitParamsRecordBytes);
    const auto old = kv::ReadOldFitParamsRecord(bytes);
    EXPECT_EQ(old.MWB, 7500);
    EXPECT_EQ(old.Alpha, 0.1);
    EXPECT_EQ(old.LnK3, 14.0);
    EXPECT_EQ(old.Vbar, 0.71);
    EXPECT_EQ(old.Model, 0.0);
}

TEST_F(RecordsTest, ShortInputIsRefused)
{
    std::vector<std::uint8_t> bytes(100);
    try {
        (void)kv::ReadDataSetRecord(bytes);
        FAIL();
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 62);
    }
}

}  // namespace
