// The rich-text box: caret and selection, selection RTF and font, pictures,
// files, notifications and printing.
#include <gtest/gtest.h>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextCursor>

#include <QMimeData>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>

#include <filesystem>

#include "core/errors.h"
#include "core/path_text.h"
#include "core/qt/text.h"
#include "platform/richtext/print_fit.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext_append.h"
#include "tests/platform/test_support.h"
#include "tests/support/kv_test.h"

namespace {

using kvtest::ErrorNumber;

using kv::RichTextBox;

int ImageCount(const QTextDocument& doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) n += it.fragment().length();
    return n;
}

QImage Picture()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    return image;
}

class RichTextBoxTest : private kvtest::WithApp, public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        box.setFont(QFont("DejaVu Sans Mono", 10));
        box.setPlainText("first line\nsecond line");
    }
    RichTextBox box;
};

TEST_F(RichTextBoxTest, CaretAndSelection)
{
    box.SetSelStart(6);
    box.SetSelLength(4);
    EXPECT_EQ(box.SelStart(), 6);
    EXPECT_EQ(box.SelLength(), 4);
    EXPECT_EQ(box.textCursor().selectedText(), "line");
    box.SetSelText("row");
    EXPECT_EQ(box.toPlainText(), "first row\nsecond line");
    EXPECT_EQ(box.SelLength(), 0);
    box.SetSelLength(1000);  // cut at the end
    EXPECT_EQ(box.SelLength(), 12);
    box.MoveCaretToEnd();
    EXPECT_EQ(box.SelStart(), 21);
    EXPECT_EQ(box.SelLength(), 0);
}

TEST_F(RichTextBoxTest, SelectionFontChangesEveryCharacterOfTheSelection)
{
    box.SetSelStart(0);
    box.SetSelLength(5);
    box.SetSelFontName("DejaVu Serif");
    box.SetSelBold(true);
    box.SetSelItalic(true);
    box.SetSelFontSize(14);
    EXPECT_EQ(box.SelFontName(), "DejaVu Serif");
    EXPECT_TRUE(box.SelBold());
    EXPECT_TRUE(box.SelItalic());
    EXPECT_EQ(box.SelFontSize(), 14.0);
    const QTextFragment first = box.document()->begin().begin().fragment();
    EXPECT_EQ(first.text(), "first");
    EXPECT_EQ(first.charFormat().fontPointSize(), 14.0);
    // The rest keeps the base font.
    box.SetSelStart(7);
    EXPECT_EQ(box.SelFontName(), "DejaVu Sans Mono");
    EXPECT_FALSE(box.SelBold());
    EXPECT_EQ(box.SelFontSize(), 10.0);
}

TEST_F(RichTextBoxTest, SelectionRtfCarriesTextFormatAndPicture)
{
    box.SetSelStart(0);
    box.SetSelLength(5);
    box.SetSelBold(true);
    box.MoveCaretToEnd();
    box.AppendPicture(Picture());
    box.SetSelStart(0);
    box.SetSelLength(box.document()->characterCount() - 1);
    const std::string rtf = box.SelRtf();

    RichTextBox other;
    other.setPlainText("[]");
    other.SetSelStart(1);
    other.SetSelRtf(rtf);
    EXPECT_EQ(other.toPlainText(), QString("[first line\nsecond line") + QChar(0xFFFC) + "]");
    EXPECT_EQ(ImageCount(*other.document()), 1);
    EXPECT_TRUE(other.document()->begin().begin().fragment().charFormat().fontWeight() < QFont::DemiBold);  // "["
    other.SetSelStart(2);
    EXPECT_TRUE(other.SelBold());
    // Not RTF: refused, nothing changes.
    EXPECT_EQ(ErrorNumber([&] { other.SetSelRtf("plain words"); }), kv::kRtfInvalidFormat);
    EXPECT_EQ(other.toPlainText().size(), 25);
}

// The log's appends (the shared AppendToRichText) work on the box: after a
// picture, after RTF loaded from a file, and into what is saved again.
TEST_F(RichTextBoxTest, AppendedLinesFollowPicturesAsText)
{
    box.SetRtf("{\\rtf1{\\fonttbl{\\f0 DejaVu Serif;}}\\f0\\fs28\\b Report\\par }");
    box.AppendPicture(Picture());
    kv::AppendToRichText(box, "after the chart");
    EXPECT_EQ(box.toPlainText(), QString("Report\n") + QChar(0xFFFC) + "after the chart\n");
    const QTextBlock last = box.document()->lastBlock().previous();
    int textFragments = 0;
    for (auto it = last.begin(); !it.atEnd(); ++it) {
        if (!it.fragment().text().contains("after")) continue;
        EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
        ++textFragments;
    }
    EXPECT_EQ(textFragments, 1);
    RichTextBox other;
    other.SetRtf(box.Rtf());
    EXPECT_EQ(other.toPlainText(), box.toPlainText());
    EXPECT_EQ(ImageCount(*other.document()), 1);
}

TEST_F(RichTextBoxTest, EveryChangeNotifies)
{
    QSignalSpy changed(&box, &QTextEdit::textChanged);
    box.AppendPicture(Picture());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(box.toPlainText().back(), QChar(0xFFFC));
    changed.clear();
    box.SetRtf("{\\rtf1 new}");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(box.toPlainText(), "new");
    changed.clear();
    box.clear();
    EXPECT_GE(changed.count(), 1);
}

TEST_F(RichTextBoxTest, ClickAndMouseDownNotify)
{
    box.resize(300, 200);
    QSignalSpy clicked(&box, &RichTextBox::clicked);
    QSignalSpy down(&box, &RichTextBox::mouseDown);
    QTest::mouseClick(box.viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(20, 10));
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(down[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(down.count(), 2);
}

TEST_F(RichTextBoxTest, FilesRoundTripAndRefusalsLeaveTheContent)
{
    const std::string dir = kvtest::MakeTempDir();
    const QString path = QString::fromStdString(dir + "/log.rtf");
    box.AppendPicture(Picture());
    box.SaveRtf(path);
    RichTextBox other;
    other.LoadRtf(path);
    EXPECT_EQ(other.toPlainText(), box.toPlainText());
    EXPECT_EQ(ImageCount(*other.document()), 1);

    kvtest::WriteFileText(dir + "/plain.rtf", "not rich text");
    EXPECT_EQ(ErrorNumber([&] { other.LoadRtf(QString::fromStdString(dir + "/plain.rtf")); }), kv::kRtfInvalidFormat);
    EXPECT_EQ(ErrorNumber([&] { other.LoadRtf(QString::fromStdString(dir + "/missing.rtf")); }), kv::err::FileNotFound);
    EXPECT_EQ(other.toPlainText(), box.toPlainText());
    EXPECT_EQ(ErrorNumber([&] { box.SaveRtf(QString::fromStdString(dir + "/no/such/folder/log.rtf")); }),
              kv::err::PathNotFound);

    box.setPlainText(QString::fromLatin1("KV: line 1\r\nheader\r\n6.9 0.5\nb\xE9\r\n"));
    box.SaveText(QString::fromStdString(dir + "/scan.txt"));
    EXPECT_EQ(kvtest::ReadFileText(dir + "/scan.txt"), "KV: line 1\r\nheader\r\n6.9 0.5\r\nb\xE9\r\n");
}

// A log line that names a folder beyond Latin-1 ("Läufe 测试 😀"): shown as
// named, saved as 7-bit RTF, read back by the program's own reader the same,
// and the missing file's message names it so too.
TEST_F(RichTextBoxTest, ANameBeyondLatinOneInALogLineReadsBackFromTheSavedLog)
{
    const std::string runs = kvtest::MakeTempDir() + "/L\xC3\xA4ufe \xE6\xB5\x8B\xE8\xAF\x95 \xF0\x9F\x98\x80";
    std::filesystem::create_directory(runs);
    box.clear();
    kv::AppendToRichText(box, "\r\nThe current directory is " + kv::PathText(runs));
    const QString shown = "\nThe current directory is " + kv::PathQ(runs) + "\n";
    EXPECT_EQ(box.toPlainText(), shown);
    const std::string rtf = box.Rtf();
    for (unsigned char ch : rtf) ASSERT_LT(ch, 0x80);
    EXPECT_NE(rtf.find("L\\'e4ufe \\u27979?\\u-29739? \\u-10179?\\u-8704?"), std::string::npos) << rtf;
    const QString path = kv::PathQ(runs + "/log.rtf");
    box.SaveRtf(path);
    RichTextBox other;
    other.LoadRtf(path);
    EXPECT_EQ(other.toPlainText(), shown);
    EXPECT_EQ(kv::S(other.toPlainText()), "\nThe current directory is " + kv::PathText(runs) + "\n");
    try {
        other.LoadRtf(kv::PathQ(runs + "/gone.rtf"));
        ADD_FAILURE() << "loaded";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(kv::Q(e.description()), kv::PathQ(runs + "/gone.rtf") + ": File not found");
    }
}

TEST_F(RichTextBoxTest, PrintsTheSelectionOrEverything)
{
    EXPECT_EQ(box.PrintableCopy()->toPlainText(), "first line\nsecond line");
    box.SetSelStart(6);
    box.SetSelLength(4);
    EXPECT_EQ(box.PrintableCopy()->toPlainText(), "line");
    const std::string pdf = kvtest::MakeTempDir() + "/out.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        box.Print(writer);
    }
    EXPECT_EQ(kvtest::ReadFileText(pdf).substr(0, 5), "%PDF-");
}

// A log of a thousand pictures that cannot be decoded (a few bytes each)
// opens, prints and saves holding four bitmaps, not a thousand of 4 MB: the
// printed copy is read from the log's RTF through the same reader.
TEST_F(RichTextBoxTest, PlaceholdersPrintAndSaveWithoutABitmapEach)
{
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 1000; ++i) rtf += "{\\pict\\picwgoal15360\\pichgoal15360 }\\par ";
    box.SetRtf(rtf + "}");
    EXPECT_EQ(ImageCount(*box.document()), 1000);
    EXPECT_EQ(ImageCount(*box.PrintableCopy()), 1000);
    const std::string dir = kvtest::MakeTempDir();
    {
        QPdfWriter writer(QString::fromStdString(dir + "/log.pdf"));
        box.Print(writer);
    }
    const std::string pdf = kvtest::ReadFileText(dir + "/log.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // A page each (1024 pixels tall), the shared bitmap embedded once.
    EXPECT_LT(pdf.size(), 2'000'000u);
    box.SaveRtf(QString::fromStdString(dir + "/log.rtf"));
    EXPECT_LT(kvtest::ReadFileText(dir + "/log.rtf").size(), 5'000'000u);
}

// The reader's limit of length holds for lines 400 pixels wide: the box
// wraps no narrower, however narrow its window.
TEST_F(RichTextBoxTest, LinesWrapNoNarrowerThanTheReadersReferenceWidth)
{
    for (const auto& [asked, wraps] : {std::pair{50, 400}, {399, 400}, {400, 400}, {650, 650}}) {
        box.SetRightMargin(asked);
        EXPECT_EQ(box.lineWrapMode(), QTextEdit::FixedPixelWidth);
        EXPECT_EQ(box.lineWrapColumnOrWidth(), wraps) << asked;
    }
}

// The widest line of a printed log fits the page: fonts scale down by one
// factor (never below 6 points); short lines leave the sizes alone.
TEST_F(RichTextBoxTest, PrintingScalesTheWidestLineToThePage)
{
    const QSizeF a4(523, 770);  // printable area of A4 portrait, points
    struct Case {
        int widest;             // characters of the longest line
        bool fits;              // at a font of 6 points or more
    };
    const Case cases[] = {{40, true}, {120, true}, {400, false}};
    for (const Case& c : cases) {
        QTextDocument doc;
        QFont mono("DejaVu Sans Mono");
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(10);
        doc.setDefaultFont(mono);
        QTextCursor cursor(&doc);
        QTextCharFormat big;
        big.setFontPointSize(12);
        cursor.insertText("Kestrevan - Version 1", big);
        cursor.insertBlock();
        cursor.insertText(QString(c.widest, 'x'), QTextCharFormat());
        const double factor = kv::FitToPageWidth(doc, a4);
        const double room = doc.pageSize().width() - 2 * doc.documentMargin();
        doc.documentLayout()->documentSize();  // lays the pages out
        const QTextBlock line = doc.lastBlock();
        EXPECT_EQ(factor < 1.0, c.widest > 80) << c.widest;
        const double points = line.begin().fragment().charFormat().fontPointSize();
        EXPECT_GE(points > 0 ? points : 10.0, kv::kSmallestPrintPoints) << c.widest;
        EXPECT_EQ(kv::WidestLine(doc) <= room, c.fits) << c.widest;
        if (c.fits) {
            EXPECT_EQ(line.layout()->lineCount(), 1) << c.widest;
        } else {
            EXPECT_DOUBLE_EQ(points, kv::kSmallestPrintPoints);
        }
        // One factor for every run: the heading keeps its larger size relative to the rest.
        const double heading = doc.firstBlock().begin().fragment().charFormat().fontPointSize();
        if (c.fits) {
            EXPECT_NEAR(heading, 12 * factor, 0.01) << c.widest;
        }
    }
}

// The box's paste path, opened for the test.
class PasteBox : public RichTextBox {
public:
    using RichTextBox::canInsertFromMimeData;
    using RichTextBox::insertFromMimeData;
};

TEST_F(RichTextBoxTest, PastesRtfPicturesAndTextButNeverHtml)
{
    PasteBox b;
    b.setPlainText("log ");
    b.MoveCaretToEnd();
    QMimeData rtf;
    rtf.setData("text/rtf", "{\\rtf1 {\\b bold}}");
    rtf.setText("plain");
    b.insertFromMimeData(&rtf);
    EXPECT_EQ(b.toPlainText(), "log bold");
    b.SetSelStart(6);
    EXPECT_TRUE(b.SelBold());

    QMimeData html;  // would make the box load a local file
    html.setHtml("<img src=\"file:///etc/hostname\">");
    EXPECT_FALSE(b.canInsertFromMimeData(&html));
    b.insertFromMimeData(&html);
    EXPECT_EQ(b.toPlainText(), "log bold");

    QMimeData picture;
    picture.setImageData(Picture());
    b.MoveCaretToEnd();
    b.insertFromMimeData(&picture);
    EXPECT_EQ(ImageCount(*b.document()), 1);
}

}  // namespace
