#include <gtest/gtest.h>

#include <string>

#include "core/path_text.h"
#include "core/cell_geometry.h"
#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::KvTest;
using Captions = std::vector<std::string>;

class CellGeometryTest : public KvTest {
protected:
    void Load(const std::string& text)
    {
        const std::string path = kvtest::MakeTempDir() + "/channels.txt";
        kvtest::WriteFileText(path, text);
        kv::gChannelsFile = path;
        result = kv::LoadCellGeometry();
    }
    kv::CellGeometryLoad result;
};

TEST_F(CellGeometryTest, TheShippedFileHoldsASectorAndAParallelChannel)
{
    kv::gChannelsFile = KV_SOURCE_DIR "/data/channels.txt";
    result = kv::LoadCellGeometry();
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(kv::gCellGeomCount, 2);
    EXPECT_EQ(result.captions, (Captions{"Sector-shaped channel", "Parallel-walled channel"}));
    for (int g = 0; g < 2; ++g) {
        const int rows = kv::gCellGeomPoints(g);
        ASSERT_GE(rows, 2);
        EXPECT_FLOAT_EQ(kv::gCellGeomRadius(g, 0), 5.5f);
        EXPECT_FLOAT_EQ(kv::gCellGeomRadius(g, rows - 1), 7.5f);
        for (int r = 0; r < rows; ++r) {
            if (r > 0) {
                EXPECT_GT(kv::gCellGeomRadius(g, r), kv::gCellGeomRadius(g, r - 1));
            }
            // A sector's cross-section grows in proportion to r; parallel walls keep it.
            const float expected = g == 0 ? kv::gCellGeomRadius(g, r) / 5.5f : 1.0f;
            EXPECT_NEAR(kv::gCellGeomFactor(g, r), expected, 1e-6) << g << "," << r;
        }
    }
}

TEST_F(CellGeometryTest, FieldsOfTheLayout)
{
    const std::string name256(256, 'n');
    Load("3\r\n"
         "7, 2 ,\"Sector, 12 mm\"\r\n"
         "5.9 , 1.0\r\n6.1,1.1\r\n"
         "1,0\n  Empty one  \n"
         "1,1,\"" + name256 + "x\"\r 6.5 1.5\r\n");
    EXPECT_TRUE(result.problems.empty());
    ASSERT_EQ(kv::gCellGeomCount, 3);
    EXPECT_EQ(result.captions, (Captions{"Sector, 12 mm", "Empty one", name256}));
    EXPECT_EQ(kv::gCellGeomPoints(0), 2);
    EXPECT_FLOAT_EQ(kv::gCellGeomRadius(0, 1), 6.1f);
    EXPECT_FLOAT_EQ(kv::gCellGeomFactor(0, 1), 1.1f);
    EXPECT_EQ(kv::gCellGeomPoints(1), 0);
    EXPECT_EQ(kv::gCellGeomName(2).str(), name256);  // cut to 256 characters
    EXPECT_FLOAT_EQ(kv::gCellGeomRadius(2, 0), 6.5f);
    EXPECT_FLOAT_EQ(kv::gCellGeomFactor(2, 0), 1.5f);
}

TEST_F(CellGeometryTest, AnUnquotedNameEndsAtAComma)
{
    // "Sector" is the name; "12" is read as the first radius, "mm" as its factor.
    Load("1\r\n1,1,Sector, 12 mm\r\n5.9,1.0\r\n");
    EXPECT_EQ(kv::gCellGeomCount, 0);
    EXPECT_EQ(result.captions, (Captions{"default"}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("line 2: a factor \"mm\" is not a number"), std::string::npos) << log[0];
}

TEST_F(CellGeometryTest, ACountBelowOneLoadsNothing)
{
    Load("0\r\n");
    EXPECT_EQ(kv::gCellGeomCount, 0);
    EXPECT_EQ(result.captions, (Captions{"default"}));
    Load("-2\r\n1,1,\"x\"\r\n5,1\r\n");
    EXPECT_EQ(kv::gCellGeomCount, -2);
    EXPECT_EQ(result.captions, (Captions{"default"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(CellGeometryTest, MalformedFilesKeepTheCompleteGeometries)
{
    const std::string good = "1,2,\"A\"\r\n5.5,1\r\n7.5,1\r\n";
    const struct {
        std::string text;
        int kept;
        const char* problem;
    } cases[] = {
        {"2\r\n" + good + "1,3,\"B\"\r\n5.5,1\r\n", 1,
         "the file ends where a radius is due; reading stopped after 1 complete geometry."},
        {"2\r\n" + good + "1,2,\"B\"\r\n5.5,abc\r\n", 1,
         "line 6: a factor \"abc\" is not a number; reading stopped after 1 complete geometry."},
        {"2\r\n" + good + "1,2,\"B\"\r\n5.5,1e99\r\n", 1,
         "line 6: a factor is out of range; reading stopped after 1 complete geometry."},
        {"2\r\n" + good + "1,502,\"Long\"\r\n", 1,
         "geometry 2 (\"Long\") has 502 rows, more than the 501 a geometry can hold; it and the geometries "
         "after it were skipped."},
        {"x\r\n", 0, "line 1: the number of geometries \"x\" is not a number; reading stopped after 0 complete geometries."},
        {"", 0, "the file ends where the number of geometries is due; reading stopped after 0 complete geometries."},
        {"2\r\n" + good + "99999,1", 1, "line 5: the geometry code is out of range; reading stopped after 1 complete geometry."},
    };
    for (const auto& c : cases) {
        log.clear();
        Load(c.text);
        EXPECT_EQ(kv::gCellGeomCount, c.kept) << c.text;
        ASSERT_EQ(log.size(), 1u) << c.text;
        EXPECT_EQ(log[0], "Cell-geometry file " + kv::PathText(kv::gChannelsFile) + ": " + c.problem);
    }
}

TEST_F(CellGeometryTest, MoreGeometriesThanTheTablesHold)
{
    std::string text = "13\r\n";
    for (int g = 0; g < 13; ++g) text += "1,1,\"G" + std::to_string(g) + "\"\r\n6," + std::to_string(g) + "\r\n";
    Load(text);
    EXPECT_EQ(kv::gCellGeomCount, 11);
    EXPECT_EQ(result.captions.size(), 11u);
    EXPECT_EQ(result.captions.back(), "G10");
    EXPECT_FLOAT_EQ(kv::gCellGeomFactor(10, 0), 10.0f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Cell-geometry file " + kv::PathText(kv::gChannelsFile) +
                          ": 13 geometries are announced but only 11 can be kept; the last 2 geometries were skipped.");
}

TEST_F(CellGeometryTest, FiveHundredAndOneRowsFit)
{
    std::string text = "1\r\n1,501,\"Fine\"\r\n";
    for (int r = 0; r < 501; ++r) text += std::to_string(5.5 + r * 0.004) + ",1\r\n";
    Load(text);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(kv::gCellGeomCount, 1);
    EXPECT_EQ(kv::gCellGeomPoints(0), 501);
    EXPECT_FLOAT_EQ(kv::gCellGeomRadius(0, 500), 7.5f);
}

}  // namespace
