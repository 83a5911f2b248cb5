// Rich text read from an RTF document, held apart from any text document so
// that a file can be read and checked whole before anything on screen changes.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <Qt>

#include <optional>
#include <vector>

namespace kv {

struct RtfCharFormat {
    QString font;             // family name
    double pointSize = 12.0;  // RTF sizes are half points, so multiples of 0.5
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QRgb> color;  // none: the automatic (window text) colour

    bool operator==(const RtfCharFormat&) const = default;
};

// A stretch of text in one format, or one picture.
struct RtfRun {
    QString text;
    RtfCharFormat format;
    std::optional<QImage> image;  // set for a picture (a placeholder when it could not be decoded)
    QSizeF displaySize;           // pixels; empty when the picture shows at its own size
    bool placeholder = false;     // the picture could not be decoded
};

struct RtfParagraph {
    Qt::Alignment alignment = Qt::AlignLeft;
    RtfCharFormat endFormat;      // format of the paragraph mark (what an empty line shows)
    std::vector<RtfRun> runs;
};

struct RtfContent {
    std::vector<RtfParagraph> paragraphs;  // at least one after a successful read
};

// Inserts the content at the cursor, replacing its selection, the first
// paragraph joining the cursor's block. Pictures become resources of the
// cursor's document.
void InsertRtfContent(QTextCursor& cursor, const RtfContent& content);

}  // namespace kv
