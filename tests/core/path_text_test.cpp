#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <string>

#include "core/path_text.h"
#include "core/qt/text.h"

namespace {

using namespace std::string_literals;

// A folder named as German and Chinese users name theirs, and characters of
// every width: 1 byte (ASCII), 2 (Latin-1 and beyond), 3 (CJK), 4 (beyond U+FFFF).
const std::string kRuns = "/tmp/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95";  // "/tmp/Läufe 测试"

TEST(PathText, NamesAreWrittenWithLatinOneBytesAndRtfEscapes)
{
    struct Case {
        std::string path, text;
    };
    const Case cases[] = {
        {"", ""},
        {"/home/u/run 1.exz", "/home/u/run 1.exz"},
        {kRuns, "/tmp/L\xE4ufe \\u27979?\\u35797?"},
        {"\xC5\x93uvre", "\\u339?uvre"},                         // œ, just beyond Latin-1
        {"\xC3\xBF\xC4\x80", "\xFF\\u256?"},                     // ÿ the last Latin-1 character, Ā the first beyond
        {"\xEF\xBF\xBF", "\\u65535?"},                           // the last of 16 bits
        {"a\xF0\x9F\x98\x80", "a\\u55357?\\u56832?"},            // 😀 as its two surrogates
        {"L\xE4ufe", "L\xE4ufe"},                                // not UTF-8: each byte kept
        {"\xE6\xB5", "\xE6\xB5"},                                // a cut character: kept
        {"\xC0\xAF", "\xC0\xAF"},                                // an overlong "/": kept as two bytes
        {"\xED\xA0\x80", "\xED\xA0\x80"},                        // a surrogate in UTF-8: not a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::PathText(c.path), c.text) << c.path;
        // Shown, it reads as the file system spells it.
        if (QString::fromUtf8(c.path).toUtf8().toStdString() == c.path) {
            EXPECT_EQ(kv::Q(kv::PathText(c.path)), kv::PathQ(c.path)) << c.path;
        }
    }
}

TEST(PathText, TextPathGivesTheNameBack)
{
    for (const std::string& p : {""s, "/home/u/run 1.exz"s, kRuns, "\xC5\x93uvre"s, "a\xF0\x9F\x98\x80"s})
        EXPECT_EQ(kv::TextPath(kv::PathText(p)), p) << p;
    // A Latin-1 text (a data set's name from an older experiment) becomes a UTF-8 name.
    EXPECT_EQ(kv::TextPath("L\xF6sung.dat"), "L\xC3\xB6sung.dat");
    // A lone surrogate is no character of a name.
    EXPECT_EQ(kv::TextPath("a\\u55357?b"), "a\xEF\xBF\xBD" "b");
}

TEST(PathText, OnlyTheCanonicalFormIsACharacter)
{
    struct Case {
        std::string text;
        std::size_t at;
        int unit;  // -1: no character
        std::size_t length;
    };
    const Case cases[] = {
        {"\\u256?", 0, 256, 6},
        {"x\\u27979?y", 1, 27979, 8},
        {"\\u65535?", 0, 65535, 8},
        {"\\u65536?", 0, -1, 0},    // beyond 16 bits
        {"\\u255?", 0, -1, 0},      // Latin-1 holds it: written as its byte
        {"\\u0300?", 0, -1, 0},     // a leading zero
        {"\\u300", 0, -1, 0},       // no "?"
        {"\\u300 ?", 0, -1, 0},
        {"\\u123456?", 0, -1, 0},   // six digits
        {"\\u-300?", 0, -1, 0},     // RTF's negative form is not written here
        {"C:\\users\\u1\\", 8, -1, 0},
        {"\\U300?", 0, -1, 0},
    };
    for (const Case& c : cases) {
        const auto e = kv::EscapeAt(c.text, c.at);
        if (c.unit < 0) {
            EXPECT_FALSE(e) << c.text;
            continue;
        }
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->unit, c.unit) << c.text;
        EXPECT_EQ(e->length, c.length) << c.text;
    }
}

// Every byte string survives a trip through a widget; every name survives
// the trip into a text and back.
TEST(PathText, RoundTripsHoldForAnyBytesAndAnyName)
{
    std::mt19937 random(20261212);
    const std::string alphabet = "\\u0123456789?ab \xE4\xFF/"s + '\0';
    for (int n = 0; n < 3000; ++n) {
        std::string bytes;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            bytes += random() % 4 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
        ASSERT_EQ(kv::S(kv::Q(bytes)), bytes);

        QString name;
        for (int k = 0; k < length; ++k) {
            const char32_t pick[] = {U'a', U'/', U'\u00E4', U'\u0100', U'\u6D4B', U'\uFFFD', U'\U0001F600', U' '};
            const char32_t c = pick[random() % 8];
            name += QString::fromUcs4(&c, 1);
        }
        const std::string path = name.toUtf8().toStdString();
        ASSERT_EQ(kv::Q(kv::PathText(path)), name);
        ASSERT_EQ(kv::TextPath(kv::PathText(path)), path);
        ASSERT_EQ(kv::TextPath(kv::S(name)), path);
    }
}

TEST(PathText, LengthsAndCutsCountWrittenCharactersWhole)
{
    const std::string text = kv::PathText("ab\xE6\xB5\x8B" "c\xF0\x9F\x98\x80");  // ab测c😀
    ASSERT_EQ(text, "ab\\u27979?c\\u55357?\\u56832?");
    EXPECT_EQ(kv::TextLength(text), 5u);
    EXPECT_EQ(kv::TextLength(""), 0u);
    struct Cut {
        std::size_t n;
        std::string right, tail, head;
    };
    const Cut cuts[] = {
        {0, "", "", ""},
        {1, "\\u55357?\\u56832?", "", "a"},
        {2, "c\\u55357?\\u56832?", "", "ab"},
        {3, "\\u27979?c\\u55357?\\u56832?", "", "ab"},
        {9, text, "", "ab"},
        {10, text, "", "ab\\u27979?"},
        {16, text, "\\u55357?\\u56832?", "ab\\u27979?c"},
        {17, text, "c\\u55357?\\u56832?", "ab\\u27979?c"},
        {25, text, "\\u27979?c\\u55357?\\u56832?", "ab\\u27979?c"},
        {27, text, text, text},
        {100, text, text, text},
    };
    for (const Cut& c : cuts) {
        EXPECT_EQ(kv::TextRight(text, c.n), c.right) << c.n;
        EXPECT_EQ(kv::TextTailWithin(text, c.n), c.tail) << c.n;
        EXPECT_EQ(kv::TextHeadWithin(text, c.n), c.head) << c.n;
    }
}

}  // namespace
