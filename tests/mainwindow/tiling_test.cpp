#include <gtest/gtest.h>

#include <vector>

#include "mainwindow/tiling.h"

namespace {

// Where windows of these lengths start in a room: one after the other while
// they fit; beyond, each whole inside the room with `reach` of each in view
// before the next covers it.
TEST(TilingTest, WindowsStartWholeInsideTheRoomWithEachOnesStartInView)
{
    struct Case {
        const char* what;
        int room;
        std::vector<int> lengths;
        int reach;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"they fit: one after the other", 700, {100, 200, 300}, 20, {0, 100, 300}},
        {"exactly the room", 600, {100, 200, 300}, 20, {0, 100, 300}},
        // 140 + 360 + 450 + 450 in 760: the last two move back, the first
        // stays; each keeps 20 in view.
        {"too long: the later ones overlap", 760, {140, 360, 450, 450}, 20, {0, 140, 290, 310}},
        {"a large first window is covered at its end", 700, {600, 150, 150}, 24, {0, 526, 550}},
        {"a window longer than the room takes the room", 500, {300, 900}, 20, {0, 0}},
        {"more windows than reach allows: the first strips give way", 100, {80, 80, 80, 80, 80}, 10, {0, 0, 0, 10, 20}},
        {"none", 500, {}, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> starts = kv::TileStarts(c.room, c.lengths, c.reach);
        EXPECT_EQ(starts, c.starts);
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_GE(starts[i], 0) << i;
            EXPECT_LE(starts[i] + std::min(c.lengths[i], c.room), c.room) << i;
        }
    }
}

// Equal shares; a window that needs more than its share gets it, the others
// share the rest, none below its least length.
TEST(TilingTest, RoomIsSharedWithWhatEachWindowNeeds)
{
    EXPECT_EQ(kv::ShareRoom(900, {100, 100, 100}, {100, 100, 100}), (std::vector<int>{300, 300, 300}));
    EXPECT_EQ(kv::ShareRoom(1000, {100, 100, 100}, {600, 100, 100}), (std::vector<int>{600, 200, 200}));
    EXPECT_EQ(kv::ShareRoom(600, {300, 400}, {300, 400}), (std::vector<int>{300, 400}));
}

}  // namespace
