#include "platform/richtext/rtf_content.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <atomic>
#include <unordered_map>

namespace kv {

namespace {

QTextCharFormat ToQt(const RtfCharFormat& f)
{
    QTextCharFormat q;
    if (!f.font.isEmpty()) q.setFontFamilies(QStringList{f.font});
    q.setFontPointSize(f.pointSize);
    q.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(f.italic);
    q.setFontUnderline(f.underline);
    if (f.color) q.setForeground(QColor(*f.color));
    return q;
}

// Resource names only need to be unique within a document; a process-wide
// counter makes them unique everywhere.
QString NewImageName()
{
    static std::atomic<long> counter{0};
    return QStringLiteral("kvimg:%1").arg(++counter);
}

// Resource names of the pictures inserted so far, by the pixels they show:
// a picture shown many times (the shared placeholder) is one resource, and
// one bitmap when the box converts it for the screen.
using ImageNames = std::unordered_map<qint64, QString>;

void InsertRun(QTextCursor& cursor, const RtfRun& run, ImageNames& names)
{
    if (!run.image) {
        cursor.insertText(run.text, ToQt(run.format));
        return;
    }
    QString& name = names[run.image->cacheKey()];
    if (name.isEmpty()) {
        name = NewImageName();
        cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), *run.image);
    }
    QTextImageFormat image;
    image.setName(name);
    if (!run.displaySize.isEmpty()) {
        image.setWidth(run.displaySize.width());
        image.setHeight(run.displaySize.height());
    }
    cursor.insertImage(image);
}

// Qt wraps a word too long for one line by measuring it anew for every line
// it fills, at a cost that grows with the square of the word's length (a
// word of 0.5 MB takes ten seconds). A paragraph holding a word longer than
// this is laid out as one line instead, at a cost linear in its length.
constexpr int kLongestWrappedWord = 4096;

bool HasOverlongWord(const RtfParagraph& p)
{
    int length = 0;
    for (const RtfRun& run : p.runs) {
        if (run.image) {
            length = 0;
            continue;
        }
        for (const QChar ch : run.text) {
            if (ch.isSpace()) length = 0;
            else if (++length > kLongestWrappedWord) return true;
        }
    }
    return false;
}

}  // namespace

void InsertRtfContent(QTextCursor& cursor, const RtfContent& content)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    ImageNames names;
    for (std::size_t i = 0; i < content.paragraphs.size(); ++i) {
        const RtfParagraph& p = content.paragraphs[i];
        QTextBlockFormat block;
        block.setAlignment(p.alignment);
        if (HasOverlongWord(p)) block.setNonBreakableLines(true);
        if (i > 0) {
            cursor.insertBlock(block, ToQt(p.endFormat));
        } else if (cursor.block().length() == 1) {
            // An empty first block (a fresh document) takes the paragraph's format whole.
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(ToQt(p.endFormat));
        }
        for (const RtfRun& run : p.runs) InsertRun(cursor, run, names);
    }
    cursor.endEditBlock();
}

}  // namespace kv
