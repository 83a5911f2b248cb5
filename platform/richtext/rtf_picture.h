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
// placeholders, so a hostile document cannot exhaust memory. Placeholders
// have a budget of their own: 4 million pixels (16 MB) of bitmaps of their
// size; beyond it every placeholder shows one small shared bitmap stretched
// to its size, so that a few bytes of RTF ("{\pict\picwgoal15360
// \pichgoal15360 }", a thousand times) cannot take a bitmap each.
struct RtfPixelBudget {
    static constexpr qint64 kPerPicture = 25'000'000;
    qint64 left = 100'000'000;
    qint64 placeholderLeft = 4'000'000;
};

// The picture, or a null image when it cannot be decoded or is over budget.
// A metafile gives the bitmap it wraps, when it is one bitmap-drawing record.
QImage DecodeRtfPicture(RtfPictureKind kind, const std::string& data, RtfPixelBudget& budget);

// A grey box with a cross in place of a picture that cannot be shown.
struct RtfPlaceholder {
    QImage image;
    QSizeF displaySize;  // empty: shown at the image's own size
};
// The placeholder of a picture of that display size in pixels (16 to 1024
// each way; 96 when unknown): a bitmap of that size while the budget lasts,
// else the shared small bitmap shown at that size.
RtfPlaceholder RtfPicturePlaceholder(QSizeF size, RtfPixelBudget& budget);

}  // namespace kv
