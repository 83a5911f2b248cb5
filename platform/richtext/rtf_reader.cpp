#include "platform/richtext/rtf_reader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "core/errors.h"

namespace kv {

namespace {

// Pictures: at most 25 million pixels each and 100 million in one document
// (400 MB of 32-bit pixels); anything beyond becomes a placeholder.
constexpr qint64 kMaxPicturePixels = 25'000'000;
constexpr qint64 kMaxDocumentPixels = 100'000'000;
constexpr double kTwipsPerPixel = 15.0;  // 1440 twips per inch at 96 pixels per inch

// Windows code page 1252, bytes 0x80..0x9F (the rest equals Latin-1).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QChar FromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0) return QChar(kCp1252High[b - 0x80]);
    return QChar(static_cast<char16_t>(b));
}

enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

enum class PictKind { Unknown, Png, Jpeg, Dib, Metafile, Other };

struct State {
    Dest dest = Dest::Text;
    RtfCharFormat fmt;        // font is resolved from fontIndex when text is added
    int fontIndex = -1;
    int uc = 1;               // characters to skip after \uN
    Qt::Alignment align = Qt::AlignLeft;
};

struct Picture {
    PictKind kind = PictKind::Unknown;
    std::string data;
    int pendingNibble = -1;
    long picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
};

struct FontEntry {
    QString name;
};

const std::unordered_set<std::string_view>& SkippedDestinations()
{
    static const std::unordered_set<std::string_view> s = {
        "stylesheet", "info",      "header",     "headerl",   "headerr",     "headerf",   "footer",
        "footerl",    "footerr",   "footerf",    "footnote",  "fldinst",     "listtable", "listoverridetable",
        "rsidtbl",    "generator", "xmlnstbl",   "latentstyles", "themedata", "colorschememapping",
        "datastore",  "filetbl",   "revtbl",     "pgdsctbl",  "nonshppict",  "objdata",   "objclass",
        "pntxta",     "pntxtb",    "bkmkstart",  "bkmkend",   "template",    "docvar",    "userprops",
        "annotation", "atnid",     "atnauthor",  "txe",       "xe",          "tc",
        "mmathPr",    "wgrffmtfilter", "ftnsep",  "ftnsepc",   "aftnsep",     "aftnsepc",  "comment",
        "author",     "operator",  "title",      "subject",   "keywords",    "doccomm",   "company"};
    return s;
}

bool IsUnderlineOn(std::string_view w)
{
    static const std::unordered_set<std::string_view> s = {
        "ul",       "uld",     "uldash",  "uldashd",   "uldashdd",   "uldb",      "ulhwave",
        "ulldash",  "ulth",    "ulthd",   "ulthdash",  "ulthdashd",  "ulthdashdd", "ulthldash",
        "ululdbwave", "ulw",   "ulwave"};
    return s.count(w) != 0;
}

class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    RtfContent Run()
    {
        SkipLeadingBlanks();
        if (in_.substr(pos_, 5) != "{\\rtf") Raise(kRtfInvalidFormat, "Invalid file format: not an RTF document");
        out_.paragraphs.emplace_back();
        while (pos_ < in_.size() && !done_) Step();
        // Closing braces missing at the end: close the open groups, finishing
        // a picture that was being read.
        while (!done_ && !stack_.empty()) CloseGroup();
        return std::move(out_);
    }

private:
    void SkipLeadingBlanks()
    {
        // A UTF-8 byte-order mark, blanks and line ends may precede the document.
        if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\r' || in_[pos_] == '\n' || in_[pos_] == '\t'))
            ++pos_;
    }

    State& Cur() { return stack_.back(); }

    void Step()
    {
        const char c = in_[pos_++];
        switch (c) {
        case '{': OpenGroup(); break;
        case '}': CloseGroup(); break;
        case '\\': ControlWord(); break;
        case '\r':
        case '\n':
        case '\0': break;
        default: Char(static_cast<unsigned char>(c)); break;
        }
    }

    void OpenGroup()
    {
        if (static_cast<int>(stack_.size()) >= kMaxRtfDepth)
            Raise(kRtfInvalidFormat, "Invalid file format: RTF groups nested too deeply");
        State s = stack_.empty() ? State{} : Cur();
        stack_.push_back(s);
        skipChars_ = 0;
        starPending_ = false;
        groupStart_ = true;
    }

    void CloseGroup()
    {
        skipChars_ = 0;
        if (stack_.empty()) {
            done_ = true;  // a stray closing brace ends the document
            return;
        }
        const Dest closing = Cur().dest;
        const bool endsDest = stack_.size() < 2 || stack_[stack_.size() - 2].dest != closing;
        if (closing == Dest::Picture && endsDest) FinishPicture();
        if (closing == Dest::FontTable && !fontName_.isEmpty()) FinishFontEntry();
        if (stack_.size() == 1) FinishParagraph(false);
        stack_.pop_back();
        if (stack_.empty()) done_ = true;
        else formatDirty_ = true;
    }

    // Reads a control word or symbol after the backslash.
    void ControlWord()
    {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
        // RTF words have at most 32 letters; a longer one is simply unknown.
        std::string_view word = in_.substr(start, std::min<std::size_t>(pos_ - start, 32));
        if (pos_ - start > 32) word = "?";
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            hasParam = true;
            // Clamp rather than overflow: a hostile number stays a 32-bit value.
            param = std::min<long>(param * 10 + (in_[pos_] - '0'), 2147483647L);
            ++pos_;
        }
        if (negative) param = -param;
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        const bool first = groupStart_;
        groupStart_ = false;
        Word(word, hasParam, param, first);
    }

    void ControlSymbol(char c)
    {
        groupStart_ = false;
        switch (c) {
        case '\\':
        case '{':
        case '}': Char(static_cast<unsigned char>(c), true); break;
        case '~': Unicode(0x00A0); break;
        case '_': Unicode(0x2011); break;
        case '*': starPending_ = true; break;
        case '\'': HexChar(); break;
        case '\r':
        case '\n': Word("par", false, 0, false); break;
        default: break;  // "\-" optional hyphen, "\:" index subentry, "\|" formula
        }
    }

    void HexChar()
    {
        int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
        int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
        if (hi < 0 || lo < 0) {
            // Truncated: take what is a hex digit and go on.
            if (hi >= 0) ++pos_;
            return;
        }
        pos_ += 2;
        Char(static_cast<unsigned char>(hi * 16 + lo), true);
    }

    void Word(std::string_view w, bool hasParam, long param, bool first)
    {
        if (stack_.empty()) return;
        State& s = Cur();
        if (w == "bin") {
            Binary(hasParam ? param : 0);
            return;
        }
        if (s.dest == Dest::Skip) return;
        if (starPending_) {
            starPending_ = false;
            // "\*" marks a destination this reader may not know: skip the group
            // unless it is the picture group that newer writers put there.
            if (w != "shppict" && w != "pict") {
                s.dest = Dest::Skip;
                return;
            }
        }
        if (first && SkippedDestinations().count(w)) {
            s.dest = Dest::Skip;
            return;
        }
        switch (s.dest) {
        case Dest::FontTable: FontTableWord(w, hasParam, param); return;
        case Dest::ColorTable: ColorTableWord(w, param); return;
        case Dest::Picture: PictureWord(w, hasParam, param); return;
        default: break;
        }
        TextWord(w, hasParam, param);
    }

    void TextWord(std::string_view w, bool hasParam, long param)
    {
        State& s = Cur();
        RtfCharFormat& f = s.fmt;
        const bool on = !hasParam || param != 0;
        if (w == "par" || w == "row" || w == "sect" || w == "page") FinishParagraph(true);
        else if (w == "pard") s.align = Qt::AlignLeft;
        else if (w == "ql") s.align = Qt::AlignLeft;
        else if (w == "qc") s.align = Qt::AlignHCenter;
        else if (w == "qr") s.align = Qt::AlignRight;
        else if (w == "qj") s.align = Qt::AlignJustify;
        else if (w == "line") Unicode(0x2028);
        else if (w == "tab" || w == "cell") Unicode('\t');
        else if (w == "emdash") Unicode(0x2014);
        else if (w == "endash") Unicode(0x2013);
        else if (w == "emspace") Unicode(0x2003);
        else if (w == "enspace") Unicode(0x2002);
        else if (w == "qmspace") Unicode(0x2005);
        else if (w == "bullet") Unicode(0x2022);
        else if (w == "lquote") Unicode(0x2018);
        else if (w == "rquote") Unicode(0x2019);
        else if (w == "ldblquote") Unicode(0x201C);
        else if (w == "rdblquote") Unicode(0x201D);
        else if (w == "u") {
            // A signed 16-bit number; anything outside is not a character.
            if (param >= -32768 && param <= 65535) Unicode(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            skipChars_ = s.uc;
        } else if (w == "uc") s.uc = static_cast<int>(std::clamp<long>(param, 0, 16));
        else if (w == "fonttbl") s.dest = Dest::FontTable;
        else if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            colors_.clear();
            color_ = ColorEntry{};
        } else if (w == "pict") {
            s.dest = Dest::Picture;
            pict_ = Picture{};
        } else if (w == "deff") defaultFont_ = static_cast<int>(param);
        else if (w == "plain") {
            f = RtfCharFormat{};
            s.fontIndex = defaultFont_;
            formatDirty_ = true;
        } else if (w == "f") SetFormat([&] { s.fontIndex = static_cast<int>(param); });
        else if (w == "fs") {
            if (param > 0) SetFormat([&] { f.pointSize = std::clamp<long>(param, 2, 3276) / 2.0; });
        } else if (w == "b") SetFormat([&] { f.bold = on; });
        else if (w == "i") SetFormat([&] { f.italic = on; });
        else if (w == "ulnone") SetFormat([&] { f.underline = false; });
        else if (IsUnderlineOn(w)) SetFormat([&] { f.underline = on; });
        else if (w == "cf") SetFormat([&] { f.color = ColorAt(param); });
    }

    template <class F>
    void SetFormat(F&& change)
    {
        change();
        formatDirty_ = true;
    }

    // Font table: "{\f1\fswiss\fcharset0 Arial;}" entries, or the same without
    // the inner groups.
    void FontTableWord(std::string_view w, bool hasParam, long param)
    {
        if (w == "f" && hasParam) {
            if (!fontName_.isEmpty()) FinishFontEntry();
            fontNumber_ = static_cast<int>(param);
        }
    }

    void FinishFontEntry()
    {
        QString name = fontName_.trimmed();
        if (name.endsWith(';')) name.chop(1);
        if (fonts_.size() < 100000) fonts_[fontNumber_] = FontEntry{name.trimmed()};
        fontName_.clear();
    }

    struct ColorEntry {
        int r = 0, g = 0, b = 0;
        bool set = false;
    };

    void ColorTableWord(std::string_view w, long param)
    {
        const int v = static_cast<int>(std::clamp<long>(param, 0, 255));
        if (w == "red") color_.r = v, color_.set = true;
        else if (w == "green") color_.g = v, color_.set = true;
        else if (w == "blue") color_.b = v, color_.set = true;
    }

    std::optional<QRgb> ColorAt(long index) const
    {
        if (index < 0 || index >= static_cast<long>(colors_.size())) return std::nullopt;
        return colors_[static_cast<std::size_t>(index)];
    }

    void PictureWord(std::string_view w, bool hasParam, long param)
    {
        Picture& p = pict_;
        if (w == "pngblip") p.kind = PictKind::Png;
        else if (w == "jpegblip") p.kind = PictKind::Jpeg;
        else if (w == "dibitmap") p.kind = PictKind::Dib;
        else if (w == "wmetafile") p.kind = PictKind::Metafile;
        else if (w == "emfblip" || w == "macpict" || w == "pmmetafile" || w == "wbitmap")
            p.kind = PictKind::Other;
        else if (!hasParam) return;
        else if (w == "picw") p.picw = param;
        else if (w == "pich") p.pich = param;
        else if (w == "picwgoal") p.goalw = param;
        else if (w == "pichgoal") p.goalh = param;
        else if (w == "picscalex") p.scalex = param;
        else if (w == "picscaley") p.scaley = param;
    }

    // \binN: N raw bytes follow (picture data, or something to skip).
    void Binary(long n)
    {
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max<long>(n, 0)), in_.size() - pos_);
        if (!stack_.empty() && Cur().dest == Dest::Picture) pict_.data.append(in_.substr(pos_, count));
        pos_ += count;
    }

    void Char(unsigned char c, bool escaped = false)
    {
        if (stack_.empty()) return;
        State& s = Cur();
        switch (s.dest) {
        case Dest::Skip: return;
        case Dest::Picture:
            if (!escaped) PictureHex(c);
            return;
        case Dest::ColorTable:
            if (c == ';') {
                if (colors_.size() < 100000)
                    colors_.push_back(color_.set ? std::optional<QRgb>(qRgb(color_.r, color_.g, color_.b)) : std::nullopt);
                color_ = ColorEntry{};
            }
            return;
        case Dest::FontTable:
            if (fontName_.size() < 1000) fontName_.append(FromCp1252(c));
            if (c == ';' && !escaped) FinishFontEntry();
            return;
        case Dest::Text:
            if (skipChars_ > 0) {
                --skipChars_;
                return;
            }
            Unicode(FromCp1252(c).unicode(), true);
            return;
        }
    }

    void PictureHex(unsigned char c)
    {
        const int v = HexValue(static_cast<char>(c));
        if (v < 0) return;
        if (pict_.pendingNibble < 0) {
            pict_.pendingNibble = v;
        } else {
            pict_.data.push_back(static_cast<char>(pict_.pendingNibble * 16 + v));
            pict_.pendingNibble = -1;
        }
    }

    // Appends one character of text in the current format.
    void Unicode(char16_t ch, bool counted = false)
    {
        if (stack_.empty() || Cur().dest != Dest::Text) return;
        if (!counted) skipChars_ = 0;
        RtfParagraph& p = out_.paragraphs.back();
        if (formatDirty_ || p.runs.empty() || p.runs.back().image) {
            RtfCharFormat f = Resolved();
            if (p.runs.empty() || p.runs.back().image || !(p.runs.back().format == f)) p.runs.push_back(RtfRun{{}, f, {}, {}, false});
            formatDirty_ = false;
        }
        p.runs.back().text.append(QChar(ch));
    }

    RtfCharFormat Resolved() const
    {
        const State& s = stack_.back();
        RtfCharFormat f = s.fmt;
        auto it = fonts_.find(s.fontIndex < 0 ? defaultFont_ : s.fontIndex);
        f.font = it != fonts_.end() ? it->second.name : QString();
        return f;
    }

    void FinishParagraph(bool startNext)
    {
        RtfParagraph& p = out_.paragraphs.back();
        if (!stack_.empty()) {
            p.alignment = Cur().align;
            p.endFormat = Resolved();
        }
        if (startNext) {
            out_.paragraphs.emplace_back();
            formatDirty_ = true;
        }
    }

    void FinishPicture()
    {
        Picture& p = pict_;
        RtfRun run;
        run.format = Resolved();
        QImage image = Decode(p);
        // Display size from the goal size in twips, scaled by percent.
        QSizeF goal(p.goalw > 0 ? p.goalw / kTwipsPerPixel : 0, p.goalh > 0 ? p.goalh / kTwipsPerPixel : 0);
        goal = QSizeF(goal.width() * std::clamp<long>(p.scalex, 1, 1000) / 100.0,
                      goal.height() * std::clamp<long>(p.scaley, 1, 1000) / 100.0);
        if (image.isNull()) {
            run.placeholder = true;
            image = Placeholder(goal);
        } else if (goal.width() > 0 && goal.height() > 0 && goal != QSizeF(image.size())) {
            run.displaySize = goal;
        }
        run.image = image;
        out_.paragraphs.back().runs.push_back(std::move(run));
        pict_ = Picture{};
    }

    QImage Decode(const Picture& p)
    {
        QByteArray bytes = QByteArray::fromRawData(p.data.data(), static_cast<qsizetype>(p.data.size()));
        const char* format = nullptr;
        switch (p.kind) {
        case PictKind::Png: format = "PNG"; break;
        case PictKind::Jpeg: format = "JPEG"; break;
        case PictKind::Dib:
            bytes = DibToBmp(bytes);
            format = "BMP";
            break;
        case PictKind::Metafile:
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
        if (!size.isValid() || pixels <= 0 || pixels > kMaxPicturePixels || pixels > kMaxDocumentPixels - pixelsUsed_)
            return {};
        QImage image = reader.read();
        if (!image.isNull()) pixelsUsed_ += pixels;
        return image;
    }

    // A Windows metafile cannot be drawn here, but the pictures that rich-text
    // boxes store are mostly a bitmap pasted from the clipboard, wrapped in a
    // metafile as one bitmap-drawing record. Returns the largest bitmap of
    // such a record (a device-independent bitmap), or nothing.
    static QByteArray DibInMetafile(const QByteArray& wmf)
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
    static QByteArray DibToBmp(const QByteArray& dib)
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

    // A grey box with a cross: a picture is here that this program cannot show.
    static QImage Placeholder(QSizeF goal)
    {
        const int w = goal.width() > 0 ? std::clamp(int(goal.width()), 16, 1024) : 96;
        const int h = goal.height() > 0 ? std::clamp(int(goal.height()), 16, 1024) : 96;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(224, 224, 224));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.drawRect(0, 0, w - 1, h - 1);
        painter.drawLine(0, 0, w - 1, h - 1);
        painter.drawLine(0, h - 1, w - 1, 0);
        return image;
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    bool done_ = false;
    std::vector<State> stack_;
    RtfContent out_;
    bool formatDirty_ = true;
    bool starPending_ = false;
    bool groupStart_ = false;
    int skipChars_ = 0;
    int defaultFont_ = 0;
    std::map<int, FontEntry> fonts_;
    int fontNumber_ = 0;
    QString fontName_;
    std::vector<std::optional<QRgb>> colors_;
    ColorEntry color_;
    Picture pict_;
    qint64 pixelsUsed_ = 0;
};

}  // namespace

RtfContent ParseRtf(std::string_view rtf)
{
    return Parser(rtf).Run();
}

}  // namespace kv
