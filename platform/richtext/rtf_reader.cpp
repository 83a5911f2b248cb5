#include "platform/richtext/rtf_reader.h"

#include "platform/richtext/rtf_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"

namespace kv {

namespace {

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

// 250000 as "250,000".
std::string Thousands(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

struct State {
    Dest dest = Dest::Text;
    RtfCharFormat fmt;        // font is resolved from fontIndex when text is added
    int fontIndex = -1;
    int uc = 1;               // characters to skip after \uN
    Qt::Alignment align = Qt::AlignLeft;
};

struct Picture {
    RtfPictureKind kind = RtfPictureKind::Unknown;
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

// Control words that stand for one character; 0 for any other word.
char16_t SymbolOf(std::string_view w)
{
    static const std::unordered_map<std::string_view, char16_t> s = {
        {"line", 0x2028},    {"tab", '\t'},       {"cell", '\t'},      {"emdash", 0x2014},   {"endash", 0x2013},
        {"emspace", 0x2003}, {"enspace", 0x2002},  {"qmspace", 0x2005}, {"bullet", 0x2022},   {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    const auto it = s.find(w);
    return it == s.end() ? 0 : it->second;
}

bool IsUnderlineOn(std::string_view w)
{
    static const std::unordered_set<std::string_view> s = {
        "ul",       "uld",     "uldash",  "uldashd",   "uldashdd",   "uldb",      "ulhwave",
        "ulldash",  "ulth",    "ulthd",   "ulthdash",  "ulthdashd",  "ulthdashdd", "ulthldash",
        "ululdbwave", "ulw",   "ulwave"};
    return s.count(w) != 0;
}

// The height a document takes when it is laid out kRtfReferenceWidthPx wide,
// estimated while it is read: a character takes 0.6 of its size in width
// (a typewriter font's advance) and 1.2 in height, a picture its display
// size; a line ends where the next piece no longer fits.
class HeightGauge {
public:
    void Add(double width, double height)
    {
        if (lineWidth_ > 0 && lineWidth_ + width > kRtfReferenceWidthPx) EndLine();
        lineWidth_ += width;
        lineHeight_ = std::max(lineHeight_, height);
    }
    void EndParagraph(double markHeight)
    {
        lineHeight_ = std::max(lineHeight_, markHeight);
        EndLine();
    }
    double Total() const { return total_ + lineHeight_; }

    static double PixelsOf(double points) { return points * 96.0 / 72.0; }

private:
    void EndLine()
    {
        total_ += lineHeight_;
        lineWidth_ = 0;
        lineHeight_ = 0;
    }
    double total_ = 0, lineWidth_ = 0, lineHeight_ = 0;
};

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

    // Paragraphs, characters and the destinations the reader knows.
    void TextWord(std::string_view w, bool hasParam, long param)
    {
        State& s = Cur();
        if (w == "par" || w == "row" || w == "sect" || w == "page") FinishParagraph(true);
        else if (w == "pard") s.align = Qt::AlignLeft;
        else if (w == "ql") s.align = Qt::AlignLeft;
        else if (w == "qc") s.align = Qt::AlignHCenter;
        else if (w == "qr") s.align = Qt::AlignRight;
        else if (w == "qj") s.align = Qt::AlignJustify;
        else if (const char16_t c = SymbolOf(w)) Unicode(c);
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
        else CharFormatWord(w, hasParam, param);
    }

    void CharFormatWord(std::string_view w, bool hasParam, long param)
    {
        State& s = Cur();
        RtfCharFormat& f = s.fmt;
        const bool on = !hasParam || param != 0;  // "\b" and "\b1" switch on, "\b0" off
        if (w == "plain") {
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
        if (w == "pngblip") p.kind = RtfPictureKind::Png;
        else if (w == "jpegblip") p.kind = RtfPictureKind::Jpeg;
        else if (w == "dibitmap") p.kind = RtfPictureKind::Dib;
        else if (w == "wmetafile") p.kind = RtfPictureKind::Metafile;
        else if (w == "emfblip" || w == "macpict" || w == "pmmetafile" || w == "wbitmap")
            p.kind = RtfPictureKind::Other;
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
        CountText();
        RtfParagraph& p = out_.paragraphs.back();
        if (formatDirty_ || p.runs.empty() || p.runs.back().image) {
            RtfCharFormat f = Resolved();
            if (p.runs.empty() || p.runs.back().image || !(p.runs.back().format == f)) AddRun(RtfRun{{}, f, {}, {}, false});
            formatDirty_ = false;
        }
        p.runs.back().text.append(QChar(ch));
        const double size = HeightGauge::PixelsOf(p.runs.back().format.pointSize);
        Measure(0.6 * size, 1.2 * size);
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
        height_.EndParagraph(1.2 * HeightGauge::PixelsOf(p.endFormat.pointSize));
        CheckHeight();
        if (startNext) {
            CountText();  // the paragraph mark
            if (out_.paragraphs.size() >= kMaxRtfParagraphs)
                Raise(kRtfInvalidFormat, "Invalid file format: the document holds more than " +
                                             Thousands(kMaxRtfParagraphs) + " paragraphs, the most the program opens");
            out_.paragraphs.emplace_back();
            formatDirty_ = true;
        }
    }

    void FinishPicture()
    {
        Picture& p = pict_;
        RtfRun run;
        run.format = Resolved();
        QImage image = Decoded(p);
        // Display size from the goal size in twips, scaled by percent.
        QSizeF goal(p.goalw > 0 ? p.goalw / kTwipsPerPixel : 0, p.goalh > 0 ? p.goalh / kTwipsPerPixel : 0);
        goal = QSizeF(goal.width() * std::clamp<long>(p.scalex, 1, 1000) / 100.0,
                      goal.height() * std::clamp<long>(p.scaley, 1, 1000) / 100.0);
        if (image.isNull()) {
            run.placeholder = true;
            RtfPlaceholder placeholder = RtfPicturePlaceholder(goal, pixelBudget_);
            image = std::move(placeholder.image);
            run.displaySize = placeholder.displaySize;
        } else if (goal.width() > 0 && goal.height() > 0 && goal != QSizeF(image.size())) {
            run.displaySize = goal;
        }
        // Shown at most kMaxRtfPictureSidePx each way, in proportion.
        const QSizeF shown = run.displaySize.isEmpty() ? QSizeF(image.size()) : run.displaySize;
        if (shown.width() > kMaxRtfPictureSidePx || shown.height() > kMaxRtfPictureSidePx)
            run.displaySize = shown.scaled(kMaxRtfPictureSidePx, kMaxRtfPictureSidePx, Qt::KeepAspectRatio);
        run.image = image;
        const QSizeF size = run.displaySize.isEmpty() ? QSizeF(image.size()) : run.displaySize;
        Measure(size.width(), size.height());
        CountText();
        AddRun(std::move(run));
        pict_ = Picture{};
    }

    // Small pictures that repeat (placeholders saved and read again) are
    // decoded once and share their pixels.
    QImage Decoded(const Picture& p)
    {
        constexpr std::size_t kSmallPictureBytes = 4096;
        constexpr std::size_t kKeptPictures = 1024;
        if (p.data.size() > kSmallPictureBytes) return DecodeRtfPicture(p.kind, p.data, pixelBudget_);
        std::string key(1, static_cast<char>(p.kind));
        key += p.data;
        if (const auto it = decoded_.find(key); it != decoded_.end()) return it->second;
        QImage image = DecodeRtfPicture(p.kind, p.data, pixelBudget_);
        if (decoded_.size() < kKeptPictures) decoded_.emplace(std::move(key), image);
        return image;
    }

    void Measure(double width, double height)
    {
        height_.Add(width, height);
        CheckHeight();
    }

    void CheckHeight() const
    {
        if (height_.Total() > kMaxRtfHeightPx)
            Raise(kRtfInvalidFormat, "Invalid file format: the document is more than " + Thousands(kMaxRtfHeightPx) +
                                         " pixels long, the most the program opens");
    }

    // The limits are checked as the content grows, so that a small file
    // cannot make the reader, or the box after it, build without bound.
    void CountText()
    {
        if (++textChars_ > kMaxRtfTextChars)
            Raise(kRtfInvalidFormat, "Invalid file format: the document holds more than " +
                                         std::to_string(kMaxRtfTextChars >> 20) + " MB of text, the most the program opens");
    }

    void AddRun(RtfRun run)
    {
        if (++runs_ > kMaxRtfRuns)
            Raise(kRtfInvalidFormat, "Invalid file format: the document holds more than " + Thousands(kMaxRtfRuns) +
                                         " pieces of differently formatted text, the most the program opens");
        out_.paragraphs.back().runs.push_back(std::move(run));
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
    RtfPixelBudget pixelBudget_;
    std::unordered_map<std::string, QImage> decoded_;  // small pictures by kind and data
    std::size_t textChars_ = 0;
    std::size_t runs_ = 0;
    HeightGauge height_;
};

}  // namespace

RtfContent ParseRtf(std::string_view rtf)
{
    return Parser(rtf).Run();
}

}  // namespace kv
