// Pictures of RTF documents: decoding the picture data of a \pict group, and
// the placeholder shown for what cannot be decoded.
#pragma once

#include <QImage>
#include <QSizeF>

#include <string>

namespace kv {

enum class RtfPictureKind { Unknown, Png, Jpeg, Dib, Metafile, Other };

// What one document may decode: at most 25 million pixels a picture and 100
// million in all (400 MB of 32-bit pixels); pictures beyond become
// placeholders, so a hostile document cannot exhaust memory.
struct RtfPixelBudget {
    static constexpr qint64 kPerPicture = 25'000'000;
    qint64 left = 100'000'000;
};

// The picture, or a null image when it cannot be decoded or is over budget.
// A metafile gives the bitmap it wraps, when it is one bitmap-drawing record.
QImage DecodeRtfPicture(RtfPictureKind kind, const std::string& data, RtfPixelBudget& budget);

// A grey box with a cross, of the picture's display size in pixels (16 to
// 1024 each way; 96 when unknown).
QImage RtfPicturePlaceholder(QSizeF size);

}  // namespace kv
