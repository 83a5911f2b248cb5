#include "platform/richtext/rtf_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace kv {

namespace {

// A Windows metafile cannot be drawn here, but the pictures that rich-text
// boxes store are mostly a bitmap pasted from the clipboard, wrapped in a
// metafile as one bitmap-drawing record. Returns the largest bitmap of
// such a record (a device-independent bitmap), or nothing.
QByteArray DibInMetafile(const QByteArray& wmf)
{
    const auto size = static_cast<std::size_t>(wmf.size());
    auto u16 = [&](std::size_t at) { return quint32(quint8(wmf[at])) | quint32(quint8(wmf[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::size_t at = 0;
    if (size >= 22 && u32(0) == 0x9AC6CDD7u) at = 22;  // the "placeable" header
    if (at + 18 > size || u16(at + 2) != 9) return {};  // the header: 9 words
    at += 18;
    QByteArray best;
    while (at + 6 <= size) {
        const std::size_t bytes = std::size_t{u32(at)} * 2;
        const quint32 function = u16(at + 4);
        if (bytes < 6 || bytes > size - at || function == 0) break;
        // Bytes of the record's fields before the bitmap, by record.
        std::size_t before = 0;
        switch (function) {
        case 0x0F43: before = 22; break;  // StretchDIBits
        case 0x0B41: before = 20; break;  // DIBStretchBlt
        case 0x0940: before = 16; break;  // DIBBitBlt
        case 0x0D33: before = 18; break;  // SetDIBitsToDevice
        default: break;
        }
        const std::size_t params = bytes - 6;
        if (before && params > before + 40 && params - before > static_cast<std::size_t>(best.size()))
            best = wmf.mid(static_cast<qsizetype>(at + 6 + before), static_cast<qsizetype>(params - before));
        at += bytes;
    }
    return best;
}

// A device-independent bitmap is a bitmap file without its 14-byte file
// header; the header's one real field is the offset of the pixels.
QByteArray DibToBmp(const QByteArray& dib)
{
    if (dib.size() < 40) return {};
    auto u32 = [&](int at) {
        return quint32(quint8(dib[at])) | quint32(quint8(dib[at + 1])) << 8 | quint32(quint8(dib[at + 2])) << 16 |
               quint32(quint8(dib[at + 3])) << 24;
    };
    const quint32 headerSize = u32(0);
    if (headerSize < 40 || headerSize > quint32(dib.size())) return {};
    const int bitCount = quint8(dib[14]) | quint8(dib[15]) << 8;
    const quint32 compression = u32(16);
    quint32 colors = u32(32);
    if (colors == 0 && bitCount > 0 && bitCount <= 8) colors = 1u << bitCount;
    if (colors > 256) return {};
    quint32 masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    const quint32 offset = 14 + headerSize + masks + colors * 4;
    QByteArray bmp;
    bmp.reserve(dib.size() + 14);
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) bmp.append(char((v >> (8 * i)) & 0xFF));
    };
    bmp.append("BM", 2);
    put32(quint32(dib.size()) + 14);
    put32(0);
    put32(offset);
    bmp.append(dib);
    return bmp;
}

}  // namespace

QImage DecodeRtfPicture(RtfPictureKind kind, const std::string& data, RtfPixelBudget& budget)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    const char* format = nullptr;
    switch (kind) {
    case RtfPictureKind::Png: format = "PNG"; break;
    case RtfPictureKind::Jpeg: format = "JPEG"; break;
    case RtfPictureKind::Dib:
        bytes = DibToBmp(bytes);
        format = "BMP";
        break;
    case RtfPictureKind::Metafile:
        bytes = DibToBmp(DibInMetafile(bytes));
        format = "BMP";
        break;
    default: return {};
    }
    if (bytes.isEmpty()) return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (!size.isValid() || pixels <= 0 || pixels > RtfPixelBudget::kPerPicture || pixels > budget.left) return {};
    QImage image = reader.read();
    if (!image.isNull()) budget.left -= pixels;
    return image;
}

namespace {

QImage CrossedBox(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(224, 224, 224));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.drawLine(0, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, 0);
    return image;
}

}  // namespace

RtfPlaceholder RtfPicturePlaceholder(QSizeF goal, RtfPixelBudget& budget)
{
    const int w = goal.width() > 0 ? std::clamp(int(goal.width()), 16, 1024) : 96;
    const int h = goal.height() > 0 ? std::clamp(int(goal.height()), 16, 1024) : 96;
    if (qint64(w) * h <= budget.placeholderLeft) {
        budget.placeholderLeft -= qint64(w) * h;
        return {CrossedBox(w, h), {}};
    }
    // One bitmap for all (copies of a QImage share their pixels), large
    // enough that its lines stay thin when it is stretched to 1024 pixels.
    static const QImage shared = CrossedBox(96, 96);
    return {shared, QSizeF(w, h)};
}

}  // namespace kv
