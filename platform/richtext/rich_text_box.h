// The rich-text box of the log and of the simulation's data text: a QTextEdit
// with the operations the program's windows use of it, and RTF in and out
// through our own reader and writer.
//
// Positions count characters of the document, a paragraph end counting one.
// textChanged() is the change notification: it fires for every change,
// also those made by code (appends, loads, emptying).
#pragma once

#include <QImage>
#include <QPagedPaintDevice>
#include <QTextEdit>

#include <memory>
#include <string>
#include <string_view>

#include "platform/richtext/rtf_content.h"

namespace kv {

class RichTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextBox(QWidget* parent = nullptr);

    // Caret and selection.
    void MoveCaretToEnd();
    int SelStart() const;
    void SetSelStart(int position);  // caret there, nothing selected
    int SelLength() const;
    void SetSelLength(int length);   // selects from SelStart, cut at the end
    std::string SelRtf() const;
    void SetSelRtf(std::string_view rtf);  // RuntimeError 321 when rtf is not RTF; nothing changes then
    void SetSelText(const QString& text);

    // Font of the selection (of the caret when nothing is selected); setting
    // changes every character of the selection.
    QString SelFontName() const;
    void SetSelFontName(const QString& name);
    double SelFontSize() const;
    void SetSelFontSize(double points);
    bool SelBold() const;
    void SetSelBold(bool on);
    bool SelItalic() const;
    void SetSelItalic(bool on);

    // Lines wrap this many pixels from the left edge of the text, and at
    // least kRtfReferenceWidthPx (400) from it.
    void SetRightMargin(int pixels);

    // Pictures, without the clipboard: at the caret replacing the selection,
    // as a paste would; or at the end of the content.
    void InsertPicture(const QImage& image);
    void AppendPicture(const QImage& image);

    // The whole content as RTF.
    std::string Rtf() const;
    void SetRtf(std::string_view rtf);           // RuntimeError 321 when not RTF; nothing changes then
    void SetContent(const RtfContent& content);  // content read (and checked) before

    // Files. Saving writes beside the file and replaces it only when complete
    // (RuntimeError 75 otherwise, the old file intact); loading reads and
    // parses the whole file before the content is replaced.
    void SaveRtf(const QString& path) const;
    void SaveText(const QString& path) const;  // lines ended by CR LF, one byte per character
    void LoadRtf(const QString& path);

    // What Print prints: the selection, or everything when nothing is
    // selected or `whole` asks for everything.
    std::unique_ptr<QTextDocument> PrintableCopy(bool whole = false) const;
    void Print(QPagedPaintDevice& device, bool whole = false) const;

signals:
    void clicked();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void MergeSelFormat(const QTextCharFormat& format);
};

}  // namespace kv
