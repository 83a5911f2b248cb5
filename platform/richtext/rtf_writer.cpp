#include "platform/richtext/rtf_writer.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

#include <cmath>
#include <map>
#include <vector>

namespace kv {

namespace {

constexpr double kTwipsPerPixel = 15.0;  // 1440 twips per inch at 96 pixels per inch
constexpr int kHexPerLine = 128;

// The format of a stretch of text as RTF states it, every field resolved
// against the document's default font.
struct RunFormat {
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;  // index into the colour table; 0 is the automatic colour
};

void AppendEscaped(std::string& out, const QString& text)
{
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0xA0 && c <= 0xFF) {
            // Code page 1252 and Latin-1 agree here.
            static const char* hex = "0123456789abcdef";
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            // RTF's \u takes a signed 16-bit number; "?" stands in for old readers.
            const int n = c > 32767 ? int(c) - 65536 : int(c);
            out += "\\u" + std::to_string(n) + "?";
        }
    }
}

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc)
    {
        FontIndex(doc.defaultFont().family());  // font 0, the \deff
    }

    std::string Write(int from, int to)
    {
        body_ += "\\pard\\plain ";
        bool first = true;
        Qt::Alignment align = Qt::AlignLeft;
        for (QTextBlock block = doc_.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
            if (!first) body_ += "\\par\r\n";
            first = false;
            Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
            if (!a) a = Qt::AlignLeft;  // not set
            if (a != align) {
                body_ += AlignWord(a);
                align = a;
            }
            bool wrote = false;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                const int start = std::max(frag.position(), from);
                const int end = std::min(frag.position() + frag.length(), to);
                if (start >= end) continue;
                const QString text = frag.text().mid(start - frag.position(), end - start);
                wrote = true;
                if (frag.charFormat().isImageFormat()) {
                    for (int i = 0; i < text.size(); ++i) Picture(frag.charFormat().toImageFormat());
                } else {
                    Format(frag.charFormat());
                    AppendEscaped(body_, text);
                }
            }
            // An empty line keeps the format of its paragraph mark.
            if (!wrote) Format(block.charFormat());
        }
        return Header() + body_ + "}";
    }

private:
    static const char* AlignWord(Qt::Alignment a)
    {
        if (a & Qt::AlignHCenter) return "\\qc ";
        if (a & Qt::AlignRight) return "\\qr ";
        if (a & Qt::AlignJustify) return "\\qj ";
        return "\\ql ";
    }

    int FontIndex(const QString& family)
    {
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == family) return static_cast<int>(i);
        fonts_.push_back(family);
        return static_cast<int>(fonts_.size() - 1);
    }

    int ColorIndex(QRgb rgb)
    {
        for (std::size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i] == rgb) return static_cast<int>(i + 1);
        colors_.push_back(rgb);
        return static_cast<int>(colors_.size());
    }

    RunFormat Resolve(const QTextCharFormat& f)
    {
        const QFont base = doc_.defaultFont();
        RunFormat r;
        const QStringList families = f.fontFamilies().toStringList();
        r.font = FontIndex(families.isEmpty() || families.front().isEmpty() ? base.family() : families.front());
        double size = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF();
        if (!(size > 0)) size = 12.0;
        r.halfPoints = static_cast<int>(std::lround(size * 2));
        r.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold : base.bold();
        r.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : base.italic();
        r.underline = f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline)
                          ? f.fontUnderline()
                          : base.underline();
        const QBrush fg = f.foreground();
        r.color = f.hasProperty(QTextFormat::ForegroundBrush) && fg.style() != Qt::NoBrush
                      ? ColorIndex(fg.color().rgb() | 0xFF000000u)
                      : 0;
        return r;
    }

    // Writes the control words that change the current format to f.
    void Format(const QTextCharFormat& f)
    {
        const RunFormat r = Resolve(f);
        std::string words;
        if (r.font != cur_.font) words += "\\f" + std::to_string(r.font);
        if (r.halfPoints != cur_.halfPoints) words += "\\fs" + std::to_string(r.halfPoints);
        if (r.bold != cur_.bold) words += r.bold ? "\\b" : "\\b0";
        if (r.italic != cur_.italic) words += r.italic ? "\\i" : "\\i0";
        if (r.underline != cur_.underline) words += r.underline ? "\\ul" : "\\ulnone";
        if (r.color != cur_.color) words += "\\cf" + std::to_string(r.color);
        if (!words.empty()) body_ += words + " ";
        cur_ = r;
    }

    QImage ImageOf(const QString& name) const
    {
        const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(name));
        if (v.userType() == QMetaType::QImage) return v.value<QImage>();
        if (v.userType() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
        if (v.userType() == QMetaType::QByteArray) return QImage::fromData(v.toByteArray());
        return {};
    }

    void Picture(const QTextImageFormat& f)
    {
        const QImage image = ImageOf(f.name());
        if (image.isNull()) return;
        // A picture shown many times (one resource) is encoded once.
        QByteArray& png = png_[f.name()];
        if (png.isEmpty()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        body_ += "{\\pict\\pngblip\\picw" + std::to_string(image.width()) + "\\pich" + std::to_string(image.height()) +
                 "\\picwgoal" + std::to_string(std::lround(w * kTwipsPerPixel)) + "\\pichgoal" +
                 std::to_string(std::lround(h * kTwipsPerPixel)) + "\r\n";
        static const char* hex = "0123456789abcdef";
        for (qsizetype i = 0; i < png.size(); ++i) {
            const auto b = static_cast<unsigned char>(png[i]);
            body_ += hex[b >> 4];
            body_ += hex[b & 15];
            if ((i + 1) % (kHexPerLine / 2) == 0) body_ += "\r\n";
        }
        body_ += "}";
    }

    std::string Header() const
    {
        std::string h = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            h += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
            AppendEscaped(h, fonts_[i]);
            h += ";}";
        }
        h += "}\r\n{\\colortbl ;";
        for (QRgb c : colors_)
            h += "\\red" + std::to_string(qRed(c)) + "\\green" + std::to_string(qGreen(c)) + "\\blue" +
                 std::to_string(qBlue(c)) + ";";
        h += "}\r\n";
        return h;
    }

    const QTextDocument& doc_;
    std::vector<QString> fonts_;
    std::vector<QRgb> colors_;
    RunFormat cur_;  // after \plain: no font chosen yet, 12 points, plain, automatic colour
    std::string body_;
    std::map<QString, QByteArray> png_;  // pictures encoded, by resource name
};

}  // namespace

std::string WriteRtf(const QTextDocument& doc, int from, int to)
{
    const int last = doc.characterCount() - 1;  // the final paragraph end is not content
    if (to < 0 || to > last) to = last;
    from = std::clamp(from, 0, to);
    return Writer(doc).Write(from, to);
}

}  // namespace kv
