#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/checked.h"
#include "core/errors.h"
#include "core/val.h"

namespace {

int ErrorOf(auto&& f)
{
    try {
        f();
    } catch (const kv::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(ValTest, LenientNumberRule)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"6.9", 6.9},
        {"  6.9  ", 6.9},
        {"1 2 3", 123},            // blanks anywhere are ignored
        {"\t-1\n.5", -1.5},        // tabs and line feeds too
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"1.5E3", 1500},
        {"1.5e-3", 0.0015},
        {"2D2", 200},              // D introduces an exponent as E does
        {"1.5E", 1.5},             // an exponent without digits is not read
        {"1.5E+", 1.5},
        {"12abc", 12},             // stops at the first bad character
        {"1.2.3", 1.2},
        {"1,5", 1},                // "," is no decimal point
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"&HFF", 255},
        {"&hff", 255},
        {"&HFF0000", 16711680},
        {"&HFFFF", 65535},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&H", 0},
        {"&HFG", 15},
        {"1e-400", 0},             // too small to hold: 0, no error
        {"0.0000000000000000000000000000000000000000000000000001e-300", 0},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::Val(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ValTest, BeyondTheDoubleRangeIsAnOverflow)
{
    EXPECT_EQ(ErrorOf([] { kv::Val("1e400"); }), kv::err::Overflow);
    EXPECT_EQ(ErrorOf([] { kv::Val("-2e308"); }), kv::err::Overflow);
    EXPECT_EQ(ErrorOf([] { kv::Val("&H100000000"); }), kv::err::Overflow);
}

// A refused entry with a comma says how numbers are read; one without keeps
// its message as it was.
TEST(ValTest, ARefusedEntryWithACommaSaysThatThePointIsTheDecimalPoint)
{
    const std::string hint = std::string("\r\n\r\n") + kv::kDecimalPointHint;
    const struct {
        const char* message;
        const char* typed;
        std::string shown;
    } cases[] = {
        {"Illegal Value Entered", "20,5", "Illegal Value Entered" + hint},
        {"Illegal Value Entered", "1,000.5", "Illegal Value Entered" + hint},
        {"Value must be 50 < P < 100 ", "95,5", "Value must be 50 < P < 100" + hint},
        {"Value must be 50 < P < 100 ", "120", "Value must be 50 < P < 100 "},
        {"Illegal Value Entered", "abc", "Illegal Value Entered"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::EntryRefusal(c.message, c.typed), c.shown) << c.typed;
}

TEST(ValTest, StrictFormForSettingsAndFiles)
{
    EXPECT_EQ(kv::ToNumber(" 0.73 "), 0.73);
    EXPECT_EQ(kv::ToNumber("0,73"), std::nullopt);
    EXPECT_EQ(kv::ToNumber("0,73", true), 0.73);
    EXPECT_EQ(kv::ToNumber("&HFF0000"), 16711680.0);
    EXPECT_EQ(kv::ToNumber("abc"), std::nullopt);
    EXPECT_EQ(kv::ToNumber("1 2"), std::nullopt);
    EXPECT_EQ(kv::ToNumber("12abc"), std::nullopt);
    EXPECT_EQ(kv::ToNumber(""), std::nullopt);
    EXPECT_EQ(kv::ToNumber("&H"), std::nullopt);
    EXPECT_EQ(kv::ToNumber("1e400"), std::nullopt);
}

TEST(CheckedTest, IntegerConversionRoundsHalvesToEven)
{
    const struct {
        double x;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                 {2.4999, 2}, {2.5001, 3}, {32767.4, 32767}, {-32768.5, -32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(kv::CInt(c.x), c.expected) << c.x;
        EXPECT_EQ(kv::CLng(c.x), c.expected) << c.x;
    }
    EXPECT_EQ(kv::CLng(2147483647.4), 2147483647);
    EXPECT_EQ(kv::CLng(-2147483648.5), -2147483647 - 1);
}

TEST(CheckedTest, IntegerConversionOutOfRangeOverflows)
{
    for (double x : {32767.5, -32768.6, 40000.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(ErrorOf([x] { kv::CInt(x); }), kv::err::Overflow) << x;
    for (double x : {2147483647.5, -2147483649.0, 1e10})
        EXPECT_EQ(ErrorOf([x] { kv::CLng(x); }), kv::err::Overflow) << x;
}

}  // namespace
