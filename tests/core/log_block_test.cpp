// A LogBlock hands its texts to the log in one insertion, in order, also when
// an error unwinds through it.
#include <stdexcept>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

class LogBlockTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kv::hooks().printBlock = [this](const std::vector<std::string>& texts) { blocks.push_back(texts); };
    }
    std::vector<std::vector<std::string>> blocks;  // one element per insertion
};

TEST_F(LogBlockTest, TextsOfNestedBlocksGoInOneInsertionWhenTheOutermostEnds)
{
    kv::gLogDirty = false;
    {
        kv::LogBlock outer;
        kv::PrintIt("one");
        {
            kv::LogBlock inner;
            kv::PrintIt("\r\ntwo");
        }
        EXPECT_TRUE(blocks.empty());
        EXPECT_TRUE(kv::gLogDirty);
        kv::PrintIt("three");
    }
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (std::vector<std::string>{"one", "\r\ntwo", "three"}));
    kv::PrintIt("after");  // outside a block: one text, one insertion
    EXPECT_EQ(log, std::vector<std::string>{"after"});
}

TEST_F(LogBlockTest, FlushAppendsWhatCameSoFarAndAnErrorStillAppendsTheRest)
{
    try {
        kv::LogBlock block;
        kv::PrintIt("body");
        kv::LogBlock::Flush();  // a chart comes next
        kv::LogBlock::Flush();  // nothing new: no insertion
        kv::PrintIt("closing");
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
        kv::PrintIt("error line");
    }
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], std::vector<std::string>{"body"});
    EXPECT_EQ(blocks[1], std::vector<std::string>{"closing"});
    EXPECT_EQ(log, std::vector<std::string>{"error line"});
}

TEST_F(LogBlockTest, WithoutABlockHookEachTextGoesToPrintIt)
{
    kv::hooks().printBlock = nullptr;
    {
        kv::LogBlock block;
        kv::PrintIt("a");
        kv::PrintIt("b");
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
