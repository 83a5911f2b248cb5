#include <gtest/gtest.h>

#include <string>

#include "core/qt/text.h"

namespace {

using namespace std::string_literals;

TEST(QtText, LatinOneBytesRoundTripOneCharacterPerByte)
{
    struct Case {
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"abc", "abc"},
        {"\xB5m \xE9t\xE9", QString::fromUtf8("\u00B5m \u00E9t\u00E9")},  // µm été
        {"a\0b"s, QString(QChar('a')) + QChar(0) + QChar('b')},            // a NUL is a character too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::Q(c.bytes), c.text);
        EXPECT_EQ(kv::S(c.text), c.bytes);
    }
}

TEST(QtText, CStringStopsAtTheFirstNulAndWideCharactersAreWrittenAsRtfWritesThem)
{
    EXPECT_EQ(kv::Q(("a\0b"s).c_str()), QString("a"));
    EXPECT_EQ(kv::S(QString::fromUtf8("\u03C9\u00B2r")), "\\u969?\xB2r");  // ω beyond Latin-1, ² within
    EXPECT_EQ(kv::S(QString::fromUtf8("\u00B2")), "\xB2");
    EXPECT_EQ(kv::Q("\\u969?\xB2r"), QString::fromUtf8("\u03C9\u00B2r"));
}

TEST(QtText, FileNamesGoThroughTheFileSystemEncoding)
{
    const QString name = QString::fromUtf8("/tmp/\u00E9chantillon \u03C9.txt");
    EXPECT_EQ(kv::PathS(name), QFile::encodeName(name).toStdString());
    EXPECT_EQ(kv::PathQ(kv::PathS(name)), name);
}

}  // namespace
