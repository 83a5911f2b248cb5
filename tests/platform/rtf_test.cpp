// The RTF reader and writer: round trips, another word processor's RTF, and
// malformed input.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <map>
#include <set>
#include <string>

#include "core/errors.h"
#include "platform/richtext/rtf_picture.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/test_support.h"
#include "tests/support/kv_test.h"

namespace {

using kv::ParseRtf;
using kv::RtfContent;

QImage TestPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 40; ++x) image.setPixel(x, x % 30, qRgb(x * 6, 0, 255 - x * 6));
    return image;
}

// A small log: several fonts and sizes, styles, a colour, non-ASCII text, an
// empty line, a picture and a centred line.
void FillLog(QTextDocument& doc)
{
    doc.setDefaultFont(QFont("DejaVu Sans Mono", 10));
    QTextCursor c(&doc);
    QTextCharFormat mono;
    mono.setFontFamilies({"DejaVu Sans Mono"});
    mono.setFontPointSize(10);
    c.insertText("Kestrevan - Version 1.0.0", mono);
    c.insertBlock(QTextBlockFormat(), mono);
    QTextCharFormat bold = mono;
    bold.setFontWeight(QFont::Bold);
    c.insertText("MW = 45000 \xC2\xB1 120 g/mol", bold);  // a plus-minus sign
    QTextCharFormat serif;
    serif.setFontFamilies({"DejaVu Serif"});
    serif.setFontPointSize(13.5);
    serif.setFontItalic(true);
    serif.setFontUnderline(true);
    serif.setForeground(QColor(200, 10, 20));
    c.insertText(QString::fromUtf8(" K\xE2\x82\x81 \xE2\x89\x88 3 {braces} back\\slash\ttab \xF0\x9D\x9B\xBC"), serif);
    c.insertBlock(QTextBlockFormat(), bold);  // an empty bold line follows
    c.insertBlock(QTextBlockFormat(), mono);
    doc.addResource(QTextDocument::ImageResource, QUrl("kvimg:test"), TestPicture());
    QTextImageFormat pic;
    pic.setName("kvimg:test");
    c.insertImage(pic);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred, mono);
    c.insertText("end", mono);
}

// What a reader sees of a document: text, and per fragment its resolved
// format, and the pixels of every picture.
struct Seen {
    QString text;
    QStringList formats;
    std::vector<QImage> images;
    bool operator==(const Seen&) const = default;
};

Seen Look(const QTextDocument& doc)
{
    Seen s;
    s.text = doc.toPlainText();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int align = int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        s.formats << QStringLiteral("block align=%1").arg(align ? align : int(Qt::AlignLeft));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
                s.images.push_back(image.convertToFormat(QImage::Format_RGB32));
                s.formats << QStringLiteral("image %1").arg(f.toImageFormat().width());
                continue;
            }
            const QStringList fam = f.fontFamilies().toStringList();
            s.formats << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                             .arg(it.fragment().text(), fam.value(0, doc.defaultFont().family()))
                             .arg(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc.defaultFont().pointSizeF())
                             .arg(f.fontWeight() >= QFont::DemiBold)
                             .arg(f.fontItalic())
                             .arg(f.fontUnderline())
                             .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : "auto");
        }
    }
    return s;
}

void Load(QTextDocument& doc, const std::string& rtf)
{
    QTextCursor c(&doc);
    kv::InsertRtfContent(c, ParseRtf(rtf));
}

class RtfTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
    }
};

TEST_F(RtfTest, LogRoundTripsExactly)
{
    QTextDocument original;
    FillLog(original);
    const std::string rtf = kv::WriteRtf(original);
    QTextDocument back;
    back.setDefaultFont(original.defaultFont());
    Load(back, rtf);
    const Seen want = Look(original);
    const Seen got = Look(back);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.formats, want.formats);
    ASSERT_EQ(got.images.size(), 1u);
    EXPECT_TRUE(got.images[0] == want.images[0]);
    // Writing what was read gives the same bytes again.
    EXPECT_EQ(kv::WriteRtf(back), rtf);
}

TEST_F(RtfTest, WriterOutputIsSevenBitWithStandardEscapes)
{
    QTextDocument doc;
    FillLog(doc);
    const std::string rtf = kv::WriteRtf(doc);
    for (unsigned char ch : rtf) ASSERT_LT(ch, 0x80);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0", 0), 0u);
    EXPECT_NE(rtf.find("\\'b1"), std::string::npos);                 // plus-minus, code page 1252
    EXPECT_NE(rtf.find("K\\u8321?"), std::string::npos);             // subscript one
    EXPECT_NE(rtf.find("\\u-10187?\\u-8452?"), std::string::npos);   // a character beyond 16 bits, as a pair
    EXPECT_NE(rtf.find("\\{braces\\} back\\\\slash\\tab tab"), std::string::npos);
    EXPECT_NE(rtf.find("{\\pict\\pngblip\\picw40\\pich30\\picwgoal600\\pichgoal450"), std::string::npos);
    EXPECT_NE(rtf.find("{\\f1\\fnil\\fcharset0 DejaVu Serif;}"), std::string::npos);
    EXPECT_NE(rtf.find("\\red200\\green10\\blue20;"), std::string::npos);
}

TEST_F(RtfTest, SelectionRangeWritesOnlyThatText)
{
    QTextDocument doc;
    FillLog(doc);
    const int start = doc.toPlainText().indexOf("45000");
    QTextDocument part;
    Load(part, kv::WriteRtf(doc, start, start + 5));
    EXPECT_EQ(part.toPlainText(), "45000");
    EXPECT_EQ(part.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

std::string Fixture(const std::string& name)
{
    return kvtest::ReadFileText(std::string(KV_TEST_DATA_DIR) + "/" + name);
}

TEST_F(RtfTest, ReadsAnotherWordProcessorsDocument)
{
    const RtfContent c = ParseRtf(Fixture("word_processor.rtf"));
    auto text = [&](std::size_t p) {
        QString t;
        for (const auto& r : c.paragraphs.at(p).runs) t += r.image ? QString("[pic]") : r.text;
        return t;
    };
    ASSERT_EQ(c.paragraphs.size(), 12u);
    EXPECT_EQ(text(0), "Run 7 summary");
    EXPECT_EQ(c.paragraphs[0].alignment, Qt::AlignHCenter);
    const kv::RtfCharFormat& heading = c.paragraphs[0].runs[0].format;
    EXPECT_EQ(heading.font, "Times New Roman");
    EXPECT_EQ(heading.pointSize, 16.0);
    EXPECT_TRUE(heading.bold);

    EXPECT_EQ(text(1), "Plain text, bold, italic, underlined, and red words.");
    const auto& runs = c.paragraphs[1].runs;
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs[0].format.font, "Calibri");
    EXPECT_EQ(runs[0].format.pointSize, 11.0);
    EXPECT_FALSE(runs[0].format.bold);
    EXPECT_TRUE(runs[1].format.bold);
    EXPECT_TRUE(runs[3].format.italic);
    EXPECT_TRUE(runs[5].format.underline);
    EXPECT_EQ(runs[7].text, "red");
    EXPECT_EQ(runs[7].format.color, qRgb(192, 0, 0));
    EXPECT_FALSE(runs[8].format.color.has_value());

    EXPECT_EQ(text(2), QString::fromUtf8("Caf\xC3\xA9 costs 3\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D."));
    EXPECT_EQ(text(3), QString("Courier line") + QChar(0x2028) + "second half\ttabbed");
    EXPECT_EQ(c.paragraphs[3].runs[0].format.font, "Courier New");
    EXPECT_EQ(c.paragraphs[3].runs[0].format.pointSize, 10.0);
    EXPECT_EQ(text(4), "link text");

    // Pictures: the PNG of the new-style group (not its metafile twin), the
    // JPEG, the bitmap, a placeholder for a metafile that draws, and the
    // bitmap inside a metafile that only holds one.
    for (std::size_t p : {5u, 6u, 7u, 8u, 9u}) ASSERT_EQ(text(p), "[pic]") << p;
    const QImage png = *c.paragraphs[5].runs[0].image;
    EXPECT_FALSE(c.paragraphs[5].runs[0].placeholder);
    EXPECT_EQ(png.size(), QSize(2, 2));
    EXPECT_EQ(png.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(png.pixel(1, 1), qRgb(0, 0, 255));
    const QImage jpeg = *c.paragraphs[6].runs[0].image;
    EXPECT_EQ(jpeg.size(), QSize(8, 8));
    EXPECT_GT(qRed(jpeg.pixel(4, 4)), 240);   // red, within JPEG's loss
    EXPECT_LT(qGreen(jpeg.pixel(4, 4)), 16);
    const QImage dib = *c.paragraphs[7].runs[0].image;
    EXPECT_EQ(dib.size(), QSize(2, 2));
    EXPECT_EQ(dib.pixel(0, 1), qRgb(0, 255, 0));      // rows are stored bottom-up
    EXPECT_EQ(dib.pixel(1, 0), qRgb(255, 255, 0));
    EXPECT_TRUE(c.paragraphs[8].runs[0].placeholder);
    EXPECT_EQ(c.paragraphs[8].runs[0].image->size(), QSize(40, 20));  // its goal size, 600 x 300 twips

    EXPECT_FALSE(c.paragraphs[9].runs[0].placeholder);
    const QImage wrapped = *c.paragraphs[9].runs[0].image;
    EXPECT_EQ(wrapped.size(), QSize(2, 2));
    EXPECT_EQ(wrapped.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(wrapped.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(wrapped.pixel(0, 0), qRgb(255, 255, 255));

    EXPECT_EQ(text(10), "last line");
    EXPECT_EQ(c.paragraphs[10].alignment, Qt::AlignRight);
    EXPECT_TRUE(c.paragraphs[11].runs.empty());
}

// Malformed input: an error, or a best-effort document, never a crash.
TEST_F(RtfTest, MalformedInput)
{
    struct Case {
        const char* name;
        std::string rtf;
        bool error;
        const char* text;  // plain text of the best-effort document
    };
    const std::string deep = "{\\rtf1 " + std::string(5000, '{') + "x" + std::string(5000, '}') + "}";
    const std::string manyOpen = "{\\rtf1 a" + std::string(900, '{') + "b";
    const Case cases[] = {
        {"not RTF", "Hello world", true, ""},
        {"empty", "", true, ""},
        {"nested too deeply", deep, true, ""},
        {"closing braces missing", "{\\rtf1 {\\b one\\par two", false, "one\ntwo"},
        {"many groups left open", manyOpen, false, "ab"},
        {"stray closing brace ends it", "{\\rtf1 one}} two", false, "one"},
        {"truncated hex escape", "{\\rtf1 a\\'4", false, "a"},
        {"truncated picture hex", "{\\rtf1 a{\\pict\\pngblip 89504e47", false, "a\xEF\xBF\xBC"},
        {"huge numbers", "{\\rtf1\\uc99999999999999 \\fs99999999999999 a\\f-99999999999 b\\cf123456789 c\\u99999999999?d}", false, "abc"},
        {"huge bin length", "{\\rtf1 a{\\*\\x\\bin99999999999 zz}", false, "a"},
        {"control word of 1000 letters", "{\\rtf1 a\\" + std::string(1000, 'q') + " b}", false, "ab"},
        {"backslash at the end", "{\\rtf1 a\\", false, "a"},
        // Metafile header (9 words), then a record of 0 words / of 2^31 words.
        {"metafile record of no length", "{\\rtf1{\\pict\\wmetafile8 010009000003000000000000000000000000 00000000430f}}", false,
         "\xEF\xBF\xBC"},
        {"metafile record longer than its picture",
         "{\\rtf1{\\pict\\wmetafile8 010009000003000000000000000000000000 ffffff7f430f00cc0000}}", false, "\xEF\xBF\xBC"},
        {"picture nested in picture", "{\\rtf1 {\\pict\\pngblip{\\pict 00}}x}", false, "\xEF\xBF\xBCx"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.error) {
            try {
                ParseRtf(k.rtf);
                ADD_FAILURE() << "no error";
            } catch (const kv::RuntimeError& e) {
                EXPECT_EQ(e.number(), kv::kRtfInvalidFormat);
            }
            continue;
        }
        QTextDocument doc;
        ASSERT_NO_THROW(Load(doc, k.rtf));
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(k.text));
    }
}

// What a document holds is bounded while it is read, so that a small file
// (these are a few MB at most) cannot make the box build without bound; the
// refusal names the limit. Each limit is met once exactly and once passed by
// one: a character, a paragraph, a piece of text, a line of the length.
TEST_F(RtfTest, ADocumentBeyondTheLimitsIsRefusedNamingTheLimit)
{
    const auto repeat = [](std::string_view piece, std::size_t n) {
        std::string s;
        s.reserve(piece.size() * n);
        for (std::size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::string text(kv::kMaxRtfTextChars - 1, 'a');  // and one paragraph mark
    // 1,200 points is 1,600 pixels, lines of 1,920: the length's limit in whole lines.
    const std::size_t tallLines = kv::kMaxRtfHeightPx / 1920;
    struct Case {
        const char* name;
        std::string rtf;
        std::size_t paragraphs;  // 0: refused
        const char* limit;
    };
    const Case cases[] = {
        {"200,000 paragraphs", "{\\rtf1\\fs20 " + repeat("\\par ", 199'999) + "}", 200'000, ""},
        {"one more", "{\\rtf1\\fs20 " + repeat("\\par ", 200'000) + "}", 0, "more than 200,000 paragraphs"},
        {"4 MB of text", "{\\rtf1\\fs20 " + text + "\\par}", 2, ""},
        {"one character more", "{\\rtf1\\fs20 " + text + "\\par b}", 0, "more than 4 MB of text"},
        {"100,000 formats", "{\\rtf1 " + repeat("\\b a\\b0 a", 50'000) + "}", 1, ""},
        {"one more", "{\\rtf1 " + repeat("\\b a\\b0 a", 50'000) + "\\b a}", 0,
         "more than 100,000 pieces of differently formatted text"},
        {"4,000,000 pixels long", "{\\rtf1\\fs2400 " + repeat("x\\par ", tallLines - 1) + "x}", tallLines, ""},
        {"one line more", "{\\rtf1\\fs2400 " + repeat("x\\par ", tallLines) + "x}", 0,
         "more than 4,000,000 pixels long"},
        // Lines wrap 400 pixels wide: 1,000 letters of 24 points (19.2 pixels
        // wide) make 50 lines of 38.4 pixels, and the length counts them.
        {"wrapped lines", "{\\rtf1\\fs48 " + repeat(std::string(1000, 'w') + "\\par ", 4'000'000 / 1920 + 1) + "}", 0,
         "more than 4,000,000 pixels long"},
        {"pictures stacked", "{\\rtf1 " + repeat("{\\pict\\picwgoal15360\\pichgoal15360 }", 4000) + "}", 0,
         "more than 4,000,000 pixels long"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            const RtfContent content = ParseRtf(k.rtf);
            EXPECT_EQ(content.paragraphs.size(), k.paragraphs);
        } catch (const kv::RuntimeError& e) {
            EXPECT_EQ(k.paragraphs, 0u) << e.description();
            EXPECT_EQ(e.number(), kv::kRtfInvalidFormat);
            EXPECT_NE(e.description().find(k.limit), std::string::npos) << e.description();
        }
    }
}

// Wrapping a word longer than a line costs Qt the square of its length: a
// paragraph holding a word of more than 4096 characters is laid out as one
// line; others wrap as usual.
TEST_F(RtfTest, AParagraphWithAnOverlongWordIsLaidOutAsOneLine)
{
    QTextDocument doc;
    const std::string word4096(4096, 'x');
    Load(doc, "{\\rtf1 short words\\par " + word4096 + " " + word4096 + "\\par a " + word4096 + "x b}");
    ASSERT_EQ(doc.blockCount(), 3);
    EXPECT_FALSE(doc.findBlockByNumber(0).blockFormat().nonBreakableLines());
    EXPECT_FALSE(doc.findBlockByNumber(1).blockFormat().nonBreakableLines());
    EXPECT_TRUE(doc.findBlockByNumber(2).blockFormat().nonBreakableLines());
}

// CRC-32 of PNG chunks (ISO 3309), bit by bit.
quint32 Crc32(const char* p, int n)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) {
        crc ^= quint8(p[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of one red pixel.
QByteArray RedDotPng()
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    dot.save(&b, "PNG");
    return png;
}

TEST_F(RtfTest, PictureBeyondThePixelBudgetBecomesAPlaceholder)
{
    // A valid PNG header claiming 100000 x 100000 pixels: never decoded.
    QByteArray png = RedDotPng();
    png[16] = 0, png[17] = 1, png[18] = char(0x86), png[19] = char(0xA0);  // width 100000
    png[20] = 0, png[21] = 1, png[22] = char(0x86), png[23] = char(0xA0);  // height 100000
    const quint32 crc = Crc32(png.constData() + 12, 17);                   // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) png[29 + i] = char(crc >> (24 - 8 * i));
    {
        QBuffer b(&png);
        QImageReader reader(&b, "PNG");
        ASSERT_EQ(reader.size(), QSize(100000, 100000));  // the header itself is valid
    }
    const std::string rtf = "{\\rtf1{\\pict\\pngblip " + png.toHex().toStdString() + "}}";
    const RtfContent c = ParseRtf(rtf);
    ASSERT_EQ(c.paragraphs.at(0).runs.size(), 1u);
    EXPECT_TRUE(c.paragraphs[0].runs[0].placeholder);
}

// Pictures that cannot be decoded show as placeholders of their declared
// size. Their bitmaps come out of a budget of their own: a few bytes of RTF
// a picture cannot make the reader, the box or a save and reread hold a
// bitmap of 1024 x 1024 pixels for each.
TEST_F(RtfTest, PlaceholdersBeyondTheirBudgetShareOneSmallBitmap)
{
    std::string pictures;
    for (int i = 0; i < 1000; ++i) pictures += "{\\pict\\picwgoal15360\\pichgoal15360 }\\par ";
    const std::string rtf = "{\\rtf1 " + pictures + "}";
    ASSERT_LT(rtf.size(), 45'000u);

    // The pixels held, counting each bitmap once however often it shows.
    auto heldPixels = [](const std::vector<QImage>& images) {
        std::map<qint64, qint64> distinct;
        for (const QImage& i : images) distinct[i.cacheKey()] = qint64(i.width()) * i.height();
        qint64 sum = 0;
        for (const auto& [key, pixels] : distinct) sum += pixels;
        return std::pair{distinct.size(), sum};
    };
    const RtfContent c = ParseRtf(rtf);
    std::vector<QImage> images;
    for (const kv::RtfParagraph& p : c.paragraphs)
        for (const kv::RtfRun& r : p.runs) {
            if (!r.image) continue;
            EXPECT_TRUE(r.placeholder);
            // Every one shows at its declared size, 15360 twips = 1024 pixels.
            const QSizeF shown = r.displaySize.isEmpty() ? QSizeF(r.image->size()) : r.displaySize;
            EXPECT_EQ(shown, QSizeF(1024, 1024));
            images.push_back(*r.image);
        }
    ASSERT_EQ(images.size(), 1000u);
    // Three of 1024 x 1024 fit the budget of 4,000,000 pixels; the others share one.
    const auto [count, pixels] = heldPixels(images);
    EXPECT_EQ(count, 4u);
    EXPECT_LE(pixels, kv::RtfPixelBudget{}.placeholderLeft + 96 * 96);

    // In a document, and written and read again: still four bitmaps. (RTF
    // has no way to refer to a picture twice: the small one is written at
    // each place, some 1.7 KB; one of 1024 x 1024 pixels takes 100 KB.)
    QTextDocument doc;
    QTextCursor cursor(&doc);
    kv::InsertRtfContent(cursor, c);
    std::set<QString> names;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) names.insert(it.fragment().charFormat().toImageFormat().name());
    EXPECT_EQ(names.size(), 4u);
    const std::string again = kv::WriteRtf(doc);
    EXPECT_LT(again.size(), 5'000'000u) << "a large bitmap written for each placeholder";
    images.clear();
    for (const kv::RtfParagraph& p : ParseRtf(again).paragraphs)
        for (const kv::RtfRun& r : p.runs)
            if (r.image) images.push_back(*r.image);
    ASSERT_EQ(images.size(), 1000u);
    EXPECT_EQ(heldPixels(images).first, 4u);
}

// A picture shows at most 16384 pixels each way, in proportion, whatever its
// file says: a 1 x 1 picture declaring 2^31 twips does not stretch the page.
TEST_F(RtfTest, APictureShowsAtMost16384PixelsEachWay)
{
    const std::string hex = RedDotPng().toHex().toStdString();
    struct Case {
        const char* goal;
        QSizeF shown;
    };
    const Case cases[] = {
        {"\\picwgoal150\\pichgoal300", QSizeF(10, 20)},
        {"\\picwgoal2147483647\\pichgoal15", QSizeF(16384, 16384 / (2147483647 / 15.0))},
        {"\\picwgoal1500\\pichgoal2147483647", QSizeF(16384 * (100 / (2147483647 / 15.0)), 16384)},
        {"\\picwgoal491520\\pichgoal491520\\picscalex1000", QSizeF(16384, 1638.4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.goal);
        const RtfContent c = ParseRtf("{\\rtf1{\\pict\\pngblip" + std::string(k.goal) + " " + hex + "}}");
        const kv::RtfRun& run = c.paragraphs.at(0).runs.at(0);
        ASSERT_TRUE(run.image);
        EXPECT_FALSE(run.placeholder);
        EXPECT_NEAR(run.displaySize.width(), k.shown.width(), 1e-6 * k.shown.width());
        EXPECT_NEAR(run.displaySize.height(), k.shown.height(), 1e-6 * k.shown.height());
    }
}

}  // namespace
