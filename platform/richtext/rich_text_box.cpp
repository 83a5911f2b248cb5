#include "platform/richtext/rich_text_box.h"

#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>

#include "core/errors.h"
#include "core/qt/text.h"
#include "core/save_file.h"
#include "platform/richtext/print_fit.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace kv {

namespace {

const char* const kRtfMimeTypes[] = {"text/rtf", "application/rtf", "text/richtext"};

void WriteWhole(const QString& path, std::string_view bytes) { SaveFileReplacing(PathS(path), bytes); }

}  // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent)
{
    // The windows offer their own popup menus.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void RichTextBox::MoveCaretToEnd()
{
    moveCursor(QTextCursor::End);
}

int RichTextBox::SelStart() const
{
    return textCursor().selectionStart();
}

void RichTextBox::SetSelStart(int position)
{
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    setTextCursor(c);
}

int RichTextBox::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void RichTextBox::SetSelLength(int length)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(std::clamp(start + std::max(length, 0), 0, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

std::string RichTextBox::SelRtf() const
{
    const QTextCursor c = textCursor();
    return WriteRtf(*document(), c.selectionStart(), c.selectionEnd());
}

void RichTextBox::SetSelRtf(std::string_view rtf)
{
    const RtfContent content = ParseRtf(rtf);
    QTextCursor c = textCursor();
    InsertRtfContent(c, content);
    setTextCursor(c);
}

void RichTextBox::SetSelText(const QString& text)
{
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
}

QString RichTextBox::SelFontName() const
{
    const QStringList families = textCursor().charFormat().fontFamilies().toStringList();
    return families.isEmpty() ? document()->defaultFont().family() : families.front();
}

void RichTextBox::SetSelFontName(const QString& name)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    MergeSelFormat(f);
}

double RichTextBox::SelFontSize() const
{
    const QTextCharFormat f = textCursor().charFormat();
    return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : document()->defaultFont().pointSizeF();
}

void RichTextBox::SetSelFontSize(double points)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    MergeSelFormat(f);
}

bool RichTextBox::SelBold() const
{
    const QTextCharFormat f = textCursor().charFormat();
    return f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold : document()->defaultFont().bold();
}

void RichTextBox::SetSelBold(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    MergeSelFormat(f);
}

bool RichTextBox::SelItalic() const
{
    const QTextCharFormat f = textCursor().charFormat();
    return f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : document()->defaultFont().italic();
}

void RichTextBox::SetSelItalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    MergeSelFormat(f);
}

void RichTextBox::MergeSelFormat(const QTextCharFormat& format)
{
    // With nothing selected this sets the format of what is typed next.
    mergeCurrentCharFormat(format);
}

void RichTextBox::SetRightMargin(int pixels)
{
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Never narrower than the reader's reference width: the longest document
    // it opens then stays within what Qt lays out (rtf_reader.h).
    setLineWrapColumnOrWidth(std::max(pixels, static_cast<int>(kRtfReferenceWidthPx)));
}

void RichTextBox::InsertPicture(const QImage& image)
{
    RtfContent content;
    RtfRun run;
    run.image = image;
    content.paragraphs.push_back(RtfParagraph{Qt::AlignLeft, {}, {run}});
    QTextCursor c = textCursor();
    InsertRtfContent(c, content);
    setTextCursor(c);
}

void RichTextBox::AppendPicture(const QImage& image)
{
    MoveCaretToEnd();
    InsertPicture(image);
}

std::string RichTextBox::Rtf() const
{
    return WriteRtf(*document());
}

void RichTextBox::SetRtf(std::string_view rtf)
{
    SetContent(ParseRtf(rtf));
}

void RichTextBox::SetContent(const RtfContent& content)
{
    QTextDocument* doc = document();
    doc->clear();  // also drops the pictures of the old content
    // A loaded document is no edit to undo; recording it would double the
    // memory a large log costs.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    InsertRtfContent(c, content);
    doc->setUndoRedoEnabled(undo);
    setTextCursor(c);
}

void RichTextBox::SaveRtf(const QString& path) const
{
    WriteWhole(path, Rtf());
}

void RichTextBox::SaveText(const QString& path) const
{
    QString text = toPlainText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    WriteWhole(path, S(text));
}

void RichTextBox::LoadRtf(const QString& path)
{
    QFile file(path);
    if (!file.exists()) Raise(err::FileNotFound, S(path) + ": " + ErrorText(err::FileNotFound));
    if (!file.open(QIODevice::ReadOnly)) Raise(err::PathFileAccess, S(path) + ": " + S(file.errorString()));
    if (file.size() > static_cast<qint64>(kMaxRtfBytes)) Raise(kRtfInvalidFormat, S(path) + ": the file is too large");
    const QByteArray bytes = file.readAll();
    SetRtf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::unique_ptr<QTextDocument> RichTextBox::PrintableCopy(bool whole) const
{
    const QTextCursor c = textCursor();
    const std::string rtf = c.hasSelection() && !whole ? SelRtf() : Rtf();
    auto copy = std::make_unique<QTextDocument>();
    copy->setDefaultFont(document()->defaultFont());
    QTextCursor cursor(copy.get());
    InsertRtfContent(cursor, ParseRtf(rtf));
    return copy;
}

void RichTextBox::Print(QPagedPaintDevice& device, bool whole) const
{
    const auto copy = PrintableCopy(whole);
    // The printable area of the page as chosen (portrait or landscape).
    const QSizeF page = device.pageLayout().paintRect(QPageLayout::Point).size();
    FitToPageWidth(*copy, page);
    copy->print(&device);
}

void RichTextBox::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clicked();
}

QMimeData* RichTextBox::createMimeDataFromSelection() const
{
    QMimeData* data = new QMimeData;
    const std::string rtf = SelRtf();
    data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
    data->setText(textCursor().selection().toPlainText());
    return data;
}

bool RichTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    for (const char* type : kRtfMimeTypes)
        if (source->hasFormat(QLatin1String(type))) return true;
    return source->hasImage() || source->hasText();
}

// Pastes RTF, a picture or plain text; never HTML, whose references to files
// or addresses the box would try to load.
void RichTextBox::insertFromMimeData(const QMimeData* source)
{
    for (const char* type : kRtfMimeTypes) {
        if (!source->hasFormat(QLatin1String(type))) continue;
        const QByteArray rtf = source->data(QLatin1String(type));
        try {
            SetSelRtf(std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
            return;
        } catch (const RuntimeError&) {
            break;  // not RTF after all: take the plain text
        }
    }
    if (source->hasImage()) InsertPicture(qvariant_cast<QImage>(source->imageData()));
    else if (source->hasText()) SetSelText(source->text());
}

}  // namespace kv
