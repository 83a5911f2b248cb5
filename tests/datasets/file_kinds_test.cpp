#include "datasets/file_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

namespace {

using kv::scan::FileKind;
using kv::scan::FileKinds;

std::string Trimmed(std::string s)
{
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(FileKindsTest, RowsFollowTheEnumAndEachListsWhatItsOpenDialogFilters)
{
    ASSERT_EQ(FileKinds().size(), 4u);
    for (std::size_t i = 0; i < FileKinds().size(); ++i) {
        const kv::scan::FileKindInfo& k = FileKinds()[i];
        EXPECT_EQ(static_cast<std::size_t>(k.kind), i);
        EXPECT_EQ(&kv::scan::KindInfo(k.kind), &k);
        // "Load Multiple" offers the same names the "Source Files" list shows.
        const std::string filter = k.tab.multiFilter;
        EXPECT_EQ(Trimmed(filter.substr(filter.rfind('|') + 1)), k.tab.pattern) << k.tab.option;
        // A header either holds the run's speed and temperature or the kind
        // supplies them.
        EXPECT_EQ(k.header.runSpeed.count == 0, k.header.speedWithoutColumn != 0) << k.tab.option;
        EXPECT_EQ(k.header.temperature.count == 0, k.header.temperatureWithoutColumn != 0.0f) << k.tab.option;
        EXPECT_NE(k.header.wavelength.count, 0u) << k.tab.option;
    }
}

TEST(FileKindsTest, AKindOutsideTheTableIsASubscriptError)
{
    try {
        kv::scan::KindInfo(static_cast<FileKind>(4));
        FAIL();
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), kv::err::Subscript);
    }
}

}  // namespace
